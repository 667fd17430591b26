// What some standard libraries the engine builds with still lack, under names of its own: each
// forwards to the standard function where the library has it.
#pragma once

#include <charconv>
#include <cstddef>
#include <memory>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <version>

#include "numbers/ParseNumber.h"

// The standard's names and signatures, in a namespace of their own, so that a call reads as the
// standard one does.
namespace sondrix::lib {

// std::make_unique_for_overwrite of an array (not in libc++ 14): its elements left
// uninitialized, as buffers that are written before they are read want them.
template <typename TArray>
requires std::is_unbounded_array_v<TArray> std::unique_ptr<TArray> make_unique_for_overwrite(
    std::size_t size) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<TArray>(size);
#else
  return std::unique_ptr<TArray>(new std::remove_extent_t<TArray>[size]);
#endif
}

// std::from_chars of a double (not in libc++ 16). The fallback reads decimal texts of the
// general format, the whole text or nothing: the end it returns is `last`, or `first` with
// invalid_argument.
inline std::from_chars_result from_chars(const char* first, const char* last, double& value,
                                         std::chars_format format = std::chars_format::general) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value, format);
#else
  const std::optional<double> parsed =
      format == std::chars_format::general
          ? sondrix::ParseDouble(std::string_view(first, static_cast<std::size_t>(last - first)))
          : std::nullopt;
  if (!parsed) return {first, std::errc::invalid_argument};
  value = *parsed;
  return {last, std::errc{}};
#endif
}

}  // namespace sondrix::lib

#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace sondrix {

// An allocator whose vectors leave the elements a resize adds uninitialised, for buffers that
// are written before they are read.
template <typename T>
class TDefaultInitAllocator : public std::allocator<T> {
 public:
  template <typename U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };

  TDefaultInitAllocator() = default;
  template <typename U>
  explicit TDefaultInitAllocator(const TDefaultInitAllocator<U>& /*other*/) noexcept {}

  template <typename U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... TArgs>
  void construct(U* place, TArgs&&... args) {
    std::construct_at(place, std::forward<TArgs>(args)...);
  }
};

// The bytes of a chunk buffer: a NetCDF target's column of a chunk, or what it is packed into.
// Zeroing them when made took a third of a small source's conversion; each is written whole
// before it is read, or as far as it is read.
using TByteBuffer = std::vector<std::byte, TDefaultInitAllocator<std::byte>>;

}  // namespace sondrix

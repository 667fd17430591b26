#pragma once

#include <optional>
#include <string_view>

// 1 where the build has the project's own coder of numbers (the CMake option of that name).
#ifndef SONDRIX_OWN_DEFLATE
#define SONDRIX_OWN_DEFLATE 1
#endif

namespace sondrix {

// What deflates the NetCDF output's chunks of numbers. Own: literals under each lane's own
// Huffman codes (HuffmanDeflate.h), libdeflate only where its matches come out smaller. Libdeflate:
// libdeflate alone for every chunk, as for texts; a way round the own coder, and the reference the
// tests hold it to. Either gives the same values, in files of other sizes.
enum class TChunkCoder { Own, Libdeflate };

inline constexpr bool HasOwnChunkCoder = SONDRIX_OWN_DEFLATE != 0;
inline constexpr TChunkCoder DefaultChunkCoder =
    HasOwnChunkCoder ? TChunkCoder::Own : TChunkCoder::Libdeflate;

// By the names "own" and "libdeflate"; none for any other, nor for "own" in a build without it.
inline std::optional<TChunkCoder> ChunkCoderOfName(std::string_view name) {
  if (name == "libdeflate") return TChunkCoder::Libdeflate;
  if (name == "own" && HasOwnChunkCoder) return TChunkCoder::Own;
  return std::nullopt;
}

}  // namespace sondrix

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/CodePaths.h"

namespace sondrix {

// A zlib stream (RFC 1950, 1951) of literals only: each lane of `laneSize` bytes (the last one
// may be shorter) in a block of its own, under Huffman codes made for that lane's bytes. For data
// that LZ matching gains little on, as shuffled numbers of decimal fields: the low bytes of each
// value a lane of nearly random bytes, the high ones a lane of a few values. Several times faster
// than libdeflate's fastest level there, and smaller, as each lane gets its own codes.

// The most bytes HuffmanZlibCompress writes for `size` bytes in lanes of `laneSize`.
std::size_t HuffmanZlibBound(std::size_t size, std::size_t laneSize);

// The codes of byte pairs, for lanes of few byte values: made anew for each such lane, the room
// for them (320 KiB, taken when first wanted) kept from one stream to the next. One per thread.
class THuffmanPairs {
 public:
  std::uint32_t* Codes();
  std::uint8_t* Lengths();

 private:
  static constexpr std::size_t Pairs = 65536;
  std::unique_ptr<std::uint32_t[]> PairCodes;
  std::unique_ptr<std::uint8_t[]> PairLengths;
};

// Writes the stream to `out`, which has HuffmanZlibBound bytes of room, and returns its size. The
// same bytes whichever twin `paths` names for the counting of a lane's bytes.
std::size_t HuffmanZlibCompress(std::span<const std::byte> input, std::size_t laneSize,
                                THuffmanPairs& pairs, std::byte* out,
                                TCodePaths paths = TCodePaths::Vector);
// The same with room for the pairs of its own.
std::size_t HuffmanZlibCompress(std::span<const std::byte> input, std::size_t laneSize,
                                std::byte* out);

}  // namespace sondrix

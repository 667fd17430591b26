#pragma once

#include <cstddef>
#include <span>

namespace sondrix {

// A zlib stream (RFC 1950, 1951) of literals only: each lane of `laneSize` bytes (the last one
// may be shorter) in a block of its own, under Huffman codes made for that lane's bytes. For data
// that LZ matching gains little on, as shuffled numbers of decimal fields: the low bytes of each
// value a lane of nearly random bytes, the high ones a lane of a few values. Several times faster
// than libdeflate's fastest level there, and smaller, as each lane gets its own codes.

// The most bytes HuffmanZlibCompress writes for `size` bytes in lanes of `laneSize`.
std::size_t HuffmanZlibBound(std::size_t size, std::size_t laneSize);

// Writes the stream to `out`, which has HuffmanZlibBound bytes of room, and returns its size.
std::size_t HuffmanZlibCompress(std::span<const std::byte> input, std::size_t laneSize,
                                std::byte* out);

}  // namespace sondrix

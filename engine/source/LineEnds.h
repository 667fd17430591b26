#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/CodePaths.h"

#if defined(__SSE2__) && !defined(SONDRIX_SCALAR_ONLY)
#include <emmintrin.h>
#define SONDRIX_LINE_ENDS_SSE2 1
#endif

namespace sondrix {

// Finding the LFs and CRs of a source's bytes: per line for the reader, in 64-byte windows for its
// batches of lines, and counted in bulk for the count pass. The first two are inline, on the
// reader's hot path.

// How far past its limit a finder may read: the buffer it scans must hold this many bytes more,
// whatever they are; they are never looked at.
inline constexpr std::size_t LineEndOverread = 64;

// The first LF in [from, limit) and the first CR before it, both `limit` when missing. Reads up
// to 15 bytes past `limit`.
struct TLineScan {
  std::size_t LineFeed;
  std::size_t FirstCr;
};

template <TCodePaths Paths = TCodePaths::Vector>
inline TLineScan ScanLine(const char* data, std::size_t from, std::size_t limit) {
  std::size_t firstCr = limit;
#if defined(SONDRIX_LINE_ENDS_SSE2)
  if constexpr (Paths == TCodePaths::Vector) {
    // LF and CR in one pass, 16 bytes a step, instead of one memchr call for each: ReadAllLines
    // 1.8 -> 2.2 GB/s (layout 31) and 4.0 -> 5.0 GB/s (layout 511), medians of 3.
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    for (std::size_t at = from; at < limit; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const __m128i lineFeedBytes = _mm_cmpeq_epi8(bytes, lineFeeds);
      // Most steps of a long line hold neither: one test of both, and the bytes past `limit`
      // masked only when one is found; layout 511 191 -> 187 million instructions.
      auto endBits = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(lineFeedBytes, _mm_cmpeq_epi8(bytes, carriageReturns))));
      if (endBits == 0) continue;
      if (limit - at < 16) {
        endBits &= (1u << (limit - at)) - 1;
        if (endBits == 0) break;
      }
      const unsigned lfBits = static_cast<unsigned>(_mm_movemask_epi8(lineFeedBytes)) & endBits;
      // A CR after the LF may be taken: the caller keeps only one before it.
      const unsigned crBits = endBits & ~lfBits;
      if (crBits != 0 && firstCr == limit)
        firstCr = at + static_cast<std::size_t>(std::countr_zero(crBits));
      if (lfBits != 0) return {at + static_cast<std::size_t>(std::countr_zero(lfBits)), firstCr};
    }
    return {limit, firstCr};
  }
#endif
  const char* start = data + from;
  const auto* lf = static_cast<const char*>(std::memchr(start, '\n', limit - from));
  const std::size_t end = lf != nullptr ? from + static_cast<std::size_t>(lf - start) : limit;
  if (const auto* cr = static_cast<const char*>(std::memchr(start, '\r', end - from)))
    firstCr = from + static_cast<std::size_t>(cr - start);
  return {end, firstCr};
}

// The LFs and CRs among the first `available` of the 64 bytes at `at`, one bit a byte, the first
// byte lowest. Reads all 64 bytes.
struct TWindowBits {
  std::uint64_t LineFeeds = 0;
  std::uint64_t CarriageReturns = 0;
};

template <TCodePaths Paths = TCodePaths::Vector>
inline TWindowBits WindowBits(const char* at, std::size_t available) {
  TWindowBits bits;
#if defined(SONDRIX_LINE_ENDS_SSE2)
  if constexpr (Paths == TCodePaths::Vector) {
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    // The 16 bits of one quarter.
    const auto quarter = [&](int part, __m128i wanted) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
      return std::uint64_t{
                 static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))}
             << (16 * part);
    };
    bits.LineFeeds = quarter(0, lineFeeds) | quarter(1, lineFeeds) | quarter(2, lineFeeds) |
                     quarter(3, lineFeeds);
    bits.CarriageReturns = quarter(0, carriageReturns) | quarter(1, carriageReturns) |
                           quarter(2, carriageReturns) | quarter(3, carriageReturns);
  } else
#endif
  {
    for (std::size_t i = 0; i < 64; ++i) {
      bits.LineFeeds |= std::uint64_t{at[i] == '\n'} << i;
      bits.CarriageReturns |= std::uint64_t{at[i] == '\r'} << i;
    }
  }
  if (available < 64) {
    const std::uint64_t held = (std::uint64_t{1} << available) - 1;
    bits.LineFeeds &= held;
    bits.CarriageReturns &= held;
  }
  return bits;
}

// How many LF bytes [data, data + size) holds. Reads nothing past it.
std::int64_t CountLineFeeds(const char* data, std::size_t size,
                            TCodePaths paths = TCodePaths::Vector);

}  // namespace sondrix

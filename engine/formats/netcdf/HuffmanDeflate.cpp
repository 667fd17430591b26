#include "formats/netcdf/HuffmanDeflate.h"
#include "core/StandardLibrary.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(SONDRIX_SCALAR_ONLY)
#include <immintrin.h>
#define SONDRIX_COUNT_AVX2 1
#endif

namespace sondrix {

namespace {

constexpr std::size_t EndOfBlock = 256;
constexpr std::size_t LiteralSymbols = 257;  // the bytes and the end of the block
constexpr std::size_t DistanceSymbols = 2;   // never used, but a code of them must be there
constexpr unsigned MaxCodeLength = 15;
// The literals' codes, shorter than deflate allows: four of them go out in one store. A lane's
// bytes rarely want more (a byte 1 in 4096 times).
constexpr unsigned MaxLiteralCodeLength = 12;
constexpr unsigned MaxLengthCodeLength = 7;
// The order in which a dynamic block gives the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> LengthCodeOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// Bits, first bit lowest, stored 8 bytes at a time: `out` has 8 bytes of room beyond the end.
// Fewer than 8 bits wait between calls, so a call may put up to 56, and a spill never takes a
// whole word (a test for one took a sixteenth of the coding).
class TBitWriter {
 public:
  explicit TBitWriter(std::byte* out) : Out(out) {}
  void Put(std::uint64_t bits, unsigned count) {
    assert(count <= 56 && Count < 8);
    Bits |= bits << Count;
    Count += count;
    Spill();
  }
  void Spill() {
    std::memcpy(Out, &Bits, sizeof Bits);  // little-endian, as deflate's bit order wants
    const unsigned bytes = Count / 8;
    Out += bytes;
    Bits >>= 8 * bytes;
    Count -= 8 * bytes;
  }
  // To the next byte; returns the end.
  std::byte* Finish() {
    Spill();
    if (Count > 0) {
      *Out++ = static_cast<std::byte>(Bits & 0xFF);
    }
    Bits = 0;
    Count = 0;
    return Out;
  }

 private:
  std::byte* Out;
  std::uint64_t Bits = 0;
  unsigned Count = 0;
};

// Keys of a frequency above 16 bits and a symbol below, in order: a radix sort of the
// frequency's bytes, as many as the largest has, stable, so that equal frequencies keep the
// symbols' order. std::sort's comparisons, which the data decides, took a tenth of a block.
void SortKeys(std::span<std::uint64_t> keys) {
  std::uint64_t largest = 0;
  for (const std::uint64_t key : keys)
    largest = std::max(largest, key);
  std::array<std::uint64_t, 320> spare;
  if (keys.size() > spare.size()) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  std::span<std::uint64_t> from = keys;
  std::span<std::uint64_t> to = std::span(spare).first(keys.size());
  for (unsigned shift = 16; shift < 64 && (largest >> shift) != 0; shift += 8) {
    std::array<std::uint32_t, 257> starts{};
    for (const std::uint64_t key : from)
      ++starts[((key >> shift) & 0xFF) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b)
      starts[b] += starts[b - 1];
    for (const std::uint64_t key : from)
      to[starts[(key >> shift) & 0xFF]++] = key;
    std::swap(from, to);
  }
  if (from.data() != keys.data()) std::copy(from.begin(), from.end(), keys.begin());
}

// Huffman code lengths for `frequencies` (0: symbol unused), none longer than `limit`: a Huffman
// code, rebuilt from halved frequencies while it is too long. At least two symbols get a length,
// so the code is complete, as inflaters want it.
template <std::size_t N>
void CodeLengths(const std::array<std::uint32_t, N>& frequencies, unsigned limit,
                 std::array<std::uint8_t, N>& lengths) {
  // Weight and symbol in one key: a sort of unique keys, the same order on every machine.
  std::array<std::uint64_t, N> keys;
  std::size_t n = 0;
  for (std::size_t s = 0; s < N; ++s) {
    if (frequencies[s] != 0) keys[n++] = std::uint64_t{frequencies[s]} << 16 | s;
  }
  for (std::size_t s = 0; n < 2; ++s) {
    if (frequencies[s] == 0) keys[n++] = std::uint64_t{1} << 16 | s;
  }
  SortKeys(std::span(keys).first(n));
  std::array<std::uint32_t, N> weights;
  for (std::size_t i = 0; i < n; ++i)
    weights[i] = static_cast<std::uint32_t>(keys[i] >> 16);
  std::array<std::uint32_t, N> a;
  std::array<std::uint32_t, 64> perLength;
  for (;;) {
    // Moffat and Katajainen's construction in place, over the weights in increasing order: the
    // first pass leaves each inner node's parent, the second their depths, the third how many
    // leaves each depth has, the lighter ones the deeper. A tree of nodes with parents took a
    // ninth of a lane's coding (its choices between the queues missed their branches).
    std::copy_n(weights.begin(), n, a.begin());
    a[0] += a[1];
    std::size_t root = 0;
    std::size_t leaf = 2;
    for (std::size_t next = 1; next + 1 < n; ++next) {
      if (leaf >= n || a[root] < a[leaf]) {
        a[next] = a[root];
        a[root++] = static_cast<std::uint32_t>(next);
      } else {
        a[next] = a[leaf++];
      }
      if (leaf >= n || (root < next && a[root] < a[leaf])) {
        a[next] += a[root];
        a[root++] = static_cast<std::uint32_t>(next);
      } else {
        a[next] += a[leaf++];
      }
    }
    a[n - 2] = 0;
    for (std::size_t next = n - 2; next-- > 0;)
      a[next] = a[a[next]] + 1;
    perLength.fill(0);
    std::size_t available = 1;
    std::size_t depth = 0;
    std::ptrdiff_t inner = static_cast<std::ptrdiff_t>(n) - 2;
    while (available > 0) {
      std::size_t used = 0;
      while (inner >= 0 && a[static_cast<std::size_t>(inner)] == depth) {
        ++used;
        --inner;
      }
      perLength[std::min<std::size_t>(depth, 63)] += static_cast<std::uint32_t>(available - used);
      available = 2 * used;
      ++depth;
    }
    if (depth - 1 <= limit) break;
    for (std::size_t i = 0; i < n; ++i)
      weights[i] = (weights[i] + 1) / 2;
  }
  lengths.fill(0);
  std::size_t i = 0;
  for (std::size_t length = limit; length > 0; --length) {
    for (std::uint32_t k = 0; k < perLength[length]; ++k)
      lengths[keys[i++] & 0xFFFF] = static_cast<std::uint8_t>(length);
  }
}

// Bytes with their bits in the opposite order.
constexpr std::array<std::uint8_t, 256> ByteReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned reversed = 0;
    for (unsigned i = 0; i < 8; ++i)
      reversed |= ((b >> i) & 1U) << (7 - i);
    table[b] = static_cast<std::uint8_t>(reversed);
  }
  return table;
}();

// The `bits` (up to 16) lowest bits of `code` in the opposite order: deflate sends Huffman codes
// from their first bit, the writer from the lowest. By bytes: bit by bit, the canonical codes
// took a tenth of a lane's coding.
constexpr std::uint32_t Reversed(std::uint32_t code, unsigned bits) {
  return (std::uint32_t{ByteReversed[code & 0xFF]} << 8 | ByteReversed[(code >> 8) & 0xFF]) >>
         (16 - bits);
}

// The canonical codes of `lengths`, bit-reversed, as deflate sends them.
template <std::size_t N>
void CanonicalCodes(const std::array<std::uint8_t, N>& lengths,
                    std::array<std::uint16_t, N>& codes) {
  std::array<std::uint16_t, MaxCodeLength + 2> count{};
  for (const std::uint8_t length : lengths)
    ++count[length];
  count[0] = 0;
  std::array<std::uint16_t, MaxCodeLength + 2> next{};
  std::uint16_t code = 0;
  for (unsigned bits = 1; bits <= MaxCodeLength; ++bits) {
    code = static_cast<std::uint16_t>((code + count[bits - 1]) << 1);
    next[bits] = code;
  }
  for (std::size_t s = 0; s < N; ++s) {
    const unsigned length = lengths[s];
    if (length == 0) {
      codes[s] = 0;
      continue;
    }
    codes[s] = static_cast<std::uint16_t>(Reversed(next[length]++, length));
  }
}

#if defined(SONDRIX_COUNT_AVX2)
// The counts of `bytes` where they hold only `values`, 32 at a time: a comparison and a
// subtraction a value. A block of 32 with another value in it is counted byte by byte. Returns
// the bytes counted, a whole number of blocks.
template <std::size_t K>
[[gnu::target("avx2")]] std::size_t CountAmong(std::span<const std::byte> bytes,
                                               const std::array<std::uint8_t, 8>& values,
                                               std::array<std::uint32_t, 256>& counts) {
  // Arrays of vectors as C arrays: std::array drops their alignment attribute.
  __m256i wanted[K];
  for (std::size_t k = 0; k < K; ++k)
    wanted[k] = _mm256_set1_epi8(static_cast<char>(values[k]));
  const std::size_t blocks = bytes.size() / 32;
  std::size_t block = 0;
  while (block < blocks) {
    // Counts in bytes, which 255 blocks cannot overflow, then added up.
    __m256i sums[K];
    for (__m256i& sum : sums)
      sum = _mm256_setzero_si256();
    for (const std::size_t end = std::min(blocks, block + 255); block < end; ++block) {
      const std::byte* const at = bytes.data() + 32 * block;
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      __m256i equal[K];
      __m256i any = _mm256_setzero_si256();
      for (std::size_t k = 0; k < K; ++k) {
        equal[k] = _mm256_cmpeq_epi8(v, wanted[k]);
        any = _mm256_or_si256(any, equal[k]);
      }
      if (_mm256_movemask_epi8(any) != -1) [[unlikely]] {
        for (std::size_t b = 0; b < 32; ++b)
          ++counts[static_cast<std::uint8_t>(at[b])];
        continue;
      }
      for (std::size_t k = 0; k < K; ++k)
        sums[k] = _mm256_sub_epi8(sums[k], equal[k]);
    }
    for (std::size_t k = 0; k < K; ++k) {
      const __m256i total = _mm256_sad_epu8(sums[k], _mm256_setzero_si256());
      counts[values[k]] += static_cast<std::uint32_t>(
          _mm256_extract_epi64(total, 0) + _mm256_extract_epi64(total, 1) +
          _mm256_extract_epi64(total, 2) + _mm256_extract_epi64(total, 3));
    }
  }
  return 32 * blocks;
}

// The counts of a lane whose first 256 bytes hold at most 8 values, as a float's high bytes do:
// counting byte by byte, one load and one store of a count a byte, took two fifths of the
// coding. Returns the bytes counted: none for a lane of more values.
std::size_t CountFewValues(std::span<const std::byte> bytes,
                           std::array<std::uint32_t, 256>& counts) {
  std::array<bool, 256> seen{};
  std::array<std::uint8_t, 8> values{};
  std::size_t found = 0;
  for (const std::byte byte : bytes.first(std::min<std::size_t>(bytes.size(), 256))) {
    const auto value = static_cast<std::uint8_t>(byte);
    if (seen[value]) continue;
    if (found == values.size()) return 0;
    seen[value] = true;
    values[found++] = value;
  }
  using TCount = std::size_t (*)(std::span<const std::byte>, const std::array<std::uint8_t, 8>&,
                                 std::array<std::uint32_t, 256>&);
  static constexpr auto Counts = []<std::size_t... K>(std::index_sequence<K...>) {
    return std::array<TCount, sizeof...(K)>{&CountAmong<K + 1>...};
  }
  (std::make_index_sequence<8>());
  return Counts[found - 1](bytes, values, counts);
}
#endif

// The bytes' counts, by value.
void CountBytes(std::span<const std::byte> bytes,
                std::array<std::uint32_t, LiteralSymbols>& frequencies, TCodePaths paths) {
  // Four counts side by side: one count a byte waits on the store of the one before.
  std::array<std::array<std::uint32_t, 256>, 4> partial{};
  const std::size_t size = bytes.size();
  std::size_t i = 0;
#if defined(SONDRIX_COUNT_AVX2)
  if (paths == TCodePaths::Vector && size >= 4096 && __builtin_cpu_supports("avx2"))
    i = CountFewValues(bytes, partial[0]);
#else
  static_cast<void>(paths);
#endif
  for (; i + 4 <= size; i += 4) {
    ++partial[0][static_cast<std::uint8_t>(bytes[i])];
    ++partial[1][static_cast<std::uint8_t>(bytes[i + 1])];
    ++partial[2][static_cast<std::uint8_t>(bytes[i + 2])];
    ++partial[3][static_cast<std::uint8_t>(bytes[i + 3])];
  }
  for (; i < size; ++i)
    ++partial[0][static_cast<std::uint8_t>(bytes[i])];
  for (std::size_t b = 0; b < 256; ++b)
    frequencies[b] = partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];
}

// The block's header: its kind, then the lengths of both codes in a row, runs of zeros as symbols
// 17 (3-10) and 18 (11-138), under a code of their own.
void PutCodeLengths(const std::array<std::uint8_t, LiteralSymbols>& lengths, bool last,
                    TBitWriter& bits) {
  std::array<std::uint8_t, LiteralSymbols + DistanceSymbols> all;
  std::copy(lengths.begin(), lengths.end(), all.begin());
  all[LiteralSymbols] = 1;
  all[LiteralSymbols + 1] = 1;
  struct TLengthSymbol {
    std::uint8_t Symbol;
    std::uint8_t Extra;
  };
  std::array<TLengthSymbol, LiteralSymbols + DistanceSymbols> symbols;
  std::size_t symbolCount = 0;
  std::array<std::uint32_t, 19> lengthFrequencies{};
  for (std::size_t at = 0; at < all.size();) {
    std::size_t run = 1;
    if (all[at] == 0) {
      while (at + run < all.size() && all[at + run] == 0 && run < 138)
        ++run;
    }
    if (run >= 11) {
      symbols[symbolCount] = {18, static_cast<std::uint8_t>(run - 11)};
    } else if (run >= 3) {
      symbols[symbolCount] = {17, static_cast<std::uint8_t>(run - 3)};
    } else {
      run = 1;
      symbols[symbolCount] = {all[at], 0};
    }
    ++lengthFrequencies[symbols[symbolCount++].Symbol];
    at += run;
  }
  std::array<std::uint8_t, 19> lengthLengths{};
  CodeLengths(lengthFrequencies, MaxLengthCodeLength, lengthLengths);
  std::array<std::uint16_t, 19> lengthCodes{};
  CanonicalCodes(lengthLengths, lengthCodes);

  bits.Put(last ? 1 : 0, 1);
  bits.Put(2, 2);  // dynamic Huffman codes
  bits.Put(LiteralSymbols - 257, 5);
  bits.Put(DistanceSymbols - 1, 5);
  bits.Put(19 - 4, 4);
  for (const std::uint8_t symbol : LengthCodeOrder)
    bits.Put(lengthLengths[symbol], 3);
  for (const TLengthSymbol& symbol : std::span(symbols).first(symbolCount)) {
    bits.Put(lengthCodes[symbol.Symbol], lengthLengths[symbol.Symbol]);
    if (symbol.Symbol == 17) bits.Put(symbol.Extra, 3);
    if (symbol.Symbol == 18) bits.Put(symbol.Extra, 7);
  }
}

// Eight bytes at a time as four codes of pairs, where the lane has few values; returns the bytes
// put, none for a lane of many.
std::size_t PutPairs(std::span<const std::byte> bytes,
                     const std::array<std::uint32_t, LiteralSymbols>& frequencies,
                     const std::array<std::uint16_t, LiteralSymbols>& codes,
                     const std::array<std::uint8_t, LiteralSymbols>& lengths, THuffmanPairs& pairs,
                     TBitWriter& bits) {
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  std::array<std::uint8_t, 256> present;
  std::size_t distinct = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    present[distinct] = static_cast<std::uint8_t>(b);
    distinct += frequencies[b] != 0 ? 1U : 0U;
  }
  // The writer's state in a copy of its own, which no store of the output can touch: the
  // caller's was reloaded after every store.
  TBitWriter local = bits;
  // Two bytes a code, from a table of the pairs the lane has, where their number is small
  // beside the lane's: 35 % fewer instructions a byte. A lane of a float's high bytes has a few
  // values, its low bytes up to 256 (200 chunks of a run of layout 511, one core: 1.05 -> 0.95
  // ns a byte; all lanes, with up to 65536 pairs each to make, 1.55).
  if (distinct * distinct * 8 <= size) {
    std::uint32_t* const pairCodes = pairs.Codes();
    std::uint8_t* const pairLengths = pairs.Lengths();
    for (const std::uint8_t a : std::span(present).first(distinct)) {
      for (const std::uint8_t b : std::span(present).first(distinct)) {
        const unsigned pair = a | unsigned{b} << 8;
        pairCodes[pair] = codes[a] | std::uint32_t{codes[b]} << lengths[a];
        pairLengths[pair] = static_cast<std::uint8_t>(lengths[a] + lengths[b]);
      }
    }
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, sizeof word);  // little-endian: the first pair lowest
      const auto first = static_cast<std::uint16_t>(word);
      const auto second = static_cast<std::uint16_t>(word >> 16);
      const auto third = static_cast<std::uint16_t>(word >> 32);
      const auto fourth = static_cast<std::uint16_t>(word >> 48);
      const unsigned firstLength = pairLengths[first];
      const unsigned thirdLength = pairLengths[third];
      local.Put(pairCodes[first] | std::uint64_t{pairCodes[second]} << firstLength,
                firstLength + pairLengths[second]);
      local.Put(pairCodes[third] | std::uint64_t{pairCodes[fourth]} << thirdLength,
                thirdLength + pairLengths[fourth]);
    }
  }
  bits = local;
  return i;
}

// The bytes from `i` on, one code each.
void PutSingles(std::span<const std::byte> bytes, std::size_t i,
                const std::array<std::uint16_t, LiteralSymbols>& codes,
                const std::array<std::uint8_t, LiteralSymbols>& lengths, TBitWriter& bits) {
  const std::size_t size = bytes.size();
  TBitWriter local = bits;  // as in PutPairs
  // Four bytes of at most 12 bits each in one store. Codes and lengths from tables of their own:
  // taking both from one entry cost two instructions a byte more than a load, and the coding is
  // held up by instructions, not loads (200 chunks of a run of layout 511, one core: 1.14 ->
  // 1.07 ns a byte).
  for (; i + 4 <= size; i += 4) {
    const auto a = static_cast<std::uint8_t>(bytes[i]);
    const auto b = static_cast<std::uint8_t>(bytes[i + 1]);
    const auto c = static_cast<std::uint8_t>(bytes[i + 2]);
    const auto d = static_cast<std::uint8_t>(bytes[i + 3]);
    const unsigned la = lengths[a];
    const unsigned lb = lengths[b];
    const unsigned lc = lengths[c];
    const std::uint64_t word = std::uint64_t{codes[a]} | std::uint64_t{codes[b]} << la |
                               std::uint64_t{codes[c]} << (la + lb) |
                               std::uint64_t{codes[d]} << (la + lb + lc);
    local.Put(word, la + lb + lc + lengths[d]);
  }
  for (; i < size; ++i) {
    const auto a = static_cast<std::uint8_t>(bytes[i]);
    local.Put(codes[a], lengths[a]);
  }
  bits = local;
}

// One dynamic block of the bytes.
void PutBlock(std::span<const std::byte> bytes, bool last, THuffmanPairs& pairs, TBitWriter& bits,
              TCodePaths paths) {
  std::array<std::uint32_t, LiteralSymbols> frequencies;
  CountBytes(bytes, frequencies, paths);
  frequencies[EndOfBlock] = 1;
  std::array<std::uint8_t, LiteralSymbols> lengths;
  CodeLengths(frequencies, MaxLiteralCodeLength, lengths);
  std::array<std::uint16_t, LiteralSymbols> codes;
  CanonicalCodes(lengths, codes);
  PutCodeLengths(lengths, last, bits);
  const std::size_t paired = PutPairs(bytes, frequencies, codes, lengths, pairs, bits);
  PutSingles(bytes, paired, codes, lengths, bits);
  bits.Put(codes[EndOfBlock], lengths[EndOfBlock]);
}

// A match of `length` (3 to 258) at distance 1, under the fixed codes.
void PutRepeat(std::size_t length, TBitWriter& bits) {
  struct TLengthCode {
    std::uint16_t Base;
    std::uint8_t Extra;
  };
  static constexpr std::array<TLengthCode, 29> LengthCodes{{
      {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},  {9, 0},  {10, 0},
      {11, 1},  {13, 1},  {15, 1},  {17, 1},  {19, 2},  {23, 2}, {27, 2}, {31, 2},
      {35, 3},  {43, 3},  {51, 3},  {59, 3},  {67, 4},  {83, 4}, {99, 4}, {115, 4},
      {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0},
  }};
  std::size_t code = LengthCodes.size() - 1;
  while (LengthCodes[code].Base > length)
    --code;
  // Length symbols 257-279 take 7 bits, 280-285 take 8 (from 11000000).
  const std::size_t symbol = 257 + code;
  if (symbol < 280) {
    bits.Put(Reversed(static_cast<std::uint32_t>(symbol - 256), 7), 7);
  } else {
    bits.Put(Reversed(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8), 8);
  }
  bits.Put(length - LengthCodes[code].Base, LengthCodes[code].Extra);
  bits.Put(0, 5);  // distance 1
}

// A block of one byte repeated, as a column of whole numbers leaves the low bytes of its floats:
// the byte, then matches of the one before it, under the fixed codes. A few hundred bytes for a
// lane that codes of its own would give a bit a byte, and no counting or coding.
void PutRun(std::byte value, std::size_t size, bool last, TBitWriter& bits) {
  bits.Put(last ? 1 : 0, 1);
  bits.Put(1, 2);  // fixed Huffman codes
  // Literals 0-143 take 8 bits (from 00110000), 144-255 take 9 (from 110010000).
  const auto byte = static_cast<std::uint32_t>(value);
  const auto putLiteral = [&] {
    if (byte < 144) {
      bits.Put(Reversed(0x30 + byte, 8), 8);
    } else {
      bits.Put(Reversed(0x190 + byte - 144, 9), 9);
    }
  };
  putLiteral();
  std::size_t left = size - 1;
  while (left >= 261) {
    PutRepeat(258, bits);
    left -= 258;
  }
  // 259 and 260 in two matches, as a match takes at least 3.
  if (left >= 259) {
    PutRepeat(left - 3, bits);
    left = 3;
  }
  if (left >= 3) {
    PutRepeat(left, bits);
  } else {
    for (; left > 0; --left)
      putLiteral();
  }
  bits.Put(0, 7);  // the end of the block
}

// One block of the bytes, under codes of their own, or as a run where they are all the same.
void PutLane(std::span<const std::byte> bytes, bool last, THuffmanPairs& pairs, TBitWriter& bits,
             TCodePaths paths) {
  if (bytes.size() >= 2 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0) {
    PutRun(bytes[0], bytes.size(), last, bits);
  } else {
    PutBlock(bytes, last, pairs, bits, paths);
  }
}

}  // namespace

std::size_t HuffmanZlibBound(std::size_t size, std::size_t laneSize) {
  const std::size_t lanes = laneSize == 0 ? 1 : (size + laneSize - 1) / laneSize + 1;
  // Header and trailer; each block's codes (under 300 bytes); 12 bits a byte at worst; the
  // writer's 8 bytes beyond the end.
  return 2 + 4 + lanes * 300 + size + size / 2 + 16;
}

std::uint32_t* THuffmanPairs::Codes() {
  if (!PairCodes) PairCodes = lib::make_unique_for_overwrite<std::uint32_t[]>(Pairs);
  return PairCodes.get();
}

std::uint8_t* THuffmanPairs::Lengths() {
  if (!PairLengths) PairLengths = lib::make_unique_for_overwrite<std::uint8_t[]>(Pairs);
  return PairLengths.get();
}

std::size_t HuffmanZlibCompress(std::span<const std::byte> input, std::size_t laneSize,
                                std::byte* out) {
  THuffmanPairs pairs;
  return HuffmanZlibCompress(input, laneSize, pairs, out);
}

std::size_t HuffmanZlibCompress(std::span<const std::byte> input, std::size_t laneSize,
                                THuffmanPairs& pairs, std::byte* out, TCodePaths paths) {
  // CMF: deflate, 32 KiB window; FLG: fastest, no dictionary, CMF*256+FLG divisible by 31.
  out[0] = std::byte{0x78};
  out[1] = std::byte{0x01};
  TBitWriter bits(out + 2);
  if (laneSize == 0) laneSize = std::max<std::size_t>(input.size(), 1);
  std::size_t at = 0;
  do {
    const std::size_t size = std::min(laneSize, input.size() - at);
    PutLane(input.subspan(at, size), at + size >= input.size(), pairs, bits, paths);
    at += size;
  } while (at < input.size());
  std::byte* end = bits.Finish();
  const std::uint32_t adler = libdeflate_adler32(1, input.data(), input.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    *end++ = static_cast<std::byte>((adler >> shift) & 0xFF);
  return static_cast<std::size_t>(end - out);
}

}  // namespace sondrix

#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

#include "core/CodePaths.h"
#include "formats/netcdf/NetCdfValues.h"
#include "layouts/StationLayout.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(SONDRIX_SCALAR_ONLY)
#include <immintrin.h>
#define SONDRIX_LEVEL_LINE_SSE41 1
#endif

namespace sondrix {

// The NetCDF output's shortcut for one layout: the values of a data record straight from its
// line, as DecodeLevel and ReadLevelValues give them, or false to leave the line to them (a line
// that is no data record of the layout, a field that is no number or has a note). With the layout's
// columns as constants; compared with the typed path by the tests. A value of a float32 column
// (FitsFloat32) may differ from theirs in the double's last bits, never in its float.
using TNetCdfLevelLine = bool (*)(std::string_view line, std::span<double> values);

namespace netcdf_lines {

enum class TField { Number, Other };

// A field of blanks, or blanks, a sign and digits up to its end (fewer than 16), the point
// implied: the value as ReadFieldNumber's fast path gives it. Other: anything else.
[[gnu::always_inline]] inline TField ReadPlainField(const char* field, std::size_t length,
                                                    std::int32_t decimals, double& value) {
  constexpr std::array<double, 16> powersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* const end = field + length;
  while (field != end && *field == ' ')
    ++field;
  const bool negative = field != end && *field == '-';
  if (field != end && (*field == '-' || *field == '+')) ++field;
  const char* const digits = field;
  std::uint64_t integer = 0;
  for (; field != end; ++field) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*field) - '0');
    if (digit > 9) return TField::Other;
    integer = integer * 10 + digit;
  }
  if (digits == end) {
    // No digit, blank pattern or not: the fill value.
    value = std::numeric_limits<double>::quiet_NaN();
    return TField::Number;
  }
  if (end - digits >= 16 || decimals < 0 || static_cast<std::size_t>(decimals) >= 16) {
    return TField::Other;
  }
  const double magnitude =
      static_cast<double>(integer) / powersOfTen[static_cast<std::size_t>(decimals)];
  value = negative ? -magnitude : magnitude;
  return TField::Number;
}

// Any field, as the typed path reads it: false for one that is no number, and for one with a
// note (TFieldNote), which the typed path counts.
bool ReadOtherField(const TLayoutDescription& layout, std::string_view record,
                    const TFieldSpec& spec, double& value);

// Any line, the columns read at run time.
bool ReadLevelLine(const TLayoutDescription& layout, std::string_view line,
                   std::span<double> values);

// The same for a field of `Length` (1 to 8) bytes at `field`, 8 of which may be read, without a
// branch on its bytes: the count of blanks before its digits varies from line to line, and a
// loop over them missed its branch nearly once a field.
template <std::size_t Length>
[[gnu::always_inline]] inline TField ReadPlainFieldOf8(const char* field, std::int32_t decimals,
                                                       double& value) {
  static_assert(Length >= 1 && Length <= 8);
  constexpr std::uint64_t Ones = 0x0101010101010101;
  constexpr std::uint64_t Highs = 0x8080808080808080;
  // The field's bytes, in order from the lowest; the bytes beyond it 0.
  constexpr std::uint64_t FieldBytes =
      Length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * Length)) - 1;
  constexpr std::uint64_t Field = Highs & FieldBytes;
  std::uint64_t x = 0;
  std::memcpy(&x, field, sizeof x);
  x &= FieldBytes;
  const std::uint64_t low = x & ~Highs;
  // High bit of a byte: '0' <= byte <= '9' (bytes from 0x80 are none), byte == ' '.
  const std::uint64_t digits =
      (low + (0x80 - '0') * Ones) & ~(low + (0x7F - '9') * Ones) & ~x & Field;
  const std::uint64_t blanksZero = x ^ (' ' * Ones);
  const std::uint64_t spaces = ~(((blanksZero & ~Highs) + ~Highs) | blanksZero) & Field;
  if (digits == 0) {
    if (spaces == Field) {
      value = std::numeric_limits<double>::quiet_NaN();
      return TField::Number;
    }
    return ReadPlainField(field, Length, decimals, value);
  }
  // The digits must run from the first one to the field's end, after blanks and at most a sign.
  const std::uint64_t first = digits & (~digits + 1);
  const std::uint64_t before = Field & (first - 1);
  const std::uint64_t rest = before & ~spaces;
  bool negative = false;
  if (digits != (Field & ~(first - 1)) || (rest != 0 && rest != first >> 8)) [[unlikely]] {
    return TField::Other;
  }
  if (rest != 0) {
    const auto sign = static_cast<char>((x >> (std::countr_zero(rest) - 7)) & 0xFF);
    if (sign != '-' && sign != '+') return TField::Other;
    negative = sign == '-';
  }
  // The digits' values, the rest 0, the first byte the most significant: the field shifted to
  // the top of the word, 8 digits combined in three multiplications.
  const std::uint64_t digitBytes = (digits >> 7) * 0xFF;
  std::uint64_t d = ((x & digitBytes) - ('0' * Ones & digitBytes)) << (8 * (8 - Length));
  d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FF;
  d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFF;
  d = (d * 10000 + (d >> 32)) & 0x00000000FFFFFFFF;
  constexpr std::array<double, 16> powersOfTen{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals < 0 || static_cast<std::size_t>(decimals) >= powersOfTen.size()) {
    return TField::Other;
  }
  const double magnitude = static_cast<double>(d) / powersOfTen[static_cast<std::size_t>(decimals)];
  value = negative ? -magnitude : magnitude;
  return TField::Number;
}

// Fields read two at a time, each right-aligned in eight bytes of a 16-byte vector gathered from
// one window of the record: the fields of a layout in the order of their columns, paired where
// two fit one window.
struct TFieldPair {
  std::size_t Window = 0;  // the window's first byte in the record
  std::size_t Count = 0;   // 1 or 2
  std::array<std::size_t, 2> Column{};
  std::array<std::uint8_t, 16> Gather{};   // the window's byte for each byte; 0x80: none
  std::array<std::uint8_t, 16> Padding{};  // ' ' where a slot is left of its field
  // Gather within the last 16 bytes of a record as wide as the layout's, for a window that
  // reaches past them.
  std::array<std::uint8_t, 16> TailGather{};
  // 10 to the field's decimals, or its inverse where Multiply: both fields' columns are float32,
  // whose values the product rounds to the same float as the quotient.
  std::array<double, 2> Scale{1, 1};
  bool Multiply = false;
};

template <const TLayoutDescription& D>
struct TFieldPairs {
  static constexpr std::size_t WindowSize = 16;
  // A record as wide as the layout's holds a whole window at its end.
  static constexpr bool RecordTail = D.DataRecordWidth() >= WindowSize;

  static constexpr bool Usable = [] {
    for (const TColumn& column : D.Columns) {
      const TFieldSpec& spec = column.Field;
      if (spec.StartColumn < 1 || spec.Length < 1 || spec.Length > 8 || spec.Decimals < 0 ||
          spec.Decimals >= 16) {
        return false;
      }
    }
    return true;
  }();

  struct TPlan {
    std::array<TFieldPair, MaxLevelColumns> Pairs{};
    std::size_t Count = 0;
  };

  static constexpr TPlan Plan = [] {
    TPlan plan;
    if (!Usable) return plan;
    std::array<std::size_t, MaxLevelColumns> order{};
    const std::size_t n = D.Columns.size();
    for (std::size_t i = 0; i < n; ++i)
      order[i] = i;
    const auto start = [](std::size_t k) {
      return static_cast<std::size_t>(D.Columns[k].Field.StartColumn - 1);
    };
    const auto end = [&](std::size_t k) {
      return start(k) + static_cast<std::size_t>(D.Columns[k].Field.Length);
    };
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = i; j > 0 && start(order[j]) < start(order[j - 1]); --j)
        std::swap(order[j], order[j - 1]);
    }
    for (std::size_t i = 0; i < n;) {
      TFieldPair& pair = plan.Pairs[plan.Count++];
      pair.Window = start(order[i]);
      pair.Count = i + 1 < n && end(order[i + 1]) - pair.Window <= WindowSize ? 2 : 1;
      for (std::size_t slot = 0; slot < 2; ++slot) {
        for (std::size_t b = 0; b < 8; ++b) {
          pair.Gather[8 * slot + b] = 0x80;
          pair.Padding[8 * slot + b] = ' ';
        }
        if (slot >= pair.Count) continue;
        const std::size_t k = order[i + slot];
        const TFieldSpec& spec = D.Columns[k].Field;
        const auto length = static_cast<std::size_t>(spec.Length);
        pair.Column[slot] = k;
        for (std::size_t b = 8 - length; b < 8; ++b) {
          pair.Gather[8 * slot + b] =
              static_cast<std::uint8_t>(start(k) - pair.Window + b - (8 - length));
          pair.Padding[8 * slot + b] = 0;
        }
        double scale = 1;
        for (std::int32_t d = 0; d < spec.Decimals; ++d)
          scale *= 10;
        pair.Scale[slot] = scale;
      }
      pair.Multiply = true;
      for (std::size_t slot = 0; slot < pair.Count; ++slot)
        pair.Multiply = pair.Multiply && FitsFloat32(D.Columns[pair.Column[slot]].Field);
      if (pair.Multiply) {
        for (double& scale : pair.Scale)
          scale = 1 / scale;
      }
      if (RecordTail && pair.Window + WindowSize > D.DataRecordWidth()) {
        const std::size_t shift = pair.Window + WindowSize - D.DataRecordWidth();
        for (std::size_t b = 0; b < WindowSize; ++b) {
          pair.TailGather[b] = pair.Gather[b] == 0x80
                                   ? std::uint8_t{0x80}
                                   : static_cast<std::uint8_t>(pair.Gather[b] + shift);
        }
      }
      i += pair.Count;
    }
    return plan;
  }();
};

#if defined(SONDRIX_LEVEL_LINE_SSE41)
// The values of a pair's fields from their slots in `v`, each right-aligned in eight bytes: the
// digits found, checked to run to the slot's end after blanks and at most a sign, and combined 2,
// 4 and 8 at a time. A slot that breaks the rule sets bytes of `bad`.
[[gnu::target("sse4.1"), gnu::always_inline]] inline void ReadPair(__m128i v,
                                                                   const TFieldPair& pair,
                                                                   std::span<double> values,
                                                                   __m128i& bad) {
  const auto load = [](const void* bytes) {
    return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
  };
  const auto bytes = [](char c) { return _mm_set1_epi8(c); };
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_cmpeq_epi8(zero, zero);
  v = _mm_or_si128(v, load(pair.Padding.data()));
  const __m128i digitValues = _mm_sub_epi8(v, bytes('0'));
  const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(digitValues, bytes(9)), digitValues);
  const __m128i blanks = _mm_cmpeq_epi8(v, bytes(' '));
  const __m128i minus = _mm_cmpeq_epi8(v, bytes('-'));
  const __m128i sign = _mm_or_si128(minus, _mm_cmpeq_epi8(v, bytes('+')));
  // From the first digit of a slot to its end.
  __m128i fromFirst = digits;
  fromFirst = _mm_or_si128(fromFirst, _mm_slli_epi64(fromFirst, 8));
  fromFirst = _mm_or_si128(fromFirst, _mm_slli_epi64(fromFirst, 16));
  fromFirst = _mm_or_si128(fromFirst, _mm_slli_epi64(fromFirst, 32));
  const __m128i beforeFirst = _mm_andnot_si128(fromFirst, _mm_srli_epi64(fromFirst, 8));
  // A non-digit after the first digit; before it, a byte that is no blank and no sign just
  // before it.
  const __m128i allowed =
      _mm_or_si128(fromFirst, _mm_or_si128(blanks, _mm_and_si128(beforeFirst, sign)));
  bad = _mm_or_si128(
      bad, _mm_or_si128(_mm_andnot_si128(digits, fromFirst), _mm_andnot_si128(allowed, ones)));
  // 10 for the left byte of two, 1 for the right; then 100 and 1, 10000 and 1.
  const __m128i twos =
      _mm_maddubs_epi16(_mm_and_si128(digitValues, digits), _mm_set1_epi16(0x010A));
  const __m128i fours = _mm_madd_epi16(twos, _mm_set1_epi32(0x00010064));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_set1_epi32(0x00012710));
  // A multiplication takes a fifth of the time of a division, which held up the line.
  const __m128d integers = _mm_cvtepi32_pd(eights);
  const __m128d scale = _mm_loadu_pd(pair.Scale.data());
  __m128d number = pair.Multiply ? _mm_mul_pd(integers, scale) : _mm_div_pd(integers, scale);
  const __m128i positive = _mm_cmpeq_epi64(_mm_and_si128(beforeFirst, minus), zero);
  const __m128i signBit = _mm_set1_epi64x(std::numeric_limits<std::int64_t>::min());
  number = _mm_xor_pd(number, _mm_castsi128_pd(_mm_andnot_si128(positive, signBit)));
  const __m128d fill = _mm_set1_pd(std::numeric_limits<double>::quiet_NaN());
  number = _mm_blendv_pd(number, fill, _mm_castsi128_pd(_mm_cmpeq_epi64(fromFirst, zero)));
  values[pair.Column[0]] = _mm_cvtsd_f64(number);
  if (pair.Count == 2) values[pair.Column[1]] = _mm_cvtsd_f64(_mm_unpackhi_pd(number, number));
}

// The values of all fields of a record, as ReadPlainFieldOf8 gives them, false when a field is not
// blanks or blanks, a sign and digits to its end (the caller then reads field by field). Every
// pair in the same few instructions. `line` holds at least 16 bytes: a window that would reach
// past its end is taken from its last 16 bytes instead, the bytes beyond the end as blanks.
template <const TLayoutDescription& D>
[[gnu::target("sse4.1")]] bool ReadFieldPairs(const char* line, std::size_t size,
                                              std::span<double> values) {
  using TPairs = TFieldPairs<D>;
  const auto load = [](const void* bytes) {
    return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
  };
  const auto bytes = [](char c) { return _mm_set1_epi8(c); };
  // The last 16 bytes of the record where the line holds it whole, else of the line: where a
  // window past the end finds its bytes.
  const bool whole = TPairs::RecordTail && size >= D.DataRecordWidth();
  const __m128i tail = load(line + (whole ? D.DataRecordWidth() : size) - TPairs::WindowSize);
  __m128i bad = _mm_setzero_si128();
  for (std::size_t p = 0; p < TPairs::Plan.Count; ++p) {
    const TFieldPair& pair = TPairs::Plan.Pairs[p];
    __m128i v;
    if (pair.Window + TPairs::WindowSize <= size) {
      v = _mm_shuffle_epi8(load(line + pair.Window), load(pair.Gather.data()));
    } else if (whole) {
      v = _mm_shuffle_epi8(tail, load(pair.TailGather.data()));
    } else {
      // The window's bytes within the tail; those past the line's end are blanks, as a short
      // record's are. Padding indexes keep their high bit.
      const auto shift = static_cast<char>(pair.Window + TPairs::WindowSize - size);
      __m128i index = _mm_add_epi8(load(pair.Gather.data()), bytes(shift));
      const __m128i beyond = _mm_cmpgt_epi8(index, bytes(15));
      index = _mm_or_si128(index, _mm_and_si128(beyond, bytes(static_cast<char>(0x80))));
      v = _mm_or_si128(_mm_shuffle_epi8(tail, index), _mm_and_si128(beyond, bytes(' ')));
    }
    ReadPair(v, pair, values, bad);
  }
  return _mm_testz_si128(bad, bad) != 0;
}
#endif

}  // namespace netcdf_lines

// Paths: Vector reads the fields two at a time with SSE4.1 where the processor has it; Portable
// field by field.
template <const TLayoutDescription& D, TCodePaths Paths = TCodePaths::Vector>
bool NetCdfLevelLineOf(std::string_view line, std::span<double> values) {
  // The type code compared as bytes of a known count, not by a call of memcmp.
  constexpr auto codeAt = static_cast<std::size_t>(D.TypeCode.StartColumn - 1);
  constexpr std::size_t codeSize = D.DataCode.size();
  if constexpr (D.TypeCode.StartColumn >= 1 &&
                static_cast<std::size_t>(D.TypeCode.Width) == codeSize) {
    if (line.size() < codeAt + codeSize) return false;
    for (std::size_t i = 0; i < codeSize; ++i) {
      if (line[codeAt + i] != D.DataCode[i]) return false;
    }
  } else if (D.TypeCode.Text(line) != D.DataCode) {
    return false;
  }
  constexpr std::size_t width = D.DataRecordWidth();
#if defined(SONDRIX_LEVEL_LINE_SSE41)
  // Two fields a vector, straight from the line: 200 MB of layout 511 to NetCDF on 2
  // processors, 0.695 -> 0.577 s (medians of 5). Read from a copy of the record instead, each
  // load waited for the copy's stores: layout 31 0.710 -> 0.628 s without it, layout 511 0.504
  // -> 0.494 s (medians of 11).
  // A short record too: the bytes past its end read as blanks, which a field cut as read takes
  // either as blanks as well or as no plain number, left to the path below. A thirteenth of the
  // generated records of layout 511 are short.
  if constexpr (Paths == TCodePaths::Vector && netcdf_lines::TFieldPairs<D>::Usable) {
    if (line.size() >= netcdf_lines::TFieldPairs<D>::WindowSize &&
        __builtin_cpu_supports("sse4.1") &&
        netcdf_lines::ReadFieldPairs<D>(line.data(), line.size(), values)) {
      return true;
    }
  }
#endif
  // The record with room to read 8 bytes from any field; a short one brought to full width as
  // DecodeLevel does, where the layout pads, or else read field by field.
  std::array<char, width + 8> record;
  if (line.size() >= width) [[likely]] {
    std::memcpy(record.data(), line.data(), width);
    std::memset(record.data() + width, ' ', 8);
  } else if constexpr (D.ShortRecords == TShortRecords::PadWithBlanks) {
    record.fill(' ');
    std::memcpy(record.data(), line.data(), line.size());
    line = std::string_view(record.data(), width);
  } else {
    return netcdf_lines::ReadLevelLine(D, line, values);
  }
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    const auto read = [&]<std::size_t K>(std::integral_constant<std::size_t, K>)
        __attribute__((always_inline)) {
      constexpr TFieldSpec spec = D.Columns[K].Field;
      const char* const field = record.data() + (spec.StartColumn - 1);
      netcdf_lines::TField kind;
      if constexpr (spec.Length >= 1 && spec.Length <= 8) {
        kind = netcdf_lines::ReadPlainFieldOf8<static_cast<std::size_t>(spec.Length)>(
            field, spec.Decimals, values[K]);
      } else {
        kind = netcdf_lines::ReadPlainField(field, static_cast<std::size_t>(spec.Length),
                                            spec.Decimals, values[K]);
      }
      if (kind == netcdf_lines::TField::Number) [[likely]] {
        return true;
      }
      return netcdf_lines::ReadOtherField(D, line, spec, values[K]);
    };
    return (read(std::integral_constant<std::size_t, I>{}) && ...);
  }
  (std::make_index_sequence<D.Columns.size()>());
}

}  // namespace sondrix

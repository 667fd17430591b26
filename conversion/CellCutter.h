#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "FieldSpec.h"

namespace sondrix {

// The most that the cell of the field `spec` of `line` can take: TAB, the field (never longer
// than the line) and its point, TAB, "1".
inline std::size_t MaxCellSize(std::string_view line, const TFieldSpec& spec) {
  return std::min(static_cast<std::size_t>(std::max(spec.Length, 0)), line.size()) + 4;
}

// Writes the cell of the field `spec` of `line` at `out`, which has room for MaxCellSize; returns
// its end: TAB, the text of DecodeField (one blank for a blank field), TAB, "1". Any table, any
// line: the path that the layouts' cutters fall back to.
char* PutCell(char* out, std::string_view line, const TFieldSpec& spec, TBlankPatterns blanks);

// What a layout does with a data record shorter than its fields reach.
enum class TShortRecords {
  PadWithBlanks,  // brought to full width with blanks, so every field is cut whole
  CutAsRead,      // cut as read: a short record gives short fields, never blanks
};

// True when, for every field, the patterns as long as the field are exactly the run of blanks of
// that length: a field is then blank when it holds only blanks.
template <std::size_t N, std::size_t M>
constexpr bool BlankMeansAllBlanks(const TFieldSpec (&fields)[N],
                                   const std::string_view (&blanks)[M]) {
  for (const TFieldSpec& spec : fields) {
    bool allBlanksPattern = false;
    for (const std::string_view pattern : blanks) {
      if (pattern.size() != static_cast<std::size_t>(spec.Length)) continue;
      if (pattern.find_first_not_of(' ') != std::string_view::npos) return false;
      allBlanksPattern = true;
    }
    if (!allBlanksPattern) return false;
  }
  return true;
}

// The data part of a row, cut from a data record by a field table that the compiler sees as
// constants: every cell is a few fixed-size copies and one comparison, without loops or
// branches that the data decides. It writes what PutCell writes for every field of the table.
template <const auto& Fields, const auto& Blanks, TShortRecords Short>
class TCellCutter {
 public:
  // Columns 1..RecordWidth hold every field.
  static constexpr std::size_t RecordWidth = [] {
    std::size_t width = 0;
    for (const TFieldSpec& spec : Fields)
      width = std::max(width, static_cast<std::size_t>(spec.StartColumn - 1 + spec.Length));
    return width;
  }();

  // Bytes that Put may write past the end it returns: the cells are copied in 8-byte words.
  static constexpr std::size_t Overshoot = 16;

  // The most that Put writes, overshoot included.
  static constexpr std::size_t MaxDataPartSize = [] {
    std::size_t size = Overshoot;
    for (const TFieldSpec& spec : Fields)
      size += static_cast<std::size_t>(spec.Length) + 4;
    return size;
  }();

  // Writes the cells of `line` at `out`, which has room for MaxDataPartSize bytes; returns the
  // end of the last cell.
  static char* Put(std::string_view line, char* out) {
    if (Short == TShortRecords::CutAsRead && line.size() < RecordWidth) {
      for (const TFieldSpec& spec : Fields)
        out = PutCell(out, line, spec, Blanks);
      return out;
    }
    // The record in a padded buffer, so that each field can be read as one 8-byte word.
    char record[RecordWidth + WordSize];
    if (line.size() >= RecordWidth) {
      std::memcpy(record, line.data(), RecordWidth);
    } else {
      std::memset(record, ' ', RecordWidth);
      std::memcpy(record, line.data(), line.size());
    }
    std::memset(record + RecordWidth, ' ', WordSize);
    return PutAll(record, out, std::make_index_sequence<std::size(Fields)>{});
  }

 private:
  static constexpr std::size_t WordSize = 8;
  static constexpr std::uint64_t AllBlanks = 0x2020202020202020;

  static_assert(BlankMeansAllBlanks(Fields, Blanks),
                "the blank test below compares with blanks only");

  template <std::size_t... I>
  static char* PutAll(const char* record, char* out, std::index_sequence<I...>) {
    ((out = PutFullCell<Fields[I]>(record, out)), ...);
    return out;
  }

  template <TFieldSpec Spec>
  static char* PutFullCell(const char* record, char* out) {
    static_assert(Spec.StartColumn >= 1 && Spec.Length >= 1 && Spec.Decimals >= 0);
    static_assert(Spec.Length < static_cast<std::int32_t>(WordSize), "one word per field");
    constexpr auto length = static_cast<std::size_t>(Spec.Length);
    constexpr bool point = Spec.Decimals > 0;
    constexpr std::size_t split =
        point ? static_cast<std::size_t>(std::max(Spec.Length - Spec.Decimals, 0)) : length;

    const char* const field = record + (Spec.StartColumn - 1);
    std::uint64_t word;
    std::memcpy(&word, field, WordSize);
    *out = '\t';
    // Whole words, and the point written over the first byte of the second one; what lies past
    // the field is overwritten by what follows.
    std::memcpy(out + 1, &word, WordSize);
    if constexpr (point) {
      out[1 + split] = '.';
      std::memcpy(out + 2 + split, field + split, WordSize);
    }
    // The blank test on the word the field is in: memcmp of 3 bytes compiled to a branch that
    // the data decides; this took layout 511 in memory from 350 to 480 MB/s. A blank field's
    // single blank is then chosen after the copy, without a branch either.
    constexpr std::uint64_t fieldBytes = std::endian::native == std::endian::little
                                             ? ~std::uint64_t{0} >> (64 - 8 * length)
                                             : ~std::uint64_t{0} << (64 - 8 * length);
    const bool blank = ((word ^ AllBlanks) & fieldBytes) == 0;
    // Otherwise the first byte copied is the field's own first blank.
    if constexpr (split == 0) out[1] = blank ? ' ' : out[1];
    char* const end = out + 1 + (blank ? 1 : length + (point ? 1 : 0));
    std::memcpy(end, "\t1", 2);
    return end + 2;
  }
};

}  // namespace sondrix

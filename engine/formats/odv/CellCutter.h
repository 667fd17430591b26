#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

#include "layouts/StationLayout.h"
#include "numbers/FieldSpec.h"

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

// True when, for every field, the patterns as long as the field are exactly the run of blanks of
// that length: a field is then blank when it holds only blanks.
template <class TFields, class TBlanks>
constexpr bool BlankMeansAllBlanks(const TFields& fields, const TBlanks& blanks) {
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

  // Bytes that Put may write past the end it returns: a cell is stored in one or two 8-byte words.
  static constexpr std::size_t Overshoot = 16;

  // The most that Put writes, overshoot included.
  static constexpr std::size_t MaxDataPartSize = [] {
    std::size_t size = Overshoot;
    for (const TFieldSpec& spec : Fields)
      size += static_cast<std::size_t>(spec.Length) + 4;
    return size;
  }();

  // The most that PutRow writes after the row start, overshoot included.
  static constexpr std::size_t MaxRowRestSize = MaxDataPartSize + 2;

  // Writes a row at `out`, which has room for rowStart.size() + MaxRowRestSize bytes: the row
  // start (cruise label and station part), the cells of `line`, CR LF. Returns the row's end.
  [[gnu::always_inline]] static char* PutRow(std::string_view rowStart, std::string_view line,
                                             char* out) {
    // Row starts are some 40 to 64 bytes: two overlapping copies of 32 inline, the way the library
    // copies such sizes, without its call for each row.
    if (rowStart.size() >= 32 && rowStart.size() <= 64) {
      std::memcpy(out, rowStart.data(), 32);
      std::memcpy(out + rowStart.size() - 32, rowStart.data() + rowStart.size() - 32, 32);
    } else {
      std::memcpy(out, rowStart.data(), rowStart.size());
    }
    out = Put(line, out + rowStart.size());
    *out++ = '\r';
    *out++ = '\n';
    return out;
  }

  // Writes the cells of `line` at `out`, which has room for MaxDataPartSize bytes; returns the
  // end of the last cell.
  [[gnu::always_inline]] static char* Put(std::string_view line, char* out) {
    // Full-width records are read where they lie: a copy into a padded buffer made every field's
    // read wait for the copy's stores (store forwarding), a tenth of layout 511's time (perf).
    if (line.size() >= RecordWidth)
      return PutAll(line.data(), out, std::make_index_sequence<std::size(Fields)>{});
    if constexpr (Short == TShortRecords::CutAsRead) {
      for (const TFieldSpec& spec : Fields)
        out = PutCell(out, line, spec, Blanks);
      return out;
    } else {
      char record[RecordWidth];
      std::memset(record, ' ', RecordWidth);
      std::memcpy(record, line.data(), line.size());
      return PutAll(record, out, std::make_index_sequence<std::size(Fields)>{});
    }
  }

 private:
  static constexpr std::size_t WordSize = 8;
  static constexpr std::uint64_t AllBlanks = 0x2020202020202020;
  // "\t \t1": the cell of a blank field.
  static constexpr std::uint64_t BlankCell = 0x31092009;
  static constexpr std::uint64_t TabOne = 0x3109;  // "\t1"

  static_assert(std::endian::native == std::endian::little,
                "cells are built in little-endian words");
  static_assert(RecordWidth >= WordSize, "every field can be read as one word inside the record");
  static_assert(BlankMeansAllBlanks(Fields, Blanks),
                "the blank test below compares with blanks only");

  __extension__ using TCellBits = unsigned __int128;

  // The low `count` bytes of a word.
  static constexpr std::uint64_t LowBytes(std::size_t count) {
    return count >= WordSize ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
  }

  // The layout of a field's cell.
  template <TFieldSpec Spec>
  struct TCellShape {
    static_assert(Spec.StartColumn >= 1 && Spec.Length >= 1 && Spec.Decimals >= 0);
    static_assert(Spec.Length < static_cast<std::int32_t>(WordSize), "one word per field");
    static constexpr auto Start = static_cast<std::size_t>(Spec.StartColumn - 1);
    static constexpr auto Length = static_cast<std::size_t>(Spec.Length);
    static constexpr bool Point = Spec.Decimals > 0;
    // The digits before the point.
    static constexpr std::size_t Split =
        Point ? static_cast<std::size_t>(std::max(Spec.Length - Spec.Decimals, 0)) : Length;
    static constexpr std::size_t CellSize = Length + (Point ? 1 : 0) + 3;
    static_assert(CellSize <= 2 * WordSize && CellSize <= Length + 4 + Overshoot);
  };

  // The field in the low bytes of a word read inside the record: from the field on, or, near the
  // record's end, ending with the field.
  template <TFieldSpec Spec>
  static std::uint64_t FieldWord(const char* record) {
    using TShape = TCellShape<Spec>;
    std::uint64_t word;
    if constexpr (TShape::Start + WordSize <= RecordWidth) {
      std::memcpy(&word, record + TShape::Start, WordSize);
    } else {
      static_assert(TShape::Start + TShape::Length >= WordSize);
      std::memcpy(&word, record + TShape::Start + TShape::Length - WordSize, WordSize);
      word >>= 8 * (WordSize - TShape::Length);
    }
    return word;
  }

  template <TFieldSpec Spec>
  static bool IsBlank(std::uint64_t word) {
    return ((word ^ AllBlanks) & LowBytes(TCellShape<Spec>::Length)) == 0;
  }

  template <std::size_t... I>
  [[gnu::always_inline]] static char* PutAll(const char* record, char* out,
                                             std::index_sequence<I...>) {
    // Every field read before any cell is stored: the stores might reach the record, as far as
    // the compiler knows, and would make it read each field again.
    const std::uint64_t words[] = {FieldWord<Fields[I]>(record)...};
    if constexpr (std::size(Fields) <= MostFieldsForPlainCells) {
      // One test of them all, not a branch for each.
      if ((static_cast<unsigned>(IsBlank<Fields[I]>(words[I])) | ...) == 0) {
        ((out = PutPlainCell<Fields[I]>(words[I], out)), ...);
        return out;
      }
    }
    ((out = PutFullCell<Fields[I]>(words[I], out)), ...);
    return out;
  }

  // Records of a few fields seldom hold a blank one: those without are cut with no blank
  // choices at all, layout 31's cells 111 -> 65 instructions a row (callgrind).
  static constexpr std::size_t MostFieldsForPlainCells = 4;

  // The cell of a field that is not blank: TAB and the field, then, where it has a point, the
  // point, the digits after it, TAB and "1" stored over what the first store took past the
  // point.
  template <TFieldSpec Spec>
  static char* PutPlainCell(std::uint64_t word, char* out) {
    using TShape = TCellShape<Spec>;
    const std::uint64_t head = '\t' | word << 8;
    std::memcpy(out, &head, WordSize);
    if constexpr (TShape::Point) {
      constexpr std::size_t decimals = TShape::Length - TShape::Split;
      static_assert(decimals + 3 <= WordSize);
      const std::uint64_t tail = '.' | ((word >> (8 * TShape::Split)) & LowBytes(decimals)) << 8 |
                                 TabOne << (8 * (decimals + 1));
      std::memcpy(out + TShape::Split + 1, &tail, WordSize);
    } else {
      std::memcpy(out + TShape::Length + 1, &TabOne, WordSize);
    }
    return out + TShape::CellSize;
  }

  // The cell is put together in registers and stored in one or two stores: building it in place
  // took six stores a field, and the stores were what held layout 511 back (perf).
  template <TFieldSpec Spec>
  static char* PutFullCell(std::uint64_t word, char* out) {
    using TShape = TCellShape<Spec>;
    constexpr std::size_t length = TShape::Length;
    constexpr bool point = TShape::Point;
    constexpr std::size_t split = TShape::Split;
    constexpr std::size_t cellSize = TShape::CellSize;
    // All ones for a blank field. The choices below are masks, not conditions, which the compiler
    // turned into branches that the data decides: layout 511 in memory 980 -> 720 MB/s.
    const std::uint64_t blank =
        std::uint64_t{0} - std::uint64_t{((word ^ AllBlanks) & LowBytes(length)) == 0};

    // TAB, the digits before the point, the point, the rest, TAB, "1"; in one word when it fits.
    using TCell = std::conditional_t<(cellSize > WordSize), TCellBits, std::uint64_t>;
    TCell cell = TCell{'\t'} | TCell{word & LowBytes(split)} << 8;
    if constexpr (point) {
      cell |= TCell{'.'} << (8 * (split + 1));
      cell |= TCell{(word >> (8 * split)) & LowBytes(length - split)} << (8 * (split + 2));
    }
    cell |= TCell{TabOne} << (8 * (cellSize - 2));
    const std::uint64_t low = (static_cast<std::uint64_t>(cell) & ~blank) | (BlankCell & blank);
    std::memcpy(out, &low, WordSize);
    if constexpr (cellSize > WordSize) {
      // What a blank cell leaves here is overwritten by what follows.
      const auto high = static_cast<std::uint64_t>(cell >> 64);
      std::memcpy(out + WordSize, &high, WordSize);
    }
    return out + (cellSize - ((cellSize - 4) & blank));
  }
};

}  // namespace sondrix

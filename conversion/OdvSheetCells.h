#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CellCutter.h"
#include "SourceText.h"
#include "StationLayout.h"

namespace sondrix {

// Rows put by a batch, and where they end.
struct TSheetRowBatch {
  std::int64_t Rows = 0;
  char* End = nullptr;
};

// The sheet's shortcut for one layout: rows cut straight from the data records that lie whole in
// the source's buffer, the cells inlined, with no typed level between. A call a batch instead of
// three calls a row: the first thread's instructions for layout 31 in memory 158 -> 127 million
// (callgrind). Compared with the typed path by the fast-path tests and fuzz target.
struct TSheetCells {
  // The most that a row takes after its row start, overshoot included.
  std::size_t MaxRowRestSize = 0;
  // Rows of the next data records, at most `count` of them, one after another from `out` while
  // the room before `outEnd` holds one more; stops before a line that is no data record of the
  // layout or that the buffer does not hold whole.
  TSheetRowBatch (*PutRows)(TSourceText& source, std::int64_t count, std::string_view rowStart,
                            char* out, const char* outEnd) = nullptr;
};

template <const TLayoutDescription& D>
inline constexpr auto SheetBlanksOf = [] {
  std::array<std::string_view, D.BlankPatterns.size()> blanks{};
  for (std::size_t i = 0; i < blanks.size(); ++i)
    blanks[i] = D.BlankPatterns[i];
  return blanks;
}();

template <const TLayoutDescription& D>
using TSheetCutterOf = TCellCutter<DataFieldsOf<D>, SheetBlanksOf<D>, D.ShortRecords>;

template <const TLayoutDescription& D>
TSheetRowBatch PutSheetRows(TSourceText& source, std::int64_t count, std::string_view rowStart,
                            char* out, const char* outEnd) {
  using TCells = TSheetCutterOf<D>;
  static_assert(TCells::RecordWidth == D.DataRecordWidth());
  const std::size_t rowMost = rowStart.size() + TCells::MaxRowRestSize;
  std::int64_t rows = 0;
  source.ReadBufferedLines(StationLayoutColumns, [&](std::string_view line) {
    if (rows == count || static_cast<std::size_t>(outEnd - out) < rowMost ||
        D.TypeCode.Text(line) != D.DataCode) {
      return false;
    }
    out = TCells::PutRow(rowStart, line, out);
    ++rows;
    return true;
  });
  return {rows, out};
}

template <const TLayoutDescription& D>
inline constexpr TSheetCells SheetCellsOf{TSheetCutterOf<D>::MaxRowRestSize, &PutSheetRows<D>};

}  // namespace sondrix

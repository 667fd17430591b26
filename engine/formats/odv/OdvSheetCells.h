#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/Records.h"
#include "formats/odv/CellCutter.h"
#include "layouts/StationLayout.h"
#include "numbers/Coordinates.h"
#include "source/SourceText.h"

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
  // The station's cells after the cruise label, at `out` with room for the station part; returns
  // their end.
  char* (*PutStationPart)(const TStationRecord& station, std::string_view decimalSeparator,
                          char* out) = nullptr;
};

// A field's text of `Width` bytes copied in one move of a size the compiler knows; a field cut
// short by its line, byte by byte.
template <std::int32_t Width>
[[gnu::always_inline]] inline char* PutFieldText(std::string_view text, char* out) {
  if constexpr (Width > 0) {
    if (text.size() == static_cast<std::size_t>(Width)) [[likely]] {
      std::memcpy(out, text.data(), static_cast<std::size_t>(Width));
      return out + Width;
    }
  }
  for (const char c : text)
    *out++ = c;
  return out;
}

// The station part as TOdvSheetOutput writes it from any layout, with the layout's widths as
// constants: the station's cells cost layout 31 (some 30 bytes of fields a station) a third of
// the instructions of copies of unknown size (callgrind).
template <const TLayoutDescription& D>
char* PutSheetStationPart(const TStationRecord& station, std::string_view decimalSeparator,
                          char* out) {
  out = PutFieldText<D.StationNumber.Width>(station.StationNumber, out);
  *out++ = '-';
  out = PutFieldText<D.StationSuffix.Width>(station.StationSuffix, out);
  std::memcpy(out, "\tB\t", 3);
  out += 3;
  out = PutFieldText<D.Month.Width>(station.Month, out);
  *out++ = '/';
  out = PutFieldText<D.Day.Width>(station.Day, out);
  *out++ = '/';
  out = PutFieldText<(D.YearDigits == TYearDigits::TwoFromPivot ? 2 : 0)>(station.Century, out);
  out = PutFieldText<D.Year.Width>(station.Year, out);
  *out++ = '\t';
  out = PutFieldText<D.Hour.Width>(station.Hour, out);
  *out++ = ':';
  out = PutFieldText<D.Minute.Width>(station.Minute, out);
  *out++ = '\t';
  out = PutPosition(out, station.Longitude, decimalSeparator);
  *out++ = '\t';
  out = PutPosition(out, station.Latitude, decimalSeparator);
  *out++ = '\t';
  return PutFieldText<D.BottomDepth.Width>(station.BottomDepth, out);
}

// A layout of unknown widths, for one without a shortcut: PutSheetStationPart<AnyLayoutWidths>
// copies every field as long as it is.
inline constexpr TLayoutDescription AnyLayoutWidths{};

template <const TLayoutDescription& D>
inline constexpr auto SheetBlanksOf = [] {
  std::array<std::string_view, D.BlankPatterns.size()> blanks{};
  for (std::size_t i = 0; i < blanks.size(); ++i)
    blanks[i] = D.BlankPatterns[i];
  return blanks;
}();

template <const TLayoutDescription& D>
using TSheetCutterOf = TCellCutter<DataFieldsOf<D>, SheetBlanksOf<D>, D.ShortRecords>;

// Paths: the line-end finders' twin, chosen here rather than by the source for each batch, so
// that the default's loop is all the sheet's own.
template <const TLayoutDescription& D, TCodePaths Paths = TCodePaths::Vector>
TSheetRowBatch PutSheetRows(TSourceText& source, std::int64_t count, std::string_view rowStart,
                            char* out, const char* outEnd) {
  using TCells = TSheetCutterOf<D>;
  static_assert(TCells::RecordWidth == D.DataRecordWidth());
  const std::size_t rowMost = rowStart.size() + TCells::MaxRowRestSize;
  std::int64_t rows = 0;
  // Inlined by force: left to itself the compiler made it a call a row, 28 % more instructions
  // in layout 31's rows (callgrind).
  source.ReadBufferedLinesBy<Paths>(
      StationLayoutColumns, [&](std::string_view line) __attribute__((always_inline)) {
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

template <const TLayoutDescription& D, TCodePaths Paths = TCodePaths::Vector>
inline constexpr TSheetCells SheetCellsOf{TSheetCutterOf<D>::MaxRowRestSize,
                                          &PutSheetRows<D, Paths>, &PutSheetStationPart<D>};

}  // namespace sondrix

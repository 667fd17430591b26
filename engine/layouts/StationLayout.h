#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/NoCopy.h"
#include "core/Records.h"
#include "layouts/RecordFields.h"
#include "numbers/FieldSpec.h"
#include "sondrix/LayoutDescription.h"

namespace sondrix {

// The layouts read no column past this one (their widest record has 76), nor test a line's length
// beyond it: they keep no more of a line, so a line of any length costs no memory beyond the
// source's buffer.
inline constexpr std::size_t StationLayoutColumns = 256;

// The data records' fields of a layout, as a table that the compiler sees as constants.
template <const TLayoutDescription& D>
inline constexpr auto DataFieldsOf = [] {
  std::array<TFieldSpec, D.Columns.size()> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i)
    fields[i] = D.Columns[i].Field;
  return fields;
}();

// Decodes the records of one layout. Stateless: two threads may decode at once.
class TStationLayout : private TNoCopy {
 public:
  explicit constexpr TStationLayout(const TLayoutDescription& description)
      : Description_(description) {}
  virtual ~TStationLayout() = default;

  const TLayoutDescription& Description() const { return Description_; }

  // The first-line rule, which detection uses too, and where a station begins.
  virtual bool IsStationRecord(std::string_view line) const = 0;
  virtual bool IsDataRecord(std::string_view line) const = 0;
  // Where a check resumes after a problem: the station type code and a count that parses.
  bool StartsStation(std::string_view line) const;

  TCruise DecodeCruise(std::string_view firstLine) const;
  // Numbers in positions are read with `decimalSeparator`, the user's.
  virtual TFieldFailure DecodeStation(std::string_view line, std::string_view decimalSeparator,
                                      TStationRecord& station) const = 0;
  virtual TFieldFailure DecodeLevel(std::string_view line, TLevelRecord& level) const = 0;

 private:
  const TLayoutDescription& Description_;
};

// The layout of a description: the compiler sees every column as a constant.
template <const TLayoutDescription& D>
class TDescribedLayout final : public TStationLayout {
 public:
  static_assert(D.Columns.size() >= 1 && D.Columns.size() <= MaxLevelColumns);
  static_assert(D.DataRecordWidth() <= MaxDataRecordWidth);
  static_assert(D.DataRecordWidth() < StationLayoutColumns);

  constexpr TDescribedLayout() : TStationLayout(D) {}

  bool IsStationRecord(std::string_view line) const override {
    return D.TypeCode.Text(line) == D.StationCode;
  }
  bool IsDataRecord(std::string_view line) const override {
    return D.TypeCode.Text(line) == D.DataCode;
  }

  TFieldFailure DecodeStation(std::string_view line, std::string_view decimalSeparator,
                              TStationRecord& station) const override {
    if (TFieldFailure failure = RequireTypeCode(line, D.TypeCode, D.StationCode)) return failure;
    std::int32_t count = 0;
    if (TFieldFailure failure = IntegerField(line, D.Count, count)) return failure;
    station.DataRecords = std::int64_t{count} - (D.CountIncludesStation ? 1 : 0);
    station.Century = {};
    if constexpr (D.YearDigits == TYearDigits::TwoFromPivot) {
      // The two year characters are kept as they stand, never rebuilt from the integer.
      std::int32_t year = 0;
      if (TFieldFailure failure = IntegerField(line, D.Year, year)) return failure;
      station.Century = year >= D.CenturyPivot ? "19" : "20";
    }
    // A record that holds every field, as nearly all do, is cut without a test a field.
    const bool whole = line.size() >= D.StationRecordWidth();
    const auto cut = [whole, line](const TRecordField& field) {
      return whole && field.Width > 0 ? std::string_view(line.data() + (field.StartColumn - 1),
                                                         static_cast<std::size_t>(field.Width))
                                      : field.Text(line);
    };
    station.StationNumber = cut(D.StationNumber);
    station.StationSuffix = cut(D.StationSuffix);
    station.Year = cut(D.Year);
    station.Month = cut(D.Month);
    station.Day = cut(D.Day);
    station.Hour = cut(D.Hour);
    station.Minute = cut(D.Minute);
    if (TFieldFailure failure =
            DecodePosition(line, D.Longitude, decimalSeparator, station.Longitude)) {
      return failure;
    }
    if (TFieldFailure failure =
            DecodePosition(line, D.Latitude, decimalSeparator, station.Latitude)) {
      return failure;
    }
    station.BottomDepth = cut(D.BottomDepth);
    return {};
  }

  TFieldFailure DecodeLevel(std::string_view line, TLevelRecord& level) const override {
    if (TFieldFailure failure = RequireTypeCode(line, D.TypeCode, D.DataCode)) return failure;
    constexpr std::size_t width = D.DataRecordWidth();
    std::string_view record = line;
    if constexpr (D.ShortRecords == TShortRecords::PadWithBlanks) {
      if (line.size() < width) {
        std::memset(level.Padded.data(), ' ', width);
        std::memcpy(level.Padded.data(), line.data(), line.size());
        record = {level.Padded.data(), width};
      }
    }
    for (std::size_t i = 0; i < D.Columns.size(); ++i) {
      const TFieldSpec& spec = D.Columns[i].Field;
      const std::string_view field = ColumnText(record, spec.StartColumn, spec.Length);
      level.Values[i] = {field, IsBlankField(field, D.BlankPatterns)};
    }
    level.Count = D.Columns.size();
    return {};
  }
};

}  // namespace sondrix

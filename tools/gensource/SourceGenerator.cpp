#include "SourceGenerator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace sondrix::gensource {

namespace {

// Standard depths of a hydrological cast, in metres; deeper levels go on in steps of 500.
constexpr std::array<int, 22> StandardDepths = {0,   10,  20,   25,   30,   50,  75,  100,
                                                125, 150, 200,  250,  300,  400, 500, 600,
                                                700, 800, 1000, 1200, 1500, 2000};

int DepthOfLevel(int level) {
  const auto last = static_cast<int>(StandardDepths.size()) - 1;
  if (level <= last) return StandardDepths[static_cast<std::size_t>(level)];
  return StandardDepths.back() + 500 * (level - last);
}

constexpr std::array<std::uint64_t, 6> PowersOfTen = {1, 10, 100, 1000, 10000, 100000};

// Records are built in place at fixed columns: the writers below put a number into the
// `width` characters at `at`, which the caller has already filled with blanks.

// `value` in exactly `width` digits, with leading zeros; the value is taken modulo 10^width.
void PutZeroPadded(char* at, int width, std::uint64_t value) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// `value` right-aligned with leading blanks, as fixed-column files hold most numbers; a minus
// sign stands right before the digits. A value too wide keeps its low digits.
void PutRightAligned(char* at, int width, std::int64_t value) {
  std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  int i = width - 1;
  do {
    at[i--] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && i >= 0);
  if (value < 0 && i >= 0) at[i] = '-';
}

// `value` from the field's left end, a minus sign before it, blanks after: as some instruments
// wrote their numbers. A value too wide keeps its high digits.
void PutLeftAligned(char* at, int width, std::int64_t value) {
  const std::string text = std::to_string(value);
  for (int i = 0; i < width && i < static_cast<int>(text.size()); ++i)
    at[i] = text[static_cast<std::size_t>(i)];
}

// Appends `width` characters and returns where they start.
char* Grow(std::string& line, int width) {
  const std::size_t at = line.size();
  line.append(static_cast<std::size_t>(width), ' ');
  return line.data() + at;
}

void AppendZeroPadded(std::string& line, int width, std::uint64_t value) {
  PutZeroPadded(Grow(line, width), width, value);
}

void AppendRightAligned(std::string& line, int width, std::int64_t value) {
  PutRightAligned(Grow(line, width), width, value);
}

// Bytes that no field reads and that are no line end or end mark.
constexpr std::string_view Filler = "0123456789 ABCDEFGHIJ abcdefghij ";

}  // namespace

TSourceGenerator::TSourceGenerator(const TGeneratorOptions& options)
    : Options(options), State(options.Seed) {
  AppendZeroPadded(Cruise, 4, Below(10000));
  AppendZeroPadded(CruiseSuffix, 2, Below(100));
  StationNumber = static_cast<int>(Below(100));
  Line.reserve(128);
  if (Options.Layout == TSourceLayout::Layout511) FillParameterTails();
  NewStationIdentity();
}

// splitmix64: fast, and good enough to vary test data.
std::uint64_t TSourceGenerator::Next() {
  State += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = State;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

int TSourceGenerator::MaxDataRecords() const {
  // Layout 511 counts the station record itself in two digits; layout 31 has four digits.
  return Options.Layout == TSourceLayout::Layout511 ? 98 : 9999;
}

void TSourceGenerator::NewStationIdentity() {
  StationNumber = (StationNumber + 1) % 1000;
  Cast = Chance(90) ? 1 : 2;
  LatitudeDegrees = static_cast<int>(Below(90));
  LongitudeDegrees = static_cast<int>(Below(180));
  const bool layout31 = Options.Layout == TSourceLayout::Layout31;
  // Layout 31 gives minutes in tenths.
  LatitudeMinutes = static_cast<int>(Below(layout31 ? 600 : 60));
  LongitudeMinutes = static_cast<int>(Below(layout31 ? 600 : 60));
  constexpr std::string_view latitudeLetters = "NNNNNNNNNNNNSSSSSsn ";
  constexpr std::string_view longitudeLetters = "EEEEEEEEEEEEWWWWWwe ";
  LatitudeHemisphere = latitudeLetters[Below(latitudeLetters.size())];
  LongitudeHemisphere = longitudeLetters[Below(longitudeLetters.size())];
  Year = static_cast<int>(layout31 ? 1950 + Below(74) : Below(100));
  Month = static_cast<int>(1 + Below(12));
  Day = static_cast<int>(1 + Below(28));
  Hour = static_cast<int>(Below(24));
  Minute = static_cast<int>(Below(60));
  BottomDepth = Chance(5) ? -1 : static_cast<int>(5 + Below(6000));
}

void TSourceGenerator::AppendStation(std::string& out) {
  // Most casts hold a handful to a few dozen levels; some hold none at all.
  int dataRecords = 0;
  if (!Chance(3)) dataRecords = static_cast<int>(1 + Below(Chance(80) ? 15 : 40));
  AppendStation(out, dataRecords, false);
}

void TSourceGenerator::AppendStation(std::string& out, int dataRecords, bool sameStation) {
  dataRecords = std::clamp(dataRecords, 0, MaxDataRecords());
  if (!sameStation) NewStationIdentity();
  AppendStationRecord(out, dataRecords);
  for (int level = 0; level < dataRecords; ++level)
    AppendDataRecord(out, level, 0);
}

void TSourceGenerator::AppendLongRecordStation(std::string& out, std::uint64_t recordBytes) {
  NewStationIdentity();
  AppendStationRecord(out, 1);
  AppendDataRecord(out, 0, recordBytes);
}

void TSourceGenerator::AppendStationRecord(std::string& out, int dataRecords) {
  Line.clear();
  if (Options.Layout == TSourceLayout::Layout511) {
    AppendZeroPadded(Line, 5, ++LineCounter);
    Line += "511";
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(dataRecords + 1));
    Line += Cruise;
    Line += "00";
    AppendZeroPadded(Line, 3, static_cast<std::uint64_t>(StationNumber));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Cast));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(LatitudeDegrees));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(LatitudeMinutes));
    Line += LatitudeHemisphere;
    AppendZeroPadded(Line, 3, static_cast<std::uint64_t>(LongitudeDegrees));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(LongitudeMinutes));
    Line += LongitudeHemisphere;
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Year));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Month));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Day));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Hour));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Minute));
    // Some station records stop after the time: no bottom depth at all.
    if (LineCounter == 1 || !Chance(3)) {
      Line += "000000";
      if (BottomDepth < 0) {
        Line += "    ";
      } else {
        AppendRightAligned(Line, 4, BottomDepth);
      }
    }
  } else {
    Line += "31  ";
    AppendRightAligned(Line, 4, dataRecords);
    Line += Cruise;
    Line += "  ";
    AppendZeroPadded(Line, 3, static_cast<std::uint64_t>(StationNumber));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Cast));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(LatitudeDegrees));
    AppendZeroPadded(Line, 3, static_cast<std::uint64_t>(LatitudeMinutes));
    Line += LatitudeHemisphere;
    AppendZeroPadded(Line, 3, static_cast<std::uint64_t>(LongitudeDegrees));
    AppendZeroPadded(Line, 3, static_cast<std::uint64_t>(LongitudeMinutes));
    Line += LongitudeHemisphere;
    AppendZeroPadded(Line, 4, static_cast<std::uint64_t>(Year));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Month));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Day));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Hour));
    AppendZeroPadded(Line, 2, static_cast<std::uint64_t>(Minute));
    Line += "        ";
    if (BottomDepth < 0) {
      Line += "    ";
    } else {
      AppendRightAligned(Line, 4, BottomDepth);
    }
    // Only the first line's cruise suffix is used; later records sometimes leave it out.
    if (LineCounter == 0 || !Chance(3)) Line += CruiseSuffix;
    ++LineCounter;
  }
  EndLine(out, Line);
}

void TSourceGenerator::AppendDataRecord(std::string& out, int level, std::uint64_t minimumBytes) {
  Line.clear();
  if (Options.Layout == TSourceLayout::Layout511) {
    AppendDataRecord511(Line, level);
  } else {
    AppendDataRecord31(Line, level);
  }
  if (Line.size() < minimumBytes) {
    const std::size_t total = static_cast<std::size_t>(minimumBytes);
    Line.reserve(total);
    while (Line.size() < total)
      Line.append(Filler.substr(0, std::min(Filler.size(), total - Line.size())));
  } else if (minimumBytes == 0 && Chance(25)) {
    // Many files stop a record after its last filled field.
    const std::size_t last = Line.find_last_not_of(' ');
    Line.resize(last == std::string::npos ? 0 : last + 1);
  }
  EndLine(out, Line);
}

void TSourceGenerator::AppendDataRecord511(std::string& line, int level) {
  // Columns 1-34: record number, type, zeros, depth, temperature (two decimals), salinity
  // (three decimals), zeros. Temperature and salinity are always present.
  constexpr std::string_view head = "00000512000000    0000000000000000";
  line.append(head);
  char* record = line.data();
  PutZeroPadded(record, 5, ++LineCounter);
  PutRightAligned(record + 14, 4, DepthOfLevel(level));
  PutZeroPadded(record + 18, 4, Below(2900));
  PutZeroPadded(record + 22, 5, 10000 + Below(29000));
  if (Options.BlanksAfterDigits && Chance(3)) {
    std::memset(record + 18, ' ', 4);
    PutLeftAligned(record + 18, 4, static_cast<std::int64_t>(Below(1000)));
  }
  // Columns 35-76 come from a pool of varied parameter texts: drawing every field anew for
  // each record would make the generator, not the disk, the bottleneck.
  line += ParameterTails[Below(ParameterTails.size())];
  // Now and then a record is cut short in the middle of the parameters.
  if (Chance(2) && Options.CutInsideFields) line.resize(15 + Below(61));
}

void TSourceGenerator::FillParameterTails() {
  // The widths of the parameters of columns 35-76, in source order; any may be blank.
  constexpr std::array<int, 13> widths = {4, 3, 3, 3, 3, 3, 3, 4, 3, 3, 4, 3, 3};
  ParameterTails.resize(ParameterTailCount);
  for (std::string& tail : ParameterTails) {
    for (const int width : widths) {
      char* at = Grow(tail, width);
      if (Chance(30)) continue;
      const auto digits = static_cast<std::size_t>(1 + Below(static_cast<std::uint64_t>(width)));
      const auto value = static_cast<std::int64_t>(Below(PowersOfTen[digits]));
      if (Options.BlanksAfterDigits && Chance(5)) {
        PutLeftAligned(at, width, value);
      } else {
        PutRightAligned(at, width, value);
      }
    }
  }
}

void TSourceGenerator::AppendDataRecord31(std::string& line, int level) {
  line.append("32               ");
  char* record = line.data();
  PutRightAligned(record + 2, 5, DepthOfLevel(level) * 10);
  // Temperature in thousandths, now and then below zero; salinity sometimes blank.
  const auto temperature = static_cast<std::int64_t>(Below(29000));
  const std::int64_t shown = Chance(3) ? -(temperature % 2000) : temperature;
  if (Options.BlanksAfterDigits && Chance(4)) {
    PutLeftAligned(record + 7, 5, shown / 10);
  } else {
    PutRightAligned(record + 7, 5, shown);
  }
  if (!Chance(10)) PutRightAligned(record + 12, 5, static_cast<std::int64_t>(10000 + Below(29000)));
  if (Chance(2) && Options.CutInsideFields) line.resize(2 + Below(15));
}

void TSourceGenerator::EndLine(std::string& out, std::string& line) {
  out += line;
  const bool crlf =
      Options.LineEnds == TLineEnds::CrLf || (Options.LineEnds == TLineEnds::Mixed && Chance(50));
  out += crlf ? "\r\n" : "\n";
}

}  // namespace sondrix::gensource

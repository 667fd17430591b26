#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sondrix::gensource {

enum class TSourceLayout { Layout511, Layout31 };
enum class TLineEnds { CrLf, Lf, Mixed };

struct TGeneratorOptions {
  TSourceLayout Layout = TSourceLayout::Layout511;
  TLineEnds LineEnds = TLineEnds::CrLf;
  std::uint64_t Seed = 1;
  // Now and then a data record cut short inside a field, as damaged files hold them; without,
  // every field is whole or blank (what a NetCDF target converts).
  bool CutInsideFields = true;
  // Now and then a number written from a field's left end, blanks after its digits ('152 ').
  bool BlanksAfterDigits = false;
};

// Writes well-formed station files of either layout: every station record announces exactly the
// data records that follow it, positions and years parse, and every line ends with a line end.
// Within that, the content varies the way real cruises do: counts from none to dozens, blank
// parameters, records cut short after their last filled field, signs of hemispheres in both
// cases, and (on request) both line ends in one file. The same seed gives the same bytes.
class TSourceGenerator {
 public:
  explicit TSourceGenerator(const TGeneratorOptions& options);

  // The largest number of data records one station record can announce in this layout.
  int MaxDataRecords() const;

  // One station record and a random number of data records behind it.
  void AppendStation(std::string& out);

  // One station record announcing `dataRecords` (at most MaxDataRecords()) and its data
  // records. With `sameStation` the station's number, date and position repeat those of the
  // previous call, so consecutive calls read as one long station.
  void AppendStation(std::string& out, int dataRecords, bool sameStation);

  // One station record announcing a single data record of `recordBytes` bytes (at least the
  // layout's record width): everything past the last field is filler that no field reads.
  void AppendLongRecordStation(std::string& out, std::uint64_t recordBytes);

 private:
  std::uint64_t Next();
  // A number below `bound` (less than 2^32): scaling the high bits costs no division.
  std::uint64_t Below(std::uint64_t bound) { return ((Next() >> 32) * bound) >> 32; }
  bool Chance(unsigned percent) { return Below(100) < percent; }

  void NewStationIdentity();
  void AppendStationRecord(std::string& out, int dataRecords);
  void AppendDataRecord(std::string& out, int level, std::uint64_t minimumBytes);
  void FillParameterTails();
  void AppendDataRecord511(std::string& line, int level);
  void AppendDataRecord31(std::string& line, int level);
  void EndLine(std::string& out, std::string& line);

  TGeneratorOptions Options;
  std::uint64_t State;
  std::uint64_t LineCounter = 0;  // the running record number some files carry in columns 1-5
  std::string Cruise;             // cruise code, the same in every station record of a file
  std::string CruiseSuffix;       // layout 31: the second part of the cruise label
  std::string Line;               // the record being built, reused

  // Layout 511: texts of columns 35-76 that data records draw from.
  static constexpr std::size_t ParameterTailCount = 4096;
  std::vector<std::string> ParameterTails;

  // The identity of the current station.
  int StationNumber = 0;
  int Cast = 1;
  int LatitudeDegrees = 0, LatitudeMinutes = 0, LongitudeDegrees = 0, LongitudeMinutes = 0;
  char LatitudeHemisphere = 'N', LongitudeHemisphere = 'E';
  int Year = 0, Month = 1, Day = 1, Hour = 0, Minute = 0;
  int BottomDepth = 0;
};

}  // namespace sondrix::gensource

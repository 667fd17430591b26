#include "NetCdfOutput.h"

#include "TargetFile.h"

#include <hdf5.h>
#include <netcdf.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>
#include <span>

#include "FileSystem.h"
#include "IoError.h"
#include "SondrixVersion.h"
#include "StationLayout.h"

namespace sondrix {

namespace {

// Values a variable of the levels holds in one chunk, and writes at once: a chunk holds the
// whole profiles around it, and one nc_put_vara per chunk hands HDF5 whole chunks only.
constexpr std::size_t ObsChunk = 16384;
// The same for the variables of the profiles.
constexpr std::size_t ProfileChunk = 4096;
constexpr double FillValue = std::numeric_limits<double>::quiet_NaN();
// The code of a failure inside the library that says no errno: DOS's "write fault".
constexpr int WriteFaultCode = 29;

[[noreturn]] void RaiseNetCdf(int status, const std::string& path) {
  // The library hands system failures on as errno values, its own as negative codes. HDF5's
  // failures say nothing of their cause, but a full disk leaves its errno behind.
  if (status > 0) throw TIoError::FromErrno(status, path);
  if (status == NC_EHDFERR && (errno == ENOSPC || errno == EDQUOT))
    throw TIoError::FromErrno(errno, path);
  throw TIoError(WriteFaultCode, nc_strerror(status));
}

// The target: its creation, closing and removal in one place. The file system claims the path
// first, as it does for the sheet: a path that names the run's own source fails with the sharing
// violation before libnetcdf empties it, and the claim's descriptor tells the removal that the
// path still names this file.
class TNetCdfFile {
 public:
  TNetCdfFile() = default;
  TNetCdfFile(const TNetCdfFile&) = delete;
  TNetCdfFile& operator=(const TNetCdfFile&) = delete;
  ~TNetCdfFile() {
    try {
      Remove();
    } catch (...) {  // NOLINT(bugprone-empty-catch): the run already ends with another failure
    }
  }

  // Written beside the target under a hidden name and renamed over it on Close, as the sheet is;
  // the library opens files by name and resolves the name first, so an unnamed temporary file
  // (O_TMPFILE) will not do. The real files only: the library writes them itself.
  void Create(const std::string& path) {
    // After a write that failed (a full disk), HDF5 keeps the file open whatever nc_close says,
    // and its own cleanup at the program's exit then crashes in closing it (HDF5 1.10.8). A file
    // that failed is removed anyway: the library is left to the process's end instead. Only
    // effective before HDF5 starts, hence before the first call of libnetcdf.
    H5dont_atexit();
    Target = OpenPosixTarget(path, /*unnamed=*/false);
    Path = path;
    const std::string& name = Target.InPlace ? Target.Path : Target.TemporaryPath;
    Check(nc_create(name.c_str(), NC_NETCDF4 | NC_CLOBBER, &Id));
  }
  int Handle() const { return Id; }
  void Check(int status) {
    if (status == NC_NOERR) return;
    Failed = true;
    RaiseNetCdf(status, Path);
  }
  void Close(bool sync) {
    const int id = Id;
    Id = -1;
    if (id >= 0) Check(nc_close(id));
    // Closes the file, whatever happens.
    CommitPosixTarget(std::exchange(Target, TOpenTarget{}), sync);
    Path.clear();
  }
  void Remove() {
    if (Id >= 0 && !Failed) nc_close(Id);
    Id = -1;
    if (Target.Fd >= 0) DropPosixTarget(std::exchange(Target, TOpenTarget{}));
    Path.clear();
  }

 private:
  TOpenTarget Target;
  int Id = -1;
  bool Failed = false;
  std::string Path;
};

// "2026-12-16T19:22:03Z"
std::string IsoTime(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  std::array<char, 32> text{};
  const std::size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return {text.data(), size};
}

// The text with every byte that is no part of a UTF-8 character replaced by '?': the
// variables say they hold UTF-8, and a source may hold an 8-bit code page.
std::string Utf8Text(std::string_view text) {
  std::string clean(text);
  for (std::size_t i = 0; i < clean.size();) {
    const auto lead = static_cast<unsigned char>(clean[i]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    bool valid = length > 0 && i + length <= clean.size();
    for (std::size_t k = 1; valid && k < length; ++k)
      valid = (static_cast<unsigned char>(clean[i + k]) & 0xC0) == 0x80;
    if (!valid) {
      clean[i++] = '?';
      continue;
    }
    i += length;
  }
  return clean;
}

// A variable's name from a column's: letters, digits and '_', lower case.
std::string VariableName(std::string_view columnName) {
  std::string name;
  for (const char c : columnName) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    name += keep ? c : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : '_';
  }
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(0, "v_");
  return name;
}

// What a column's unit and name say in CF terms. Units only where UDUNITS-2 reads the same
// meaning; standard names only where the column can be nothing else.
struct TColumnMeaning {
  std::string_view Units;
  std::string_view StandardName;
};

TColumnMeaning MeaningOf(const TColumn& column, bool isDepth) {
  if (isDepth) return {"m", "depth"};
  if (column.Unit == "C") {
    return {"degree_C", column.Name == "Temperature" ? "sea_water_temperature" : ""};
  }
  if (column.Unit == "promille") {
    return {"1e-3", column.Name == "Salinity" ? "sea_water_salinity" : ""};
  }
  if (column.Unit == "m") return {"m", ""};
  if (column.Unit == "pH") return {"1", ""};
  // mg-at/l, ml-g/l, mg-ecv/l: historical units that UDUNITS-2 does not know; source_units only.
  return {};
}

// The profile variables, as cdm_profile_variables and subsetVariables list them.
constexpr std::string_view ProfileVariables =
    "profile_id,cruise,station,time,latitude,longitude,bottom_depth";
// Names that no column's variable may take.
constexpr std::array<std::string_view, 8> ProfileVariableNames{
    "profile_id", "cruise", "station", "time", "latitude", "longitude", "bottom_depth", "row_size"};

struct TExtent {
  double Min = std::numeric_limits<double>::infinity();
  double Max = -std::numeric_limits<double>::infinity();
  void Add(double value) {
    if (std::isnan(value)) return;
    Min = std::min(Min, value);
    Max = std::max(Max, value);
  }
  bool Empty() const { return Min > Max; }
};

}  // namespace

TNetCdfValueError::TNetCdfValueError(const TNetCdfValueProblem& problem)
    : TConversionError(problem.Message()),
      Field(problem.Field),
      StartColumn(problem.StartColumn),
      Width(problem.Width),
      Text(problem.Text) {}

// The file and its buffers; the walk's sink for its one thread.
class TNetCdfOutput::TWriter final : public TRecordSink {
 public:
  // The library reads and writes the real files itself: the run's file system is not its door.
  TWriter(TFileSystem& /*files*/, TNetCdfSettings settings) : Settings(std::move(settings)) {}

  void Open(const std::string& targetPath) { File.Create(targetPath); }
  void Begin(const TLayoutDescription& layout, const TCruise& cruise);
  void PutStation(const TStationRecord& station) override;
  // Only a chunk sink of another thread is resumed, and this output has none.
  void ResumeStation(const TStationRecord& /*station*/) override {}
  void PutLevel(const TLevelRecord& level) override;
  void Close(bool sync);
  void Discard() { File.Remove(); }

 private:
  struct TTextVariable {
    int Id = -1;
    std::size_t Length = 0;  // characters of each profile's text
    std::vector<char> Buffer;
    void Put(std::size_t profile, std::string_view text) {
      char* const out = Buffer.data() + profile * Length;
      std::fill_n(out, Length, '\0');
      std::copy_n(text.data(), std::min(text.size(), Length), out);
    }
  };
  struct TDoubleVariable {
    int Id = -1;
    std::vector<double> Buffer;
  };

  int Define(const char* name, nc_type type, std::span<const int> dimensions,
             std::span<const std::size_t> chunks);
  void PutText(int variable, const char* name, std::string_view value);
  void PutGlobal(const char* name, std::string_view value) { PutText(NC_GLOBAL, name, value); }
  void PutGlobal(const char* name, double value) {
    File.Check(nc_put_att_double(File.Handle(), NC_GLOBAL, name, NC_DOUBLE, 1, &value));
  }
  TTextVariable DefineText(const char* name, int profileDimension, std::size_t length);
  void WriteProfiles();
  void WriteLevels();

  TNetCdfSettings Settings;
  TNetCdfFile File;
  const TLayoutDescription* Layout = nullptr;
  bool Begun = false;
  std::string Cruise;

  TTextVariable ProfileIds, Cruises, Stations;
  TDoubleVariable Times, Latitudes, Longitudes, BottomDepths;
  int RowSizeId = -1;
  std::vector<int> RowSizes;
  std::size_t ProfilesHeld = 0;
  std::size_t ProfilesWritten = 0;
  std::int64_t Profiles = 0;

  std::vector<TDoubleVariable> Columns;
  std::size_t LevelsHeld = 0;
  std::size_t LevelsWritten = 0;

  TExtent LatitudeExtent, LongitudeExtent, DepthExtent, TimeExtent;
};

int TNetCdfOutput::TWriter::Define(const char* name, nc_type type, std::span<const int> dimensions,
                                   std::span<const std::size_t> chunks) {
  const int file = File.Handle();
  int id = -1;
  File.Check(
      nc_def_var(file, name, type, static_cast<int>(dimensions.size()), dimensions.data(), &id));
  File.Check(nc_def_var_chunking(file, id, NC_CHUNKED, chunks.data()));
  File.Check(nc_def_var_deflate(file, id, 1, 1, Settings.DeflateLevel));
  // Each chunk is written whole, once, in one call: a cache of one chunk lets it go out
  // compressed at once instead of the library's default 16 MiB for every variable.
  std::size_t chunkBytes = 8;
  for (const std::size_t chunk : chunks)
    chunkBytes *= chunk;
  File.Check(nc_set_var_chunk_cache(file, id, chunkBytes, 7, 1.0f));
  return id;
}

void TNetCdfOutput::TWriter::PutText(int variable, const char* name, std::string_view value) {
  File.Check(nc_put_att_text(File.Handle(), variable, name, value.size(), value.data()));
}

TNetCdfOutput::TWriter::TTextVariable TNetCdfOutput::TWriter::DefineText(const char* name,
                                                                         int profileDimension,
                                                                         std::size_t length) {
  const std::string lengthName = std::string(name) + "_strlen";
  int lengthDimension = -1;
  File.Check(nc_def_dim(File.Handle(), lengthName.c_str(), length, &lengthDimension));
  const std::array<int, 2> dimensions{profileDimension, lengthDimension};
  const std::array<std::size_t, 2> chunks{ProfileChunk, length};
  TTextVariable variable;
  variable.Id = Define(name, NC_CHAR, dimensions, chunks);
  variable.Length = length;
  variable.Buffer.resize(ProfileChunk * length);
  PutText(variable.Id, "_Encoding", "utf-8");
  return variable;
}

void TNetCdfOutput::TWriter::Begin(const TLayoutDescription& layout, const TCruise& cruise) {
  Layout = &layout;
  Begun = true;
  Cruise = Utf8Text(std::string(cruise.Code) + "-" + std::string(cruise.Suffix));
  const int file = File.Handle();
  // Every value is written: filling first would write each chunk twice.
  int oldFill = 0;
  File.Check(nc_set_fill(file, NC_NOFILL, &oldFill));

  int profile = -1;
  int obs = -1;
  File.Check(nc_def_dim(file, "profile", NC_UNLIMITED, &profile));
  File.Check(nc_def_dim(file, "obs", NC_UNLIMITED, &obs));

  const auto width = [](const TRecordField& field) {
    return static_cast<std::size_t>(std::max(field.Width, 0));
  };
  const std::size_t cruiseLength = width(layout.CruiseCode) + 1 + width(layout.CruiseSuffix);
  const std::size_t stationLength = width(layout.StationNumber) + 1 + width(layout.StationSuffix);
  // Cruise, station and the profile's number (up to 19 digits), joined by '_'.
  ProfileIds = DefineText("profile_id", profile, cruiseLength + 1 + stationLength + 1 + 19);
  PutText(ProfileIds.Id, "cf_role", "profile_id");
  PutText(ProfileIds.Id, "long_name", "profile: cruise, station and number in the source");
  Cruises = DefineText("cruise", profile, cruiseLength);
  PutText(Cruises.Id, "long_name", "cruise");
  Stations = DefineText("station", profile, stationLength);
  PutText(Stations.Id, "long_name", "station");

  const std::array<int, 1> profileDimensions{profile};
  const std::array<std::size_t, 1> profileChunks{ProfileChunk};
  const auto defineProfileDouble = [&](const char* name) {
    TDoubleVariable variable;
    variable.Id = Define(name, NC_DOUBLE, profileDimensions, profileChunks);
    variable.Buffer.resize(ProfileChunk);
    return variable;
  };
  Times = defineProfileDouble("time");
  PutText(Times.Id, "standard_name", "time");
  PutText(Times.Id, "long_name", "time of the station");
  PutText(Times.Id, "units", "seconds since 1970-01-01T00:00:00Z");
  PutText(Times.Id, "calendar", "standard");
  PutText(Times.Id, "axis", "T");
  PutText(Times.Id, "comment",
          "The station record's date and time, which the source gives without a time zone, "
          "taken as UTC.");
  Latitudes = defineProfileDouble("latitude");
  PutText(Latitudes.Id, "standard_name", "latitude");
  PutText(Latitudes.Id, "long_name", "latitude");
  PutText(Latitudes.Id, "units", "degrees_north");
  PutText(Latitudes.Id, "axis", "Y");
  Longitudes = defineProfileDouble("longitude");
  PutText(Longitudes.Id, "standard_name", "longitude");
  PutText(Longitudes.Id, "long_name", "longitude");
  PutText(Longitudes.Id, "units", "degrees_east");
  PutText(Longitudes.Id, "axis", "X");
  BottomDepths = defineProfileDouble("bottom_depth");
  PutText(BottomDepths.Id, "standard_name", "sea_floor_depth_below_sea_surface");
  PutText(BottomDepths.Id, "long_name", "bottom depth");
  PutText(BottomDepths.Id, "units", "m");
  File.Check(nc_put_att_double(file, BottomDepths.Id, "_FillValue", NC_DOUBLE, 1, &FillValue));
  RowSizeId = Define("row_size", NC_INT, profileDimensions, profileChunks);
  PutText(RowSizeId, "long_name", "number of levels of the profile");
  PutText(RowSizeId, "sample_dimension", "obs");
  RowSizes.resize(ProfileChunk);

  const std::array<int, 1> obsDimensions{obs};
  const std::array<std::size_t, 1> obsChunks{ObsChunk};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < layout.Columns.size(); ++i) {
    const TColumn& column = layout.Columns[i];
    const bool isDepth = i == 0;
    std::string name = isDepth ? "depth" : VariableName(column.Name);
    // Never a name taken by the profile variables or an earlier column.
    while ((name == "depth" && !isDepth) ||
           std::find(names.begin(), names.end(), name) != names.end() ||
           std::find(ProfileVariableNames.begin(), ProfileVariableNames.end(), name) !=
               ProfileVariableNames.end()) {
      name += '_';
    }
    names.push_back(name);
    TDoubleVariable variable;
    variable.Id = Define(name.c_str(), NC_DOUBLE, obsDimensions, obsChunks);
    variable.Buffer.resize(ObsChunk);
    const TColumnMeaning meaning = MeaningOf(column, isDepth);
    if (!meaning.StandardName.empty()) PutText(variable.Id, "standard_name", meaning.StandardName);
    PutText(variable.Id, "long_name", column.Name);
    if (!meaning.Units.empty()) PutText(variable.Id, "units", meaning.Units);
    PutText(variable.Id, "source_units", column.Unit);
    if (isDepth) {
      PutText(variable.Id, "positive", "down");
      PutText(variable.Id, "axis", "Z");
    }
    File.Check(nc_put_att_double(file, variable.Id, "_FillValue", NC_DOUBLE, 1, &FillValue));
    if (!isDepth) PutText(variable.Id, "coordinates", "time latitude longitude depth");
    Columns.push_back(std::move(variable));
  }

  const std::string layoutText =
      "TGM-3M station file " + Settings.SourceName + ", layout " + std::string(layout.Name);
  const std::string created =
      IsoTime(std::chrono::duration_cast<std::chrono::seconds>(Settings.Created.time_since_epoch())
                  .count());
  PutGlobal("Conventions", "CF-1.8, ACDD-1.3");
  PutGlobal("featureType", "profile");
  PutGlobal("cdm_data_type", "Profile");
  PutGlobal("cdm_profile_variables", ProfileVariables);
  PutGlobal("subsetVariables", ProfileVariables);
  PutGlobal("title", "Stations of cruise " + Cruise + " (" + Settings.SourceName + ")");
  PutGlobal("summary",
            "Profiles of the stations of cruise " + Cruise + " from the " + layoutText +
                ": one profile per station record, one level per data record, the values as "
                "the source's fixed-column fields give them.");
  PutGlobal("source", layoutText);
  PutGlobal("history", created + " Sondrix " + std::string(SondrixVersion) + ": converted from " +
                           Settings.SourceName);
  PutGlobal("date_created", created);
  PutGlobal("processing_level",
            "As recorded in the source, without quality control: the source carries no quality "
            "flags.");
  PutGlobal("comment",
            "The source carries no quality flags, so the file has none. Units that UDUNITS-2 "
            "does not know (mg-at/l, ml-g/l, mg-ecv/l) are given as source_units only.");
  PutGlobal("standard_name_vocabulary", "CF Standard Name Table v79");
  PutGlobal("geospatial_vertical_positive", "down");
  PutGlobal("geospatial_vertical_units", "m");
  PutGlobal("geospatial_lat_units", "degrees_north");
  PutGlobal("geospatial_lon_units", "degrees_east");
  File.Check(nc_enddef(file));
}

void TNetCdfOutput::TWriter::PutStation(const TStationRecord& station) {
  TStationValues values;
  if (auto problem = ReadStationValues(*Layout, station, values)) throw TNetCdfValueError(*problem);

  if (ProfilesHeld == ProfileChunk) WriteProfiles();
  const std::size_t at = ProfilesHeld++;
  ++Profiles;
  const std::string stationText =
      Utf8Text(std::string(station.StationNumber) + "-" + std::string(station.StationSuffix));
  ProfileIds.Put(at, Cruise + "_" + stationText + "_" + std::to_string(Profiles));
  Cruises.Put(at, Cruise);
  Stations.Put(at, stationText);
  Times.Buffer[at] = values.Time;
  Latitudes.Buffer[at] = station.Latitude.Value();
  Longitudes.Buffer[at] = station.Longitude.Value();
  BottomDepths.Buffer[at] = values.BottomDepth;
  RowSizes[at] = 0;
  TimeExtent.Add(values.Time);
  LatitudeExtent.Add(Latitudes.Buffer[at]);
  LongitudeExtent.Add(Longitudes.Buffer[at]);
}

void TNetCdfOutput::TWriter::PutLevel(const TLevelRecord& level) {
  std::array<double, MaxLevelColumns> values{};
  if (auto problem = ReadLevelValues(*Layout, level, values)) throw TNetCdfValueError(*problem);
  if (LevelsHeld == ObsChunk) WriteLevels();
  for (std::size_t i = 0; i < level.Count; ++i)
    Columns[i].Buffer[LevelsHeld] = values[i];
  ++LevelsHeld;
  DepthExtent.Add(values[0]);
  ++RowSizes[ProfilesHeld - 1];
}

void TNetCdfOutput::TWriter::WriteProfiles() {
  if (ProfilesHeld == 0) return;
  const int file = File.Handle();
  const std::array<std::size_t, 2> start{ProfilesWritten, 0};
  for (const TTextVariable* text : {&ProfileIds, &Cruises, &Stations}) {
    const std::array<std::size_t, 2> count{ProfilesHeld, text->Length};
    File.Check(nc_put_vara_text(file, text->Id, start.data(), count.data(), text->Buffer.data()));
  }
  const std::array<std::size_t, 1> count{ProfilesHeld};
  for (const TDoubleVariable* variable : {&Times, &Latitudes, &Longitudes, &BottomDepths}) {
    File.Check(nc_put_vara_double(file, variable->Id, start.data(), count.data(),
                                  variable->Buffer.data()));
  }
  File.Check(nc_put_vara_int(file, RowSizeId, start.data(), count.data(), RowSizes.data()));
  ProfilesWritten += ProfilesHeld;
  ProfilesHeld = 0;
}

void TNetCdfOutput::TWriter::WriteLevels() {
  if (LevelsHeld == 0) return;
  const std::array<std::size_t, 1> start{LevelsWritten};
  const std::array<std::size_t, 1> count{LevelsHeld};
  for (const TDoubleVariable& column : Columns) {
    File.Check(nc_put_vara_double(File.Handle(), column.Id, start.data(), count.data(),
                                  column.Buffer.data()));
  }
  LevelsWritten += LevelsHeld;
  LevelsHeld = 0;
}

void TNetCdfOutput::TWriter::Close(bool sync) {
  if (!Begun) {
    // A source of no layout: an empty file would look like a result.
    File.Remove();
    return;
  }
  WriteProfiles();
  WriteLevels();
  if (!LatitudeExtent.Empty()) {
    PutGlobal("geospatial_lat_min", LatitudeExtent.Min);
    PutGlobal("geospatial_lat_max", LatitudeExtent.Max);
    PutGlobal("geospatial_lon_min", LongitudeExtent.Min);
    PutGlobal("geospatial_lon_max", LongitudeExtent.Max);
    PutGlobal("time_coverage_start", IsoTime(static_cast<std::int64_t>(TimeExtent.Min)));
    PutGlobal("time_coverage_end", IsoTime(static_cast<std::int64_t>(TimeExtent.Max)));
  }
  if (!DepthExtent.Empty()) {
    PutGlobal("geospatial_vertical_min", DepthExtent.Min);
    PutGlobal("geospatial_vertical_max", DepthExtent.Max);
  }
  // The user's last: they add to the output's own or replace them.
  for (const auto& [name, value] : Settings.Attributes) {
    int ignored = 0;
    if (nc_inq_attid(File.Handle(), NC_GLOBAL, name.c_str(), &ignored) == NC_NOERR) {
      File.Check(nc_del_att(File.Handle(), NC_GLOBAL, name.c_str()));
    }
    PutGlobal(name.c_str(), value);
  }
  File.Close(sync);
}

TNetCdfOutput::TNetCdfOutput(TFileSystem& files, TNetCdfSettings settings)
    : Writer(std::make_unique<TWriter>(files, std::move(settings))) {}

TNetCdfOutput::~TNetCdfOutput() = default;

void TNetCdfOutput::Open(const std::string& targetPath) {
  Writer->Open(targetPath);
}

void TNetCdfOutput::Begin(const TStationLayout& layout, const TCruise& cruise) {
  Writer->Begin(layout.Description(), cruise);
}

TRecordSink& TNetCdfOutput::Records() {
  return *Writer;
}

void TNetCdfOutput::Close(bool sync) {
  Writer->Close(sync);
}

void TNetCdfOutput::Discard() {
  Writer->Discard();
}

}  // namespace sondrix

#include "formats/netcdf/NetCdfDefinition.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <bit>

#include "SondrixVersion.h"
#include "formats/netcdf/NetCdfFile.h"
#include "layouts/StationLayout.h"

namespace sondrix {

namespace {

// Values a variable of the levels holds in one chunk, and writes at once: a chunk holds the
// whole profiles around it, and is written whole, once. Against 16384, each lane's Huffman code
// and block are made a quarter as often: 200 MB to NetCDF on 2 processors, layout 511 0.576 ->
// 0.504 s, layout 31 0.798 -> 0.705 s (medians of 7); peak memory 30 -> 44 MiB.
constexpr std::size_t MaxObsChunk = 65536;
// The same for the variables of the profiles: the texts' chunks (36 characters a profile_id)
// no larger than the levels' 256 KiB, which the packer's buffers are all sized for.
constexpr std::size_t MaxProfileChunk = 4096;
// Values of a chunk at the least, for a small source.
constexpr std::size_t MinChunk = 16;
static_assert(NetCdfFloatFill == NC_FILL_FLOAT && NetCdfDoubleFill == NC_FILL_DOUBLE);

// The definitions of one file, its two dimensions made.
class TDefiner {
 public:
  TDefiner(TNetCdfFile& file, const TNetCdfDefinition& definition)
      : File(file), Definition(definition) {
    File.Check(nc_def_dim(File.Handle(), "profile", NC_UNLIMITED, &Profile));
    File.Check(nc_def_dim(File.Handle(), "obs", NC_UNLIMITED, &Obs));
  }

  void DefineProfileTexts(const TNetCdfTextLengths& lengths);
  void DefineProfileNumbers();
  int DefineCrs();
  void DefineLevels(std::span<const TNetCdfLevelVariable> variables);
  void PutGlobals(const TLayoutDescription& layout);

 private:
  int Define(const char* name, nc_type type, std::span<const int> dimensions,
             std::span<const std::size_t> chunks) {
    return File.Define(name, type, dimensions, chunks, Definition.DeflateLevel);
  }
  int DefineProfileNumber(const char* name, nc_type type) {
    const std::array<int, 1> dimensions{Profile};
    const std::array<std::size_t, 1> chunks{Definition.Rows.Profile};
    return Define(name, type, dimensions, chunks);
  }
  int DefineText(const char* name, std::size_t length);
  void PutTexts(int variable, const TNetCdfAttributes& attributes) {
    for (const auto& [name, value] : attributes)
      File.PutText(variable, name.c_str(), value);
  }

  TNetCdfFile& File;
  const TNetCdfDefinition& Definition;
  int Profile = -1;
  int Obs = -1;
};

int TDefiner::DefineText(const char* name, std::size_t length) {
  const std::string lengthName = std::string(name) + "_strlen";
  int lengthDimension = -1;
  File.Check(nc_def_dim(File.Handle(), lengthName.c_str(), length, &lengthDimension));
  const std::array<int, 2> dimensions{Profile, lengthDimension};
  const std::array<std::size_t, 2> chunks{Definition.Rows.Profile, length};
  const int id = Define(name, NC_CHAR, dimensions, chunks);
  File.PutText(id, "_Encoding", "utf-8");
  return id;
}

void TDefiner::DefineProfileTexts(const TNetCdfTextLengths& lengths) {
  PutTexts(DefineText("profile_id", lengths.ProfileId),
           {{"cf_role", "profile_id"},
            {"long_name", "profile: cruise, station and number in the source"},
            {"coverage_content_type", "auxiliaryInformation"}});
  PutTexts(DefineText("cruise", lengths.Cruise),
           {{"long_name", "cruise"}, {"coverage_content_type", "auxiliaryInformation"}});
  PutTexts(DefineText("station", lengths.Station),
           {{"long_name", "station"}, {"coverage_content_type", "auxiliaryInformation"}});
}

void TDefiner::DefineProfileNumbers() {
  PutTexts(DefineProfileNumber("time", NC_DOUBLE),
           {{"standard_name", "time"},
            {"long_name", "time of the station"},
            {"units", "seconds since 1970-01-01T00:00:00Z"},
            {"calendar", "standard"},
            {"axis", "T"},
            {"coverage_content_type", "coordinate"},
            {"comment",
             "The station record's date and time, which the source gives without a time zone, "
             "taken as UTC."}});
  PutTexts(DefineProfileNumber("latitude", NC_DOUBLE), {{"standard_name", "latitude"},
                                                        {"long_name", "latitude"},
                                                        {"units", "degrees_north"},
                                                        {"axis", "Y"},
                                                        {"coverage_content_type", "coordinate"}});
  PutTexts(DefineProfileNumber("longitude", NC_DOUBLE), {{"standard_name", "longitude"},
                                                         {"long_name", "longitude"},
                                                         {"units", "degrees_east"},
                                                         {"axis", "X"},
                                                         {"coverage_content_type", "coordinate"}});
  const int bottomDepths = DefineProfileNumber("bottom_depth", NC_DOUBLE);
  PutTexts(bottomDepths, {{"standard_name", "sea_floor_depth_below_sea_surface"},
                          {"long_name", "bottom depth"},
                          {"units", "m"},
                          {"sdn_uom_urn", "SDN:P06::ULAA"},
                          {"sdn_uom_name", "Metres"},
                          {"coverage_content_type", "physicalMeasurement"}});
  File.Check(nc_def_var_fill(File.Handle(), bottomDepths, NC_FILL, &NetCdfDoubleFill));
  PutTexts(DefineProfileNumber("row_size", NC_INT),
           {{"long_name", "number of levels of the profile"},
            {"sample_dimension", "obs"},
            {"coverage_content_type", "auxiliaryInformation"}});
}

// The datum of latitude and longitude, which the source does not name: WGS 84 as the
// geospatial_bounds_crs, what a data server assumes of degrees north and east.
int TDefiner::DefineCrs() {
  int crs = -1;
  File.Check(nc_def_var(File.Handle(), "crs", NC_INT, 0, nullptr, &crs));
  PutTexts(crs, {{"long_name", "coordinate reference system"},
                 {"grid_mapping_name", "latitude_longitude"},
                 {"epsg_code", "EPSG:4326"}});
  File.PutDouble(crs, "semi_major_axis", 6378137.0);
  File.PutDouble(crs, "inverse_flattening", 298.257223563);
  return crs;
}

void TDefiner::DefineLevels(std::span<const TNetCdfLevelVariable> variables) {
  const std::array<int, 1> dimensions{Obs};
  const std::array<std::size_t, 1> chunks{Definition.Rows.Obs};
  for (const TNetCdfLevelVariable& variable : variables) {
    const bool isFloat = variable.IsFloat;
    const int id =
        Define(variable.Name.c_str(), isFloat ? NC_FLOAT : NC_DOUBLE, dimensions, chunks);
    PutTexts(id, variable.Attributes);
    // The dataset's fill property too: HDF5 fills nothing of what is written as whole chunks.
    File.Check(
        nc_def_var_fill(File.Handle(), id, NC_FILL,
                        isFloat ? static_cast<const void*>(&NetCdfFloatFill) : &NetCdfDoubleFill));
  }
  for (const TNetCdfLevelVariable& variable : variables) {
    const int id = Define(variable.FlagName.c_str(), NC_BYTE, dimensions, chunks);
    PutTexts(id, variable.FlagAttributes);
    File.Check(nc_put_att_schar(File.Handle(), id, "flag_values", NC_BYTE, NetCdfFlagValues.size(),
                                NetCdfFlagValues.data()));
  }
}

void TDefiner::PutGlobals(const TLayoutDescription& layout) {
  const std::string source(Definition.SourceName);
  const std::string cruise(Definition.Cruise);
  const std::string layoutText =
      "TGM-3M station file " + source + ", layout " + std::string(layout.Name);
  const std::string created = NetCdfIsoTime(
      std::chrono::duration_cast<std::chrono::seconds>(Definition.Created.time_since_epoch())
          .count());
  std::string id = source;
  if (const std::size_t dot = id.rfind('.'); dot != std::string::npos && dot > 0) id.resize(dot);
  PutTexts(NC_GLOBAL, NetCdfFixedGlobalAttributes(layout));
  PutTexts(NC_GLOBAL,
           {{"title", "Stations of cruise " + cruise + " (" + source + ")"},
            {"summary", "Profiles of the stations of cruise " + cruise + " from the " + layoutText +
                            ": one profile per station record, one level per data record, the "
                            "values as the source's fixed-column fields give them."},
            {"source", layoutText},
            {"history",
             created + " Sondrix " + std::string(SondrixVersion) + ": converted from " + source},
            {"date_created", created},
            {"date_modified", created},
            {"date_issued", created},
            {"id", id}});
}

}  // namespace

TNetCdfChunkRows FittedChunkRows(const TLayoutDescription& layout,
                                 std::optional<std::uint64_t> sourceBytes) {
  if (!sourceBytes) return {MaxObsChunk, MaxProfileChunk};
  // A chunk larger than the records can fill is padding that is packed all the same: a source
  // of 1 KB made 25 chunks of 256 KiB and took most of its run packing them. The records
  // counted as lines of a whole data record and a CR LF, the profiles as an eighth of them:
  // shorter records or shorter profiles make more chunks, no fault.
  const std::uint64_t records = *sourceBytes / (layout.DataRecordWidth() + 2) + 1;
  const auto fitted = [](std::uint64_t count, std::size_t most) {
    return count >= most ? most
                         : std::max(MinChunk, std::bit_ceil(static_cast<std::size_t>(count)));
  };
  return {fitted(records, MaxObsChunk), fitted(records / 8, MaxProfileChunk)};
}

TNetCdfTextLengths NetCdfTextLengths(const TLayoutDescription& layout) {
  const auto width = [](const TRecordField& field) {
    return static_cast<std::size_t>(std::max(field.Width, 0));
  };
  const std::size_t cruise = width(layout.CruiseCode) + 1 + width(layout.CruiseSuffix);
  const std::size_t station = width(layout.StationNumber) + 1 + width(layout.StationSuffix);
  // Cruise, station and the profile's number (up to 19 digits), joined by '_'.
  return {cruise + 1 + station + 1 + 19, cruise, station};
}

void DefineNetCdfFile(TNetCdfFile& file, const TLayoutDescription& layout,
                      std::span<const TNetCdfLevelVariable> variables,
                      const TNetCdfDefinition& definition) {
  // Every value is written: filling first would write each chunk twice.
  int oldFill = 0;
  file.Check(nc_set_fill(file.Handle(), NC_NOFILL, &oldFill));
  TDefiner definer(file, definition);
  definer.DefineProfileTexts(NetCdfTextLengths(layout));
  definer.DefineProfileNumbers();
  const int crs = definer.DefineCrs();
  definer.DefineLevels(variables);
  definer.PutGlobals(layout);
  file.Check(nc_enddef(file.Handle()));
  const int crsValue = 0;
  file.Check(nc_put_var_int(file.Handle(), crs, &crsValue));
}

}  // namespace sondrix

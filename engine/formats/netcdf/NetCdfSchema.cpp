#include "formats/netcdf/NetCdfSchema.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>
#include <span>

#include "SondrixVersion.h"
#include "formats/netcdf/NetCdfValues.h"
#include "layouts/StationLayout.h"

namespace sondrix {

std::string NetCdfIsoTime(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  std::array<char, 32> text{};
  const std::size_t size = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  return {text.data(), size};
}

namespace {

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

// What a column's name and unit say in CF terms. Units only where UDUNITS-2 reads the same
// meaning and the layout's label is certain; standard names only where the column can be nothing
// else. mg-at/l is the label of columns whose magnitudes rather fit micrograms-atom per litre,
// and UDUNITS-2 reads it as milligram times technical atmosphere per litre; ml-g/l is no unit it
// knows (see NETCDF.md).
struct TColumnMeaning {
  std::string_view LongName;
  std::string_view Units;
  std::string_view StandardName;
};

TColumnMeaning MeaningOf(const TColumn& column, bool isDepth) {
  if (isDepth) return {"depth below the sea surface", "m", "depth"};
  struct TNamed {
    std::string_view Name;
    std::string_view LongName;
  };
  static constexpr std::array<TNamed, 16> LongNames{{
      {"Temperature", "sea water temperature"},
      {"Salinity", "sea water salinity"},
      {"O2", "dissolved oxygen"},
      {"PH", "pH"},
      {"Alc", "total alkalinity"},
      {"PO4", "phosphate"},
      {"PSum", "total phosphorus"},
      {"SiO3", "silicate"},
      {"Si", "silicon"},
      {"NO2", "nitrite"},
      {"NO3", "nitrate"},
      {"TotNIT", "total nitrogen"},
      {"NH4", "ammonium"},
      {"H2S", "hydrogen sulphide"},
      {"CLOROPHILL_A", "chlorophyll a"},
      {"Okisl", "oxidisability"},
  }};
  const auto named = std::find_if(LongNames.begin(), LongNames.end(),
                                  [&](const TNamed& entry) { return entry.Name == column.Name; });
  const std::string_view longName = named != LongNames.end() ? named->LongName : column.Name;
  if (column.Unit == "C") {
    return {longName, "degree_C", column.Name == "Temperature" ? "sea_water_temperature" : ""};
  }
  if (column.Unit == "promille") {
    return {longName, "1e-3", column.Name == "Salinity" ? "sea_water_salinity" : ""};
  }
  if (column.Unit == "m") return {longName, "m", ""};
  if (column.Unit == "pH") return {longName, "1", ""};
  // A milligram-equivalent per litre is a mole equivalent per cubic metre: the same numbers.
  if (column.Unit == "mg-ecv/l" && column.Name == "Alc") {
    return {longName, "mol m-3", "sea_water_alkalinity_expressed_as_mole_equivalent"};
  }
  return {longName, {}, {}};
}

// The text attributes of the level variable `variables[i]` of column `columns[i]`, in the
// file's order.
TNetCdfAttributes LevelAttributes(std::span<const TColumn> columns,
                                  std::span<const TNetCdfLevelVariable> variables, std::size_t i) {
  const TColumn& column = columns[i];
  const bool isDepth = i == 0;
  const TColumnMeaning meaning = MeaningOf(column, isDepth);
  TNetCdfAttributes attributes;
  const auto put = [&](std::string_view name, std::string_view value) {
    if (!value.empty()) attributes.emplace_back(name, value);
  };
  put("standard_name", meaning.StandardName);
  put("long_name", meaning.LongName);
  put("units", meaning.Units);
  // CF 1.11: a temperature's unit says whether it is a difference; these are readings on the scale.
  if (meaning.Units == "degree_C") put("units_metadata", "temperature: on_scale");
  put("source_name", column.Name);
  put("source_units", column.Unit);
  for (std::size_t other = 0; other < columns.size(); ++other) {
    const TFieldSpec& field = columns[other].Field;
    if (other == i || field.StartColumn != column.Field.StartColumn ||
        field.Length != column.Field.Length) {
      continue;
    }
    put("comment", "Read from columns " + std::to_string(field.StartColumn) + "-" +
                       std::to_string(field.StartColumn + field.Length - 1) + ", as " +
                       variables[other].Name +
                       " is: the layout gives this field both names, and the values are the "
                       "same.");
    break;
  }
  if (isDepth) {
    put("positive", "down");
    put("axis", "Z");
    // The one code of the SeaDataNet vocabularies confirmed for these columns (NETCDF.md).
    put("sdn_uom_urn", "SDN:P06::ULAA");
    put("sdn_uom_name", "Metres");
  }
  put("coverage_content_type", isDepth ? "coordinate" : "physicalMeasurement");
  if (!isDepth) put("coordinates", "time latitude longitude depth");
  if (!isDepth) put("grid_mapping", "crs");
  put("ancillary_variables", variables[i].FlagName);
  return attributes;
}

constexpr std::string_view FlagMeanings =
    "no_quality_control good_value probably_good_value probably_bad_value bad_value "
    "changed_value value_below_detection value_in_excess interpolated_value missing_value";

// The flags' standard name is status_flag itself: CF deprecated it as a modifier of the measured
// variable's name.
TNetCdfAttributes FlagAttributes(std::string_view longName) {
  return {
      {"long_name", "quality flag of " + std::string(longName)},
      {"standard_name", "status_flag"},
      {"flag_meanings", std::string(FlagMeanings)},
      {"conventions", "SeaDataNet measurand qualifier flags"},
      {"sdn_conventions_urn", "SDN:L20::"},
      {"coverage_content_type", "qualityInformation"},
      {"coordinates", "time latitude longitude depth"},
      {"comment",
       "0 (no quality control) throughout: the source carries no quality flags, and the "
       "sheet's QF columns are a constant of the same meaning."},
  };
}

// The profile variables, as cdm_profile_variables lists them.
constexpr std::string_view ProfileVariables =
    "profile_id,cruise,station,time,latitude,longitude,bottom_depth";
// The variables a data server offers as choices: the one of few values. A server lists every
// distinct combination of them, and the profiles' own count in the hundreds of thousands.
constexpr std::string_view SubsetVariables = "cruise";
// Names that no column's variable may take.
constexpr std::array<std::string_view, 8> ProfileVariableNames{
    "profile_id", "cruise", "station", "time", "latitude", "longitude", "bottom_depth", "row_size"};

}  // namespace

std::vector<TNetCdfLevelVariable> NetCdfLevelVariables(const TLayoutDescription& layout) {
  std::vector<TNetCdfLevelVariable> variables;
  for (std::size_t i = 0; i < layout.Columns.size(); ++i) {
    const TColumn& column = layout.Columns[i];
    const bool isDepth = i == 0;
    std::string name = isDepth ? "depth" : VariableName(column.Name);
    // Never a name taken by the profile variables or an earlier column.
    const auto taken = [&] {
      return std::any_of(variables.begin(), variables.end(),
                         [&](const TNetCdfLevelVariable& other) { return other.Name == name; });
    };
    while ((name == "depth" && !isDepth) || taken() ||
           std::find(ProfileVariableNames.begin(), ProfileVariableNames.end(), name) !=
               ProfileVariableNames.end()) {
      name += '_';
    }
    const TColumnMeaning meaning = MeaningOf(column, isDepth);
    std::string flagName = name + "_qc";
    variables.push_back({std::move(name),
                         meaning.StandardName,
                         meaning.Units,
                         FitsFloat32(column.Field),
                         {},
                         std::move(flagName),
                         FlagAttributes(meaning.LongName)});
  }
  for (std::size_t i = 0; i < variables.size(); ++i)
    variables[i].Attributes = LevelAttributes(layout.Columns, variables, i);
  return variables;
}

namespace {

// The GCMD science keywords of the columns that have one, in the layout's order.
std::string Keywords(const TLayoutDescription& layout) {
  struct TKeyword {
    std::string_view Column;
    std::string_view Keyword;
  };
  static constexpr std::array<TKeyword, 12> Known{{
      {"Depth", "EARTH SCIENCE > OCEANS > BATHYMETRY/SEAFLOOR TOPOGRAPHY > WATER DEPTH"},
      {"Temperature", "EARTH SCIENCE > OCEANS > OCEAN TEMPERATURE > WATER TEMPERATURE"},
      {"Salinity", "EARTH SCIENCE > OCEANS > SALINITY/DENSITY > SALINITY"},
      {"O2", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > OXYGEN"},
      {"PH", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > PH"},
      {"Alc", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > ALKALINITY"},
      {"PO4", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > PHOSPHATE"},
      {"SiO3", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > SILICATE"},
      {"NO2", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > NITRITE"},
      {"NO3", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > NITRATE"},
      {"NH4", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > AMMONIA"},
      {"CLOROPHILL_A", "EARTH SCIENCE > OCEANS > OCEAN CHEMISTRY > CHLOROPHYLL"},
  }};
  std::string keywords;
  for (const TColumn& column : layout.Columns) {
    for (const TKeyword& known : Known) {
      if (known.Column != column.Name) continue;
      if (!keywords.empty()) keywords += ", ";
      keywords += known.Keyword;
    }
  }
  return keywords;
}

// "P1DT2H30M0S"
std::string IsoDuration(std::int64_t seconds) {
  const std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  return "P" + std::to_string(days) + "DT" + std::to_string(rest / 3600) + "H" +
         std::to_string(rest % 3600 / 60) + "M" + std::to_string(rest % 60) + "S";
}

// A number as WKT and ncdump write it: the shortest text that reads back the same double.
std::string Shortest(double value) {
  std::array<char, 32> text{};
  const std::to_chars_result end = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), end.ptr};
}

}  // namespace

TNetCdfAttributes NetCdfExtentAttributes(const TNetCdfExtents& extents) {
  // Latitude first, as EPSG:4326 orders its axes.
  const auto point = [](double latitude, double longitude) {
    return Shortest(latitude) + " " + Shortest(longitude);
  };
  const double south = extents.LatitudeMin;
  const double north = extents.LatitudeMax;
  const double west = extents.LongitudeMin;
  const double east = extents.LongitudeMax;
  std::string bounds;
  if (south == north && west == east) {
    bounds = "POINT (" + point(south, west) + ")";
  } else if (south == north || west == east) {
    bounds = "LINESTRING (" + point(south, west) + ", " + point(north, east) + ")";
  } else {
    bounds = "POLYGON ((" + point(south, west) + ", " + point(north, west) + ", " +
             point(north, east) + ", " + point(south, east) + ", " + point(south, west) + "))";
  }
  return {
      {"geospatial_bounds", bounds},
      {"geospatial_bounds_crs", "EPSG:4326"},
      {"time_coverage_start", NetCdfIsoTime(extents.TimeMin)},
      {"time_coverage_end", NetCdfIsoTime(extents.TimeMax)},
      {"time_coverage_duration", IsoDuration(extents.TimeMax - extents.TimeMin)},
  };
}

TNetCdfAttributes NetCdfFixedGlobalAttributes(const TLayoutDescription& layout) {
  return {
      {"Conventions", "CF-1.11, ACDD-1.3"},
      {"featureType", "profile"},
      {"cdm_data_type", "Profile"},
      {"cdm_profile_variables", std::string(ProfileVariables)},
      {"subsetVariables", std::string(SubsetVariables)},
      {"processing_level",
       "As recorded in the source, without quality control: the source carries no quality "
       "flags."},
      {"comment",
       "The source carries no quality flags, so the file has none. Units are given only where "
       "the layout's label is certain and UDUNITS-2 reads it alike, else as source_units only: "
       "UDUNITS-2 reads mg-at/l as milligram times technical atmosphere per litre, and the "
       "values of these columns rather fit micrograms-atom per litre; ml-g/l is no unit it "
       "knows. A milligram-equivalent per litre (mg-ecv/l) is given as mol m-3, the same "
       "numbers."},
      {"standard_name_vocabulary", "CF Standard Name Table v79"},
      {"keywords", Keywords(layout)},
      {"keywords_vocabulary", "GCMD Science Keywords"},
      {"product_version", std::string(SondrixVersion)},
      {"geospatial_vertical_positive", "down"},
      {"geospatial_vertical_units", "m"},
      {"geospatial_lat_units", "degrees_north"},
      {"geospatial_lon_units", "degrees_east"},
  };
}

}  // namespace sondrix

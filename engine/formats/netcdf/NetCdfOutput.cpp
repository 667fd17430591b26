#include "formats/netcdf/NetCdfOutput.h"

#include "run/TargetFile.h"

#include <fcntl.h>
#include <hdf5.h>
#include <hdf5_hl.h>
#include <libdeflate.h>
#include <netcdf.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <type_traits>

#include "SondrixVersion.h"
#include "formats/netcdf/ChunkPacker.h"
#include "layouts/StationLayout.h"
#include "port/AvailableProcessors.h"
#include "port/FileSystem.h"
#include "port/MemoryReserve.h"
#include "sondrix/IoError.h"
#include "sondrix/Utf8Text.h"
#include "source/SourceText.h"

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
// Threads of the packer at most: with all 15 processors of the machine measured, four packed
// what six walk threads decode (see NETCDF.md); each more holds buffers for nothing.
constexpr unsigned MaxPackThreads = 4;
constexpr float FloatFill = NetCdfFloatFill;
constexpr double DoubleFill = NetCdfDoubleFill;
static_assert(FloatFill == NC_FILL_FLOAT && DoubleFill == NC_FILL_DOUBLE);
// The most that HDF5 caches of the file's own structures (the chunk indexes' nodes, which take
// several times their size in memory) while the data goes in: with the default, up to 32 MiB,
// the peak grew with the source (layout 511, 1 MiB 26.6, 1 GiB 34.2 MiB; with 256 KiB 30.1).
// The writes touch the indexes' last nodes only.
constexpr std::size_t MetadataCacheBytes = std::size_t{256} << 10;

// What the libraries may need of the address space at one of their calls. Under RLIMIT_AS from
// 62 to 74 MiB in steps of 256 KiB (layout 511, 8 MB), a room of 1 MiB still let HDF5 die at two
// limits, 2 MiB at none; four times that, for larger files' structures.
constexpr std::size_t LibraryRoomBytes = std::size_t{8} << 20;

[[noreturn]] void RaiseNetCdf(int status, const std::string& path) {
  // Memory that ran out inside the libraries is no fault of the target; their failures then say
  // "HDF error" or even "Not a valid ID" for the file whose creation failed half way.
  if (status == NC_ENOMEM || errno == ENOMEM || !HasRoomFor(LibraryRoomBytes)) {
    throw std::bad_alloc();
  }
  throw NetCdfFailure(status, errno, path);
}

// HDF5 prints its error stack on standard error unless told not to, and a thread-safe build
// keeps the setting per thread: every thread turns it off before its first call. The run
// reports the failure in its own words.
void QuietHdf5() {
  thread_local bool quiet = false;
  if (quiet) return;
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  quiet = true;
}

// The descriptors that HDF5's open files hold on the file `fd` is open on, pointed at a file in
// memory instead. A file whose write failed stays open in the library whatever its close says,
// and with it the space on the disk; in memory, the close's last writes succeed and the library
// lets go, and whatever it still holds holds no disk.
void MoveHdf5FilesToMemory(int fd) {
  struct stat target {};
  if (::fstat(fd, &target) != 0) return;
  const ssize_t count = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_FILE);
  if (count <= 0) return;
  std::vector<hid_t> files(static_cast<std::size_t>(count));
  const ssize_t listed = H5Fget_obj_ids(H5F_OBJ_ALL, H5F_OBJ_FILE, files.size(), files.data());
  files.resize(static_cast<std::size_t>(std::max<ssize_t>(listed, 0)));
  int memory = -1;
  for (const hid_t file : files) {
    void* handle = nullptr;
    if (H5Fget_vfd_handle(file, H5P_DEFAULT, &handle) < 0 || handle == nullptr) continue;
    const int held = *static_cast<const int*>(handle);
    struct stat info {};
    if (held == fd || ::fstat(held, &info) != 0 || info.st_dev != target.st_dev ||
        info.st_ino != target.st_ino) {
      continue;
    }
    if (memory < 0) memory = ::memfd_create("sondrix-discarded", MFD_CLOEXEC);
    if (memory < 0) return;
    ::dup3(memory, held, O_CLOEXEC);
  }
  if (memory >= 0) ::close(memory);
}

// The target: its creation, closing and removal in one place. The file system claims the path
// first, as it does for the sheet: a path that names the run's own source fails with the sharing
// violation before libnetcdf empties it, and the claim's descriptor tells the removal that the
// path still names this file.
//
// libnetcdf defines the file and writes its attributes; the data goes in through HDF5 beneath it,
// in between, as whole chunks already shuffled and deflated (TChunkPacker): libnetcdf would pass
// every chunk through HDF5's filters on the writing thread, which took most of a run.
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
  void Create(TFileSystem& files, const std::string& path) {
    // After a write that failed (a full disk), HDF5 may keep the file open whatever its close
    // says (Remove moves it to memory first), and its own cleanup at the program's exit then
    // crashed in closing it (HDF5 1.10.8): the library is left to the process's end. Only
    // effective before HDF5 starts, hence before the first call of libnetcdf.
    H5dont_atexit();
    QuietHdf5();
    Room.Take(LibraryRoomBytes);
    CloseRoom.Take(LibraryRoomBytes);
    // A pipe or a device is refused before it is opened: the library reads back and writes at
    // offsets, and failed on each in its own way ("does not exist" for a pipe, "access is
    // denied" for a named one), after a pipe without a reader held the run in its open.
    Target = files.OpenTargetByName(path);
    Path = path;
    if (Target.InPlace) {
      struct stat info {};
      if (::fstat(Target.Fd, &info) == 0 && !S_ISREG(info.st_mode)) {
        throw TIoError::FromErrno(ESPIPE, path);
      }
    }
    Check(WithRoom([&] { return nc_create(Name().c_str(), NC_NETCDF4 | NC_CLOBBER, &Id); }));
  }
  int Handle() const { return Id; }
  // The room is held from the target's creation to its end, except while the libraries work.
  void ReleaseRoom() { Room.Release(); }
  void HoldRoom() { Room.Take(LibraryRoomBytes); }
  template <typename Call>
  std::invoke_result_t<Call> WithRoom(Call&& call) {
    return WithRoomReleased(Room, LibraryRoomBytes, std::forward<Call>(call));
  }
  void Check(int status) {
    if (status == NC_NOERR) return;
    Failed = true;
    RaiseNetCdf(status, Path);
  }
  // HDF5's calls return a negative value for a failure.
  template <typename T>
  T CheckHdf5(T result) {
    if (result >= 0) return result;
    Failed = true;
    RaiseNetCdf(NC_EHDFERR, Path);
  }

  // From the definitions to the data: libnetcdf lets the file go, HDF5 takes it.
  void BeginData() {
    QuietHdf5();
    const int id = std::exchange(Id, -1);
    Check(nc_close(id));
    const hid_t access = CheckHdf5(H5Pcreate(H5P_FILE_ACCESS));
    H5AC_cache_config_t cache{};
    cache.version = H5AC__CURR_CACHE_CONFIG_VERSION;
    herr_t status = H5Pget_mdc_config(access, &cache);
    if (status >= 0) {
      cache.set_initial_size = true;
      cache.initial_size = std::min<std::size_t>(cache.initial_size, MetadataCacheBytes);
      cache.max_size = MetadataCacheBytes;
      cache.min_size = std::min(cache.min_size, cache.max_size);
      status = H5Pset_mdc_config(access, &cache);
    }
    if (status >= 0) Hdf5 = H5Fopen(Name().c_str(), H5F_ACC_RDWR, access);
    H5Pclose(access);
    CheckHdf5(std::min<hid_t>(status, Hdf5));
  }
  // A variable's dataset, closed with the file.
  hid_t Dataset(const char* name) {
    QuietHdf5();
    const hid_t dataset = CheckHdf5(H5Dopen2(Hdf5, name, H5P_DEFAULT));
    Datasets.push_back(dataset);
    return dataset;
  }
  // libnetcdf's dataset of a dimension that no variable is named after, if it made one.
  hid_t DimensionDataset(const char* name) {
    if (CheckHdf5(H5Lexists(Hdf5, name, H5P_DEFAULT)) <= 0) return -1;
    return Dataset(name);
  }
  // The dimension `name`, whose dataset `dimension` libnetcdf made unlimited, fixed at `length`
  // and scale of `variables`' first dimension again. A file of one unlimited dimension at most is
  // what the classic formats take, and the run knows the profiles only at its end: libnetcdf
  // reads a dimension's length and kind from its scale, whatever its variables' own extents.
  void FixDimension(hid_t& dimension, const char* name, hsize_t length,
                    std::span<const hid_t> variables) {
    QuietHdf5();
    int id = -1;
    const hid_t idAttribute = CheckHdf5(H5Aopen(dimension, "_Netcdf4Dimid", H5P_DEFAULT));
    const herr_t read = H5Aread(idAttribute, H5T_NATIVE_INT, &id);
    H5Aclose(idAttribute);
    CheckHdf5(read);
    std::array<char, 96> scaleName{};
    CheckHdf5(H5DSget_scale_name(dimension, scaleName.data(), scaleName.size()));
    for (const hid_t variable : variables)
      CheckHdf5(H5DSdetach_scale(variable, dimension, 0));
    Datasets.erase(std::find(Datasets.begin(), Datasets.end(), dimension));
    CheckHdf5(H5Dclose(std::exchange(dimension, -1)));
    CheckHdf5(H5Ldelete(Hdf5, name, H5P_DEFAULT));

    const hid_t space = CheckHdf5(H5Screate_simple(1, &length, &length));
    const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
    // No storage: libnetcdf writes no values into its dimensions' datasets either.
    herr_t status = create < 0 ? -1 : 0;
    if (status >= 0) {
      status = std::min(
          {H5Pset_fill_time(create, H5D_FILL_TIME_NEVER),
           H5Pset_alloc_time(create, H5D_ALLOC_TIME_LATE),
           H5Pset_attr_creation_order(create, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED)});
    }
    if (status >= 0) {
      dimension = H5Dcreate2(Hdf5, name, H5T_IEEE_F32BE, space, H5P_DEFAULT, create, H5P_DEFAULT);
    }
    if (create >= 0) H5Pclose(create);
    H5Sclose(space);
    CheckHdf5(std::min<hid_t>(status, dimension));
    Datasets.push_back(dimension);
    CheckHdf5(H5DSset_scale(dimension, scaleName.data()));
    const hid_t scalar = CheckHdf5(H5Screate(H5S_SCALAR));
    const hid_t attribute =
        H5Acreate2(dimension, "_Netcdf4Dimid", H5T_NATIVE_INT, scalar, H5P_DEFAULT, H5P_DEFAULT);
    status = attribute < 0 ? -1 : H5Awrite(attribute, H5T_NATIVE_INT, &id);
    if (attribute >= 0) H5Aclose(attribute);
    H5Sclose(scalar);
    CheckHdf5(status);
    for (const hid_t variable : variables)
      CheckHdf5(H5DSattach_scale(variable, dimension, 0));
  }
  // From the data back to libnetcdf, for the attributes that the data decides.
  void EndData() {
    QuietHdf5();
    CloseHdf5();
    Check(nc_open(Name().c_str(), NC_WRITE, &Id));
  }

  void Close(bool sync) {
    QuietHdf5();
    Room.Release();
    CloseRoom.Release();
    const int id = std::exchange(Id, -1);
    if (id >= 0) Check(nc_close(id));
    // Closes the file, whatever happens.
    CommitPosixTarget(std::exchange(Target, TOpenTarget{}), sync);
    Path.clear();
  }
  // Every handle of the libraries on the file closed, failed or not: a file they still held would
  // keep its space after its removal, until the process ends.
  void Remove() {
    QuietHdf5();
    Room.Release();
    CloseRoom.Release();
    if (Target.Fd >= 0 && (Id >= 0 || Hdf5 >= 0 || Failed)) MoveHdf5FilesToMemory(Target.Fd);
    if (Id >= 0) nc_close(std::exchange(Id, -1));
    for (const hid_t dataset : Datasets)
      H5Dclose(dataset);
    Datasets.clear();
    if (Hdf5 >= 0) H5Fclose(std::exchange(Hdf5, -1));
    Failed = false;
    if (Target.Fd >= 0) DropPosixTarget(std::exchange(Target, TOpenTarget{}));
    Path.clear();
  }

 private:
  const std::string& Name() const { return Target.InPlace ? Target.Path : Target.TemporaryPath; }
  void CloseHdf5() {
    herr_t status = 0;
    for (const hid_t dataset : Datasets)
      status = std::min(status, H5Dclose(dataset));
    Datasets.clear();
    status = std::min(status, H5Fclose(std::exchange(Hdf5, -1)));
    CheckHdf5(status);
  }

  TOpenTarget Target;
  int Id = -1;
  hid_t Hdf5 = -1;
  std::vector<hid_t> Datasets;
  bool Failed = false;
  std::string Path;
  TMemoryReserve Room;
  // Only for the end: the walk's other threads may take what Room leaves while HDF5 writes.
  TMemoryReserve CloseRoom;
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

TNetCdfAttributes FlagAttributes(std::string_view longName, std::string_view standardName) {
  return {
      {"long_name", "quality flag of " + std::string(longName)},
      {"standard_name",
       standardName.empty() ? "status_flag" : std::string(standardName) + " status_flag"},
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

// A value as the file holds it: the extents are the stored values' own (12.3 m as a float32 is
// 12.300000190734863).
double StoredValue(double value, bool isFloat) {
  return isFloat ? static_cast<double>(static_cast<float>(value)) : value;
}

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
                         FlagAttributes(meaning.LongName, meaning.StandardName)});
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
      {"time_coverage_start", IsoTime(extents.TimeMin)},
      {"time_coverage_end", IsoTime(extents.TimeMax)},
      {"time_coverage_duration", IsoDuration(extents.TimeMax - extents.TimeMin)},
  };
}

TNetCdfAttributes NetCdfFixedGlobalAttributes(const TLayoutDescription& layout) {
  return {
      {"Conventions", "CF-1.8, ACDD-1.3"},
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

TIoError NetCdfFailure(int status, int errnoValue, const std::string& path) {
  // HDF5's failures say nothing of their cause, but a full disk leaves its errno behind; a file
  // that HDF5 could not create on a full disk comes back from libnetcdf as EACCES, and so does
  // one it could not open for want of descriptors.
  if ((status == NC_EHDFERR || status > 0) && (errnoValue == ENOSPC || errnoValue == EDQUOT ||
                                               errnoValue == EMFILE || errnoValue == ENFILE)) {
    return TIoError::FromErrno(errnoValue, path);
  }
  // The library hands other system failures on as errno values, its own as negative codes.
  if (status > 0) return TIoError::FromErrno(status, path);
  return TIoError(io_code::WriteFault, nc_strerror(status));
}

TNetCdfValueError::TNetCdfValueError(const TNetCdfValueProblem& problem)
    : TConversionError(problem.Message()),
      Field(problem.Field),
      StartColumn(problem.StartColumn),
      Width(problem.Width),
      Text(problem.Text),
      Message(problem.Message()),
      Problem(problem) {}

namespace {

// A station as the file keeps it, decoded on the thread that read it.
struct TDecodedStation {
  std::string Station;  // number and suffix, in UTF-8
  double Time = 0;
  double Latitude = 0;
  double Longitude = 0;
  double BottomDepth = 0;
};

TDecodedStation DecodeStation(const TLayoutDescription& layout, const TStationRecord& station,
                              TFieldNotices& notices) {
  TStationValues values;
  if (auto problem = ReadStationValues(layout, station, values, notices))
    throw TNetCdfValueError(*problem);
  std::string name;
  name.reserve(station.StationNumber.size() + 1 + station.StationSuffix.size());
  name.append(station.StationNumber).append(1, '-').append(station.StationSuffix);
  return {Utf8Text(std::move(name)), values.Time, station.Latitude.Value(),
          station.Longitude.Value(), values.BottomDepth};
}

// The layout's shortcut, or the one for any layout.
bool ReadLevelLine(const TLayoutDescription& layout, TNetCdfLevelLine levelLine,
                   std::string_view line, std::span<double> values) {
  return levelLine != nullptr ? levelLine(line, values)
                              : netcdf_lines::ReadLevelLine(layout, line, values);
}

// The records of a chunk that a second thread decoded: its stations, and its levels' values one
// level after another, until the output appends them.
class TNetCdfChunk final : public TChunkSink {
 public:
  TNetCdfChunk(const TLayoutDescription& layout, TNetCdfLevelLine levelLine,
               std::size_t sourceBytes, bool strictFields)
      // A level takes a line of a few bytes at least: room that a chunk never fills, but bounded.
      : Layout(layout), LevelLine(levelLine), Room(sourceBytes / 4 + 16) {
    Notices.Refuse = strictFields;
    for (const TColumn& column : layout.Columns)
      Columns.push_back({FitsFloat32(column.Field) ? sizeof(float) : sizeof(double), {}});
  }

  void Clear() override {
    Stations.clear();
    FirstLevels.clear();
    LevelCount = 0;
    Notices.Count = 0;
    Depth = {};
  }
  std::int64_t Levels() const override { return static_cast<std::int64_t>(LevelCount); }
  void PutStation(const TStationRecord& station) override {
    // Both or neither: a chunk that failed is still written out, up to its failure.
    FirstLevels.push_back(LevelCount);
    try {
      Stations.push_back(DecodeStation(Layout, station, Notices));
    } catch (...) {
      FirstLevels.pop_back();
      throw;
    }
  }
  // The levels go on with the profile before, wherever it was put.
  void ResumeStation(const TStationRecord& /*station*/) override {}
  bool HasRoomForLevel() const override { return LevelCount < Room; }
  void PutLevel(const TLevelRecord& level) override {
    std::array<double, MaxLevelColumns> values{};
    if (auto problem = ReadLevelValues(Layout, level, values, Notices))
      throw TNetCdfValueError(*problem);
    Store(values);
  }
  std::int64_t PutDataRecords(TSourceText& source, std::int64_t count) override {
    std::int64_t put = 0;
    // Not zeroed: a line read gives every column, and one that is not goes nowhere. Zeroing its
    // 256 bytes at every station took two fifths of this function's time.
    std::array<double, MaxLevelColumns> values;
    source.ReadBufferedLines(StationLayoutColumns, [&](std::string_view line) {
      if (put == count || LevelCount >= Room || !ReadLevelLine(Layout, LevelLine, line, values)) {
        return false;
      }
      Store(values);
      ++put;
      return true;
    });
    return put;
  }

  // A column's values, as the file stores them, one level after another: the writer copies
  // them on whole.
  struct TColumnValues {
    std::size_t ElementSize;
    TByteBuffer Bytes;
  };

  const TLayoutDescription& Layout;
  const TNetCdfLevelLine LevelLine;
  const std::size_t Room;
  std::vector<TColumnValues> Columns;
  std::vector<TDecodedStation> Stations;
  std::vector<std::size_t> FirstLevels;  // of each station, into the levels
  std::size_t LevelCount = 0;
  TExtent Depth;
  TFieldNotices Notices;

 private:
  void Store(const std::array<double, MaxLevelColumns>& values) {
    if (LevelCount == Capacity) {
      // Capacity last: a column that could not grow leaves the room as it was.
      const std::size_t capacity = std::max<std::size_t>(2 * Capacity, 1024);
      for (TColumnValues& column : Columns)
        column.Bytes.resize(capacity * column.ElementSize);
      Capacity = capacity;
    }
    // Stores as float and double, which cannot touch the sink's own members: through bytes,
    // every one of them was reloaded after each value.
    const std::size_t at = LevelCount;
    for (TColumnValues& column : Columns) {
      const double value = values[static_cast<std::size_t>(&column - Columns.data())];
      if (column.ElementSize == sizeof(float)) {
        // NOLINTNEXTLINE: the bytes hold floats, aligned as new aligns them
        reinterpret_cast<float*>(column.Bytes.data())[at] = static_cast<float>(value);
      } else {
        // NOLINTNEXTLINE: the same for doubles
        reinterpret_cast<double*>(column.Bytes.data())[at] = value;
      }
    }
    Depth.Add(StoredValue(values[0], Columns[0].ElementSize == sizeof(float)));
    LevelCount = at + 1;
  }

  std::size_t Capacity = 0;
};

}  // namespace

namespace {

// `bytes` zeros, shuffled (which leaves bytes as they are) and deflated as the packer does.
TByteBuffer ConstantChunk(std::size_t bytes, int level) {
  const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> deflater(
      libdeflate_alloc_compressor(level), libdeflate_free_compressor);
  if (!deflater) throw std::bad_alloc();
  const TByteBuffer zeros(bytes, std::byte{0});
  TByteBuffer packed(libdeflate_zlib_compress_bound(deflater.get(), bytes));
  const std::size_t size =
      libdeflate_zlib_compress(deflater.get(), zeros.data(), bytes, packed.data(), packed.size());
  packed.resize(size);
  return packed;
}

}  // namespace

// The file and its buffers; the walk's sink for its first thread.
class TNetCdfOutput::TWriter final : public TRecordSink {
 public:
  // The library reads and writes the real files itself: the run's file system is not its door.
  TWriter(TFileSystem& files, TNetCdfSettings settings)
      : Files(files), Settings(std::move(settings)) {
    Notices.Refuse = Settings.StrictFields;
  }

  void Open(const std::string& targetPath) { File.Create(Files, targetPath); }
  void Begin(const TLayoutDescription& layout, const TCruise& cruise);
  void PutStation(const TStationRecord& station) override {
    AppendStation(DecodeStation(*Layout, station, Notices));
  }
  // The levels that follow go on with the last profile: it is no new one.
  void ResumeStation(const TStationRecord& /*station*/) override {}
  void PutLevel(const TLevelRecord& level) override {
    std::array<double, MaxLevelColumns> values{};
    if (auto problem = ReadLevelValues(*Layout, level, values, Notices))
      throw TNetCdfValueError(*problem);
    AppendLevel(values.data());
  }
  std::int64_t PutDataRecords(TSourceText& source, std::int64_t count) override {
    std::int64_t put = 0;
    std::array<double, MaxLevelColumns> values;  // not zeroed, as in TNetCdfChunk
    source.ReadBufferedLines(StationLayoutColumns, [&](std::string_view line) {
      if (put == count || !ReadLevelLine(*Layout, Settings.LevelLine, line, values)) return false;
      AppendLevel(values.data());
      ++put;
      return true;
    });
    return put;
  }
  std::unique_ptr<TChunkSink> NewChunkSink(std::size_t sourceBytes) {
    if (Layout == nullptr) return nullptr;
    return std::make_unique<TNetCdfChunk>(*Layout, Settings.LevelLine, sourceBytes,
                                          Settings.StrictFields);
  }
  void WriteOut(const TNetCdfChunk& chunk);
  std::int64_t FieldNotices() const { return Notices.Count; }
  unsigned PackThreads() const { return Packer ? Packer->PoolThreads() : 0; }
  void PackOnCallers() {
    if (Packer) Packer->PackOnCallers();
  }
  bool HelpOnce() { return Packer && Packer->HelpOnce(); }
  void Close(bool sync);
  void Discard() {
    Packer.reset();
    File.Remove();
  }

 private:
  // A variable's values of one chunk, held until the chunk is full, then packed and written.
  struct TVariable {
    hid_t Dataset = -1;
    std::size_t ElementSize = 8;  // bytes of one value
    std::size_t RowLength = 1;    // values of one profile or level: characters of a text
    bool Shuffle = true;
    TByteBuffer Buffer;

    template <typename T>
    T* Values() {
      return reinterpret_cast<T*>(Buffer.data());  // NOLINT: the buffer holds T, aligned as new
    }
  };
  struct TLevelColumn {
    TVariable Variable;
    bool IsFloat = false;
  };

  int Define(const char* name, nc_type type, std::span<const int> dimensions,
             std::span<const std::size_t> chunks);
  void PutText(int variable, const char* name, std::string_view value);
  void PutGlobal(const char* name, std::string_view value) { PutText(NC_GLOBAL, name, value); }
  void PutGlobal(const char* name, double value) {
    File.Check(nc_put_att_double(File.Handle(), NC_GLOBAL, name, NC_DOUBLE, 1, &value));
  }
  int DefineText(const char* name, int profileDimension, std::size_t length);
  void OpenDataset(TVariable& variable, const char* name, std::size_t rows);
  void AppendStation(const TDecodedStation& station);
  void AppendLevel(const double* values);
  // The held rows of a variable as its next chunk, `rows` of a chunk's `chunkRows`; the rest of
  // the chunk is padding, which no reader sees.
  void PackChunk(TVariable& variable, std::size_t rows, std::size_t chunkRows,
                 std::uint64_t firstRow);
  void WriteProfiles();
  void WriteLevels();

  TFileSystem& Files;
  TNetCdfSettings Settings;
  TNetCdfFile File;
  const TLayoutDescription* Layout = nullptr;
  // Of the first thread's records and the chunks written out.
  TFieldNotices Notices;
  bool Begun = false;
  std::string Cruise;
  std::vector<std::string> LevelNames;

  TVariable ProfileIds, Cruises, Stations;
  TVariable Times, Latitudes, Longitudes, BottomDepths, RowSizes;
  std::size_t ProfilesHeld = 0;
  std::uint64_t ProfilesWritten = 0;
  std::int64_t Profiles = 0;

  std::vector<TLevelColumn> Columns;
  // The flags' datasets, and the one chunk that each of their chunks is.
  std::vector<hid_t> Flags;
  TByteBuffer FlagChunk;
  std::size_t LevelsHeld = 0;
  std::uint64_t LevelsWritten = 0;
  // Values of a chunk of each dimension: fewer for a source that cannot fill one.
  std::size_t ObsChunk = MaxObsChunk;
  std::size_t ProfileChunk = MaxProfileChunk;
  hid_t ProfileDimension = -1;
  hid_t ObsDimension = -1;

  TExtent LatitudeExtent, LongitudeExtent, DepthExtent, TimeExtent;
  // Last: it goes first, with its threads, before the file its chunks were for.
  std::unique_ptr<TChunkPacker> Packer;
};

int TNetCdfOutput::TWriter::Define(const char* name, nc_type type, std::span<const int> dimensions,
                                   std::span<const std::size_t> chunks) {
  const int file = File.Handle();
  int id = -1;
  File.Check(
      nc_def_var(file, name, type, static_cast<int>(dimensions.size()), dimensions.data(), &id));
  File.Check(nc_def_var_chunking(file, id, NC_CHUNKED, chunks.data()));
  File.Check(nc_def_var_deflate(file, id, 1, 1, Settings.DeflateLevel));
  return id;
}

void TNetCdfOutput::TWriter::PutText(int variable, const char* name, std::string_view value) {
  File.Check(nc_put_att_text(File.Handle(), variable, name, value.size(), value.data()));
}

int TNetCdfOutput::TWriter::DefineText(const char* name, int profileDimension, std::size_t length) {
  const std::string lengthName = std::string(name) + "_strlen";
  int lengthDimension = -1;
  File.Check(nc_def_dim(File.Handle(), lengthName.c_str(), length, &lengthDimension));
  const std::array<int, 2> dimensions{profileDimension, lengthDimension};
  const std::array<std::size_t, 2> chunks{ProfileChunk, length};
  const int id = Define(name, NC_CHAR, dimensions, chunks);
  PutText(id, "_Encoding", "utf-8");
  return id;
}

// The dataset that libnetcdf made of a variable, and what its chunks are: the filters it has are
// the ones the packer applies, so a file whose pipeline differs is refused rather than misread.
void TNetCdfOutput::TWriter::OpenDataset(TVariable& variable, const char* name, std::size_t rows) {
  variable.Dataset = File.Dataset(name);
  const hid_t type = File.CheckHdf5(H5Dget_type(variable.Dataset));
  variable.ElementSize = H5Tget_size(type);
  H5Tclose(type);
  const hid_t plist = File.CheckHdf5(H5Dget_create_plist(variable.Dataset));
  const int filters = H5Pget_nfilters(plist);
  std::vector<H5Z_filter_t> pipeline;
  for (int i = 0; i < filters; ++i) {
    unsigned flags = 0;
    std::size_t values = 0;
    unsigned filterConfig = 0;
    pipeline.push_back(H5Pget_filter2(plist, static_cast<unsigned>(i), &flags, &values, nullptr, 0,
                                      nullptr, &filterConfig));
  }
  H5Pclose(plist);
  variable.Shuffle = pipeline.size() == 2 && pipeline[0] == H5Z_FILTER_SHUFFLE;
  if (pipeline.empty() || pipeline.back() != H5Z_FILTER_DEFLATE ||
      pipeline.size() > (variable.Shuffle ? 2U : 1U)) {
    File.CheckHdf5(-1);
  }
  // Not zeroed: every row is written before its chunk goes, and the padding after the last.
  variable.Buffer.resize(rows * variable.RowLength * variable.ElementSize);
}

void TNetCdfOutput::TWriter::Begin(const TLayoutDescription& layout, const TCruise& cruise) {
  Layout = &layout;
  Begun = true;
  Cruise = Utf8Text(std::string(cruise.Code) + "-" + std::string(cruise.Suffix));
  if (Settings.SourceBytes) {
    // A chunk larger than the records can fill is padding that is packed all the same: a source
    // of 1 KB made 25 chunks of 256 KiB and took most of its run packing them. The records
    // counted as lines of a whole data record and a CR LF, the profiles as an eighth of them:
    // shorter records or shorter profiles make more chunks, no fault.
    const std::uint64_t records = *Settings.SourceBytes / (layout.DataRecordWidth() + 2) + 1;
    const auto fitted = [](std::uint64_t count, std::size_t most) {
      return count >= most ? most
                           : std::max(MinChunk, std::bit_ceil(static_cast<std::size_t>(count)));
    };
    ObsChunk = fitted(records, MaxObsChunk);
    ProfileChunk = fitted(records / 8, MaxProfileChunk);
  }
  QuietHdf5();
  File.ReleaseRoom();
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
  ProfileIds.RowLength = cruiseLength + 1 + stationLength + 1 + 19;
  Cruises.RowLength = cruiseLength;
  Stations.RowLength = stationLength;
  const int profileIds = DefineText("profile_id", profile, ProfileIds.RowLength);
  PutText(profileIds, "cf_role", "profile_id");
  PutText(profileIds, "long_name", "profile: cruise, station and number in the source");
  PutText(profileIds, "coverage_content_type", "auxiliaryInformation");
  const int cruises = DefineText("cruise", profile, cruiseLength);
  PutText(cruises, "long_name", "cruise");
  PutText(cruises, "coverage_content_type", "auxiliaryInformation");
  const int stations = DefineText("station", profile, stationLength);
  PutText(stations, "long_name", "station");
  PutText(stations, "coverage_content_type", "auxiliaryInformation");

  const std::array<int, 1> profileDimensions{profile};
  const std::array<std::size_t, 1> profileChunks{ProfileChunk};
  const auto defineProfileDouble = [&](const char* name) {
    return Define(name, NC_DOUBLE, profileDimensions, profileChunks);
  };
  const int times = defineProfileDouble("time");
  PutText(times, "standard_name", "time");
  PutText(times, "long_name", "time of the station");
  PutText(times, "units", "seconds since 1970-01-01T00:00:00Z");
  PutText(times, "calendar", "standard");
  PutText(times, "axis", "T");
  PutText(times, "coverage_content_type", "coordinate");
  PutText(times, "comment",
          "The station record's date and time, which the source gives without a time zone, "
          "taken as UTC.");
  const int latitudes = defineProfileDouble("latitude");
  PutText(latitudes, "standard_name", "latitude");
  PutText(latitudes, "long_name", "latitude");
  PutText(latitudes, "units", "degrees_north");
  PutText(latitudes, "axis", "Y");
  PutText(latitudes, "coverage_content_type", "coordinate");
  const int longitudes = defineProfileDouble("longitude");
  PutText(longitudes, "standard_name", "longitude");
  PutText(longitudes, "long_name", "longitude");
  PutText(longitudes, "units", "degrees_east");
  PutText(longitudes, "axis", "X");
  PutText(longitudes, "coverage_content_type", "coordinate");
  const int bottomDepths = defineProfileDouble("bottom_depth");
  PutText(bottomDepths, "standard_name", "sea_floor_depth_below_sea_surface");
  PutText(bottomDepths, "long_name", "bottom depth");
  PutText(bottomDepths, "units", "m");
  PutText(bottomDepths, "coverage_content_type", "physicalMeasurement");
  File.Check(nc_def_var_fill(file, bottomDepths, NC_FILL, &DoubleFill));
  const int rowSizes = Define("row_size", NC_INT, profileDimensions, profileChunks);
  PutText(rowSizes, "long_name", "number of levels of the profile");
  PutText(rowSizes, "sample_dimension", "obs");
  PutText(rowSizes, "coverage_content_type", "auxiliaryInformation");
  // The datum of latitude and longitude, which the source does not name: WGS 84 as the
  // geospatial_bounds_crs, what a data server assumes of degrees north and east.
  int crs = -1;
  File.Check(nc_def_var(file, "crs", NC_INT, 0, nullptr, &crs));
  PutText(crs, "long_name", "coordinate reference system");
  PutText(crs, "grid_mapping_name", "latitude_longitude");
  PutText(crs, "epsg_code", "EPSG:4326");
  const double semiMajorAxis = 6378137.0;
  const double inverseFlattening = 298.257223563;
  File.Check(nc_put_att_double(file, crs, "semi_major_axis", NC_DOUBLE, 1, &semiMajorAxis));
  File.Check(nc_put_att_double(file, crs, "inverse_flattening", NC_DOUBLE, 1, &inverseFlattening));

  const std::array<int, 1> obsDimensions{obs};
  const std::array<std::size_t, 1> obsChunks{ObsChunk};
  const std::vector<TNetCdfLevelVariable> variables = NetCdfLevelVariables(layout);
  for (std::size_t i = 0; i < layout.Columns.size(); ++i) {
    const std::string& name = variables[i].Name;
    LevelNames.push_back(name);
    const bool isFloat = variables[i].IsFloat;
    const int id = Define(name.c_str(), isFloat ? NC_FLOAT : NC_DOUBLE, obsDimensions, obsChunks);
    for (const auto& [attribute, value] : variables[i].Attributes)
      PutText(id, attribute.c_str(), value);
    // The dataset's fill property too: HDF5 fills nothing of what is written as whole chunks.
    File.Check(nc_def_var_fill(file, id, NC_FILL,
                               isFloat ? static_cast<const void*>(&FloatFill) : &DoubleFill));
    Columns.push_back({{}, isFloat});
  }
  for (const TNetCdfLevelVariable& variable : variables) {
    const int id = Define(variable.FlagName.c_str(), NC_BYTE, obsDimensions, obsChunks);
    for (const auto& [attribute, value] : variable.FlagAttributes)
      PutText(id, attribute.c_str(), value);
    File.Check(nc_put_att_schar(file, id, "flag_values", NC_BYTE, NetCdfFlagValues.size(),
                                NetCdfFlagValues.data()));
  }

  const std::string layoutText =
      "TGM-3M station file " + Settings.SourceName + ", layout " + std::string(layout.Name);
  const std::string created =
      IsoTime(std::chrono::duration_cast<std::chrono::seconds>(Settings.Created.time_since_epoch())
                  .count());
  for (const auto& [name, value] : NetCdfFixedGlobalAttributes(layout))
    PutGlobal(name.c_str(), value);
  PutGlobal("title", "Stations of cruise " + Cruise + " (" + Settings.SourceName + ")");
  PutGlobal("summary",
            "Profiles of the stations of cruise " + Cruise + " from the " + layoutText +
                ": one profile per station record, one level per data record, the values as "
                "the source's fixed-column fields give them.");
  PutGlobal("source", layoutText);
  PutGlobal("history", created + " Sondrix " + std::string(SondrixVersion) + ": converted from " +
                           Settings.SourceName);
  PutGlobal("date_created", created);
  PutGlobal("date_modified", created);
  PutGlobal("date_issued", created);
  std::string id = Settings.SourceName;
  if (const std::size_t dot = id.rfind('.'); dot != std::string::npos && dot > 0) id.resize(dot);
  PutGlobal("id", id);
  File.Check(nc_enddef(file));
  const int crsValue = 0;
  File.Check(nc_put_var_int(file, crs, &crsValue));

  File.BeginData();
  OpenDataset(ProfileIds, "profile_id", ProfileChunk);
  OpenDataset(Cruises, "cruise", ProfileChunk);
  OpenDataset(Stations, "station", ProfileChunk);
  OpenDataset(Times, "time", ProfileChunk);
  OpenDataset(Latitudes, "latitude", ProfileChunk);
  OpenDataset(Longitudes, "longitude", ProfileChunk);
  OpenDataset(BottomDepths, "bottom_depth", ProfileChunk);
  OpenDataset(RowSizes, "row_size", ProfileChunk);
  for (std::size_t i = 0; i < Columns.size(); ++i)
    OpenDataset(Columns[i].Variable, LevelNames[i].c_str(), ObsChunk);
  for (const TNetCdfLevelVariable& variable : variables) {
    TVariable flags;
    OpenDataset(flags, variable.FlagName.c_str(), 0);
    Flags.push_back(flags.Dataset);
  }
  FlagChunk = ConstantChunk(ObsChunk, Settings.DeflateLevel);
  ProfileDimension = File.DimensionDataset("profile");
  ObsDimension = File.DimensionDataset("obs");
  File.HoldRoom();

  const unsigned threads =
      Settings.PackThreads.value_or(std::min(AvailableProcessors(), MaxPackThreads));
  // One processor: packing on a thread of its own would only take turns with the walk.
  std::size_t maxChunkBytes = 0;
  for (const TVariable* variable : {&ProfileIds, &Cruises, &Stations, &Times, &Latitudes,
                                    &Longitudes, &BottomDepths, &RowSizes}) {
    maxChunkBytes = std::max(maxChunkBytes, variable->Buffer.size());
  }
  for (const TLevelColumn& column : Columns)
    maxChunkBytes = std::max(maxChunkBytes, column.Variable.Buffer.size());
  // The buffers go round between the variables and the packer's chunks: each with room for any.
  for (TVariable* variable : {&ProfileIds, &Cruises, &Stations, &Times, &Latitudes, &Longitudes,
                              &BottomDepths, &RowSizes}) {
    variable->Buffer.resize(maxChunkBytes);
  }
  for (TLevelColumn& column : Columns)
    column.Variable.Buffer.resize(maxChunkBytes);
  Packer = std::make_unique<TChunkPacker>(
      threads > 1 ? threads : 0, Settings.DeflateLevel, maxChunkBytes,
      [this](const TChunkPacker::TChunk& chunk) {
        QuietHdf5();
        const std::array<hsize_t, 2> offset{chunk.Offset[0], chunk.Offset[1]};
        File.CheckHdf5(File.WithRoom([&] {
          return H5Dwrite_chunk(chunk.Dataset, H5P_DEFAULT, 0, offset.data(), chunk.PackedSize,
                                chunk.Packed.data());
        }));
      },
      Settings.Coder);
}

void TNetCdfOutput::TWriter::AppendStation(const TDecodedStation& station) {
  if (ProfilesHeld == ProfileChunk) WriteProfiles();
  const std::size_t at = ProfilesHeld++;
  ++Profiles;
  // Each text in pieces straight into its row, cut at the row's end, the rest zeros: no string
  // built for it (a station of layout 31 has a line or two of levels).
  const auto putText = [at](TVariable& variable, std::initializer_list<std::string_view> pieces) {
    char* const row = reinterpret_cast<char*>(variable.Buffer.data()) + at * variable.RowLength;
    std::size_t length = 0;
    for (const std::string_view piece : pieces) {
      const std::size_t count = std::min(piece.size(), variable.RowLength - length);
      std::copy_n(piece.data(), count, row + length);
      length += count;
    }
    std::fill_n(row + length, variable.RowLength - length, '\0');
  };
  std::array<char, 24> number{};
  const std::to_chars_result end =
      std::to_chars(number.data(), number.data() + number.size(), Profiles);
  putText(ProfileIds,
          {Cruise, "_", station.Station, "_",
           std::string_view(number.data(), static_cast<std::size_t>(end.ptr - number.data()))});
  putText(Cruises, {Cruise});
  putText(Stations, {station.Station});
  Times.Values<double>()[at] = station.Time;
  Latitudes.Values<double>()[at] = station.Latitude;
  Longitudes.Values<double>()[at] = station.Longitude;
  BottomDepths.Values<double>()[at] = station.BottomDepth;
  RowSizes.Values<std::int32_t>()[at] = 0;
  TimeExtent.Add(station.Time);
  LatitudeExtent.Add(station.Latitude);
  LongitudeExtent.Add(station.Longitude);
}

void TNetCdfOutput::TWriter::AppendLevel(const double* values) {
  if (LevelsHeld == ObsChunk) WriteLevels();
  const std::size_t count = Columns.size();
  for (std::size_t i = 0; i < count; ++i) {
    TLevelColumn& column = Columns[i];
    if (column.IsFloat) {
      column.Variable.Values<float>()[LevelsHeld] = static_cast<float>(values[i]);
    } else {
      column.Variable.Values<double>()[LevelsHeld] = values[i];
    }
  }
  ++LevelsHeld;
  DepthExtent.Add(StoredValue(values[0], Columns[0].IsFloat));
  ++RowSizes.Values<std::int32_t>()[ProfilesHeld - 1];
}

void TNetCdfOutput::TWriter::WriteOut(const TNetCdfChunk& chunk) {
  Notices.Count += chunk.Notices.Count;
  // Each column's levels in as few copies as the level chunks allow, not a station's at a time:
  // a copy of a few dozen bytes a station and column took most of the first walk thread's time
  // with four. The stations after: a profile's row size only has to be whole before its chunk
  // is written, which a following station makes happen.
  for (std::size_t from = 0; from < chunk.LevelCount;) {
    if (LevelsHeld == ObsChunk) WriteLevels();
    const std::size_t count = std::min(chunk.LevelCount - from, ObsChunk - LevelsHeld);
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      const TNetCdfChunk::TColumnValues& values = chunk.Columns[i];
      std::memcpy(Columns[i].Variable.Buffer.data() + LevelsHeld * values.ElementSize,
                  values.Bytes.data() + from * values.ElementSize, count * values.ElementSize);
    }
    LevelsHeld += count;
    from += count;
  }
  const auto addLevels = [&](std::size_t levels) {
    RowSizes.Values<std::int32_t>()[ProfilesHeld - 1] += static_cast<std::int32_t>(levels);
  };
  std::size_t level = 0;
  for (std::size_t s = 0; s < chunk.Stations.size(); ++s) {
    if (chunk.FirstLevels[s] > level) addLevels(chunk.FirstLevels[s] - level);
    level = chunk.FirstLevels[s];
    AppendStation(chunk.Stations[s]);
  }
  if (chunk.LevelCount > level) addLevels(chunk.LevelCount - level);
  if (!chunk.Depth.Empty()) {
    DepthExtent.Add(chunk.Depth.Min);
    DepthExtent.Add(chunk.Depth.Max);
  }
}

void TNetCdfOutput::TWriter::PackChunk(TVariable& variable, std::size_t rows, std::size_t chunkRows,
                                       std::uint64_t firstRow) {
  std::unique_ptr<TChunkPacker::TChunk> chunk = Packer->Take();
  const std::size_t rowBytes = variable.RowLength * variable.ElementSize;
  // The buffer goes with the chunk, and the chunk's old one comes back as the buffer.
  std::swap(chunk->Raw, variable.Buffer);
  chunk->RawSize = chunkRows * rowBytes;
  // The padding of a last chunk: the same bytes whatever the buffer held before.
  std::memset(chunk->Raw.data() + rows * rowBytes, 0, (chunkRows - rows) * rowBytes);
  chunk->ElementSize = variable.ElementSize;
  chunk->Shuffle = variable.Shuffle;
  chunk->Dataset = variable.Dataset;
  chunk->Offset[0] = firstRow;
  chunk->Offset[1] = 0;
  const std::array<hsize_t, 2> extent{firstRow + rows, variable.RowLength};
  QuietHdf5();
  File.CheckHdf5(File.WithRoom([&] { return H5Dset_extent(variable.Dataset, extent.data()); }));
  Packer->Put(std::move(chunk));
}

namespace {

// The blanks, which the values hold as NaN, as the fill value, in one pass the compiler
// vectorises.
template <typename T>
void FillBlanks(T* values, std::size_t count, T fill) {
  for (std::size_t i = 0; i < count; ++i)
    values[i] = std::isnan(values[i]) ? fill : values[i];
}

}  // namespace

void TNetCdfOutput::TWriter::WriteProfiles() {
  if (ProfilesHeld == 0) return;
  FillBlanks(BottomDepths.Values<double>(), ProfilesHeld, DoubleFill);
  for (TVariable* variable : {&ProfileIds, &Cruises, &Stations, &Times, &Latitudes, &Longitudes,
                              &BottomDepths, &RowSizes}) {
    PackChunk(*variable, ProfilesHeld, ProfileChunk, ProfilesWritten);
  }
  ProfilesWritten += ProfilesHeld;
  ProfilesHeld = 0;
}

void TNetCdfOutput::TWriter::WriteLevels() {
  if (LevelsHeld == 0) return;
  for (TLevelColumn& column : Columns) {
    if (column.IsFloat) {
      FillBlanks(column.Variable.Values<float>(), LevelsHeld, FloatFill);
    } else {
      FillBlanks(column.Variable.Values<double>(), LevelsHeld, DoubleFill);
    }
    PackChunk(column.Variable, LevelsHeld, ObsChunk, LevelsWritten);
  }
  // Packed once: the same bytes, zeros and their padding, at every offset. On this thread, as
  // the packer's writes.
  const std::array<hsize_t, 1> extent{LevelsWritten + LevelsHeld};
  const std::array<hsize_t, 1> offset{LevelsWritten};
  for (const hid_t flags : Flags) {
    File.CheckHdf5(File.WithRoom([&] {
      const herr_t status = H5Dset_extent(flags, extent.data());
      return status < 0 ? status
                        : H5Dwrite_chunk(flags, H5P_DEFAULT, 0, offset.data(), FlagChunk.size(),
                                         FlagChunk.data());
    }));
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
  QuietHdf5();
  File.ReleaseRoom();
  WriteProfiles();
  WriteLevels();
  Packer->Flush();
  Packer.reset();
  // libnetcdf's own datasets of the two dimensions, as long as the variables along them; the
  // profiles' fixed, but for none, which only an unlimited dimension can have.
  if (ObsDimension >= 0) {
    const hsize_t extent = LevelsWritten;
    File.CheckHdf5(H5Dset_extent(ObsDimension, &extent));
  }
  if (ProfileDimension >= 0 && ProfilesWritten > 0) {
    std::vector<hid_t> variables;
    for (const TVariable* variable : {&ProfileIds, &Cruises, &Stations, &Times, &Latitudes,
                                      &Longitudes, &BottomDepths, &RowSizes}) {
      variables.push_back(variable->Dataset);
    }
    File.FixDimension(ProfileDimension, "profile", ProfilesWritten, variables);
  } else if (ProfileDimension >= 0) {
    const hsize_t extent = 0;
    File.CheckHdf5(H5Dset_extent(ProfileDimension, &extent));
  }
  File.EndData();
  if (!LatitudeExtent.Empty()) {
    PutGlobal("geospatial_lat_min", LatitudeExtent.Min);
    PutGlobal("geospatial_lat_max", LatitudeExtent.Max);
    PutGlobal("geospatial_lon_min", LongitudeExtent.Min);
    PutGlobal("geospatial_lon_max", LongitudeExtent.Max);
    const TNetCdfExtents extents{LatitudeExtent.Min,
                                 LatitudeExtent.Max,
                                 LongitudeExtent.Min,
                                 LongitudeExtent.Max,
                                 static_cast<std::int64_t>(TimeExtent.Min),
                                 static_cast<std::int64_t>(TimeExtent.Max)};
    for (const auto& [name, value] : NetCdfExtentAttributes(extents))
      PutGlobal(name.c_str(), value);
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

namespace {

// The one lock of the libraries' own process-wide state.
std::mutex& NetCdfLibraries() {
  static std::mutex libraries;
  return libraries;
}

}  // namespace

void TNetCdfOutput::Open(const std::string& targetPath) {
  if (!LibraryHold.owns_lock()) LibraryHold = std::unique_lock(NetCdfLibraries());
  Writer->Open(targetPath);
}

void TNetCdfOutput::Begin(const TStationLayout& layout, const TCruise& cruise) {
  Writer->Begin(layout.Description(), cruise);
}

TRecordSink& TNetCdfOutput::Records() {
  return *Writer;
}

std::unique_ptr<TChunkSink> TNetCdfOutput::NewChunkSink(std::size_t sourceBytes) {
  return Writer->NewChunkSink(sourceBytes);
}

void TNetCdfOutput::WriteOut(const TChunkSink* chunk) {
  if (chunk != nullptr) Writer->WriteOut(static_cast<const TNetCdfChunk&>(*chunk));
}

void TNetCdfOutput::Close(bool sync) {
  Writer->Close(sync);
  if (LibraryHold.owns_lock()) LibraryHold.unlock();
}

std::int64_t TNetCdfOutput::FieldNotices() const {
  return Writer ? Writer->FieldNotices() : 0;
}

unsigned TNetCdfOutput::BusyThreads() const {
  return Writer ? Writer->PackThreads() : 0;
}

void TNetCdfOutput::SetWritesAtOnce(bool atOnce) {
  if (atOnce) Writer->PackOnCallers();
}

bool TNetCdfOutput::HelpOnce() {
  return Writer->HelpOnce();
}

void TNetCdfOutput::Discard() {
  Writer->Discard();
  if (LibraryHold.owns_lock()) LibraryHold.unlock();
}

}  // namespace sondrix

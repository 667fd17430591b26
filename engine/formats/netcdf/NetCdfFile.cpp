#include "formats/netcdf/NetCdfFile.h"

#include <hdf5_hl.h>

#include <algorithm>
#include <array>

namespace sondrix {

namespace {

// The most that HDF5 caches of the file's own structures (the chunk indexes' nodes, which take
// several times their size in memory) while the data goes in: with the default, up to 32 MiB,
// the peak grew with the source (layout 511, 1 MiB 26.6, 1 GiB 34.2 MiB; with 256 KiB 30.1).
// The writes touch the indexes' last nodes only.
constexpr std::size_t MetadataCacheBytes = std::size_t{256} << 10;

}  // namespace

TNetCdfFile::~TNetCdfFile() {
  try {
    Remove();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the run already ends with another failure
  }
}

void TNetCdfFile::Create(TFileSystem& files, const std::string& path) {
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
  Files = &files;
  Target = files.OpenTargetByName(path);
  Path = path;
  Check(WithRoom([&] { return nc_create(Name().c_str(), NC_NETCDF4 | NC_CLOBBER, &Id); }));
}

int TNetCdfFile::Define(const char* name, nc_type type, std::span<const int> dimensions,
                        std::span<const std::size_t> chunks, int deflateLevel) {
  int id = -1;
  Check(nc_def_var(Id, name, type, static_cast<int>(dimensions.size()), dimensions.data(), &id));
  Check(nc_def_var_chunking(Id, id, NC_CHUNKED, chunks.data()));
  Check(nc_def_var_deflate(Id, id, 1, 1, deflateLevel));
  return id;
}

void TNetCdfFile::BeginData() {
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

hid_t TNetCdfFile::Dataset(const char* name) {
  QuietHdf5();
  const hid_t dataset = CheckHdf5(H5Dopen2(Hdf5, name, H5P_DEFAULT));
  Datasets.push_back(dataset);
  return dataset;
}

void TNetCdfFile::FixDimension(hid_t& dimension, const char* name, hsize_t length,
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

  dimension = CreateScale(name, length);
  CheckHdf5(H5DSset_scale(dimension, scaleName.data()));
  const hid_t scalar = CheckHdf5(H5Screate(H5S_SCALAR));
  const hid_t attribute =
      H5Acreate2(dimension, "_Netcdf4Dimid", H5T_NATIVE_INT, scalar, H5P_DEFAULT, H5P_DEFAULT);
  const herr_t status = attribute < 0 ? -1 : H5Awrite(attribute, H5T_NATIVE_INT, &id);
  if (attribute >= 0) H5Aclose(attribute);
  H5Sclose(scalar);
  CheckHdf5(status);
  for (const hid_t variable : variables)
    CheckHdf5(H5DSattach_scale(variable, dimension, 0));
}

hid_t TNetCdfFile::CreateScale(const char* name, hsize_t length) {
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
  hid_t scale = -1;
  if (status >= 0) {
    scale = H5Dcreate2(Hdf5, name, H5T_IEEE_F32BE, space, H5P_DEFAULT, create, H5P_DEFAULT);
  }
  if (create >= 0) H5Pclose(create);
  H5Sclose(space);
  CheckHdf5(std::min<hid_t>(status, scale));
  Datasets.push_back(scale);
  return scale;
}

void TNetCdfFile::EndData() {
  QuietHdf5();
  CloseHdf5();
  Check(nc_open(Name().c_str(), NC_WRITE, &Id));
}

void TNetCdfFile::Close(bool sync) {
  QuietHdf5();
  Room.Release();
  CloseRoom.Release();
  const int id = std::exchange(Id, -1);
  if (id >= 0) Check(nc_close(id));
  // Closes the file, whatever happens.
  Files->CommitTarget(std::exchange(Target, TOpenTarget{}), sync);
  Path.clear();
}

void TNetCdfFile::Remove() {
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
  if (Target.Fd >= 0) Files->DropTarget(std::exchange(Target, TOpenTarget{}));
  Path.clear();
}

void TNetCdfFile::CloseHdf5() {
  herr_t status = 0;
  for (const hid_t dataset : Datasets)
    status = std::min(status, H5Dclose(dataset));
  Datasets.clear();
  status = std::min(status, H5Fclose(std::exchange(Hdf5, -1)));
  CheckHdf5(status);
}

}  // namespace sondrix

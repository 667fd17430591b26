#pragma once

#include <hdf5.h>
#include <netcdf.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/NoCopy.h"
#include "formats/netcdf/NetCdfLibraries.h"
#include "port/FileSystem.h"
#include "port/MemoryReserve.h"

namespace sondrix {

// The target: its creation, closing and removal in one place. The file system claims the path
// first, as it does for the sheet: a path that names the run's own source fails with the sharing
// violation before libnetcdf empties it, and the claim's descriptor tells the removal that the
// path still names this file. The temporary file's name, its rename into place, the sync and the
// removal all go through the file system; only the library's own opening of the named file,
// and its writes, do not: libnetcdf and HDF5 open the path themselves.
//
// libnetcdf defines the file and writes its attributes; the data goes in through HDF5 beneath it,
// in between, as whole chunks already shuffled and deflated (TChunkPacker): libnetcdf would pass
// every chunk through HDF5's filters on the writing thread, which took most of a run.
class TNetCdfFile : private TNoCopy {
 public:
  ~TNetCdfFile();

  // Written beside the target under a hidden name and renamed over it on Close, as the sheet is;
  // the library opens files by name and resolves the name first, so an unnamed temporary file
  // will not do (TFileSystem::OpenTargetByName).
  void Create(TFileSystem& files, const std::string& path);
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

  // A variable of the definitions, chunked and deflated at `deflateLevel` after the shuffle.
  int Define(const char* name, nc_type type, std::span<const int> dimensions,
             std::span<const std::size_t> chunks, int deflateLevel);
  void PutText(int variable, const char* name, std::string_view value) {
    Check(nc_put_att_text(Id, variable, name, value.size(), value.data()));
  }
  void PutDouble(int variable, const char* name, double value) {
    Check(nc_put_att_double(Id, variable, name, NC_DOUBLE, 1, &value));
  }

  // From the definitions to the data: libnetcdf lets the file go, HDF5 takes it.
  void BeginData();
  // A variable's dataset, closed with the file.
  hid_t Dataset(const char* name);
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
                    std::span<const hid_t> variables);
  // From the data back to libnetcdf, for the attributes that the data decides.
  void EndData();

  void Close(bool sync);
  // Every handle of the libraries on the file closed, failed or not: a file they still held would
  // keep its space after its removal, until the process ends.
  void Remove();

 private:
  const std::string& Name() const { return Target.InPlace ? Target.Path : Target.TemporaryPath; }
  void CloseHdf5();
  // The dataset of a dimension's scale, `length` long, holding no values.
  hid_t CreateScale(const char* name, hsize_t length);

  TFileSystem* Files = nullptr;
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

}  // namespace sondrix

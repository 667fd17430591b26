#include "formats/netcdf/NetCdfBuffers.h"

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "formats/netcdf/NetCdfFile.h"
#include "run/WorkerThread.h"

namespace sondrix {

namespace {

// Threads of the packer at most: with all 15 processors of the machine measured, four packed
// what six walk threads decode (see NETCDF.md); each more holds buffers for nothing.
constexpr unsigned MaxPackThreads = 4;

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

// The blanks, which the values hold as NaN, as the fill value, in one pass the compiler
// vectorises.
template <typename T>
void FillBlanks(T* values, std::size_t count, T fill) {
  for (std::size_t i = 0; i < count; ++i)
    values[i] = std::isnan(values[i]) ? fill : values[i];
}

}  // namespace

TNetCdfBuffers::TNetCdfBuffers(TNetCdfFile& file, std::string cruise,
                               std::span<const TNetCdfLevelVariable> levels,
                               const TNetCdfTextLengths& texts, const TNetCdfChunkRows& rows,
                               const TNetCdfPacking& packing)
    : File(file), Cruise(std::move(cruise)), Rows(rows) {
  ProfileIds.RowLength = texts.ProfileId;
  Cruises.RowLength = texts.Cruise;
  Stations.RowLength = texts.Station;
  OpenDatasets(levels);
  FlagChunk = ConstantChunk(Rows.Obs, packing.DeflateLevel);
  ProfileDimension = File.DimensionDataset("profile");
  ObsDimension = File.DimensionDataset("obs");
  StartPacker(packing);
}

// The dataset that libnetcdf made of a variable, and what its chunks are: the filters it has are
// the ones the packer applies, so a file whose pipeline differs is refused rather than misread.
void TNetCdfBuffers::OpenDataset(TVariable& variable, const char* name, std::size_t rows) {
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

void TNetCdfBuffers::AppendStation(const TDecodedStation& station) {
  if (ProfilesHeld == Rows.Profile) WriteProfiles();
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
  TimeValues.Values<double>()[at] = station.Time;
  LatitudeValues.Values<double>()[at] = station.Latitude;
  LongitudeValues.Values<double>()[at] = station.Longitude;
  BottomDepths.Values<double>()[at] = station.BottomDepth;
  RowSizes.Values<std::int32_t>()[at] = 0;
  TimeExtent.Add(station.Time);
  LatitudeExtent.Add(station.Latitude);
  LongitudeExtent.Add(station.Longitude);
}

void TNetCdfBuffers::WriteOut(const TNetCdfChunk& chunk) {
  // Each column's levels in as few copies as the level chunks allow, not a station's at a time:
  // a copy of a few dozen bytes a station and column took most of the first walk thread's time
  // with four. The stations after: a profile's row size only has to be whole before its chunk
  // is written, which a following station makes happen.
  for (std::size_t from = 0; from < chunk.LevelCount;) {
    if (LevelsHeld == Rows.Obs) WriteLevels();
    const std::size_t count = std::min(chunk.LevelCount - from, Rows.Obs - LevelsHeld);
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

void TNetCdfBuffers::PackChunk(TVariable& variable, std::size_t rows, std::size_t chunkRows,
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

void TNetCdfBuffers::WriteProfiles() {
  if (ProfilesHeld == 0) return;
  FillBlanks(BottomDepths.Values<double>(), ProfilesHeld, NetCdfDoubleFill);
  for (TVariable* variable : ProfileVariables())
    PackChunk(*variable, ProfilesHeld, Rows.Profile, ProfilesWritten);
  ProfilesWritten += ProfilesHeld;
  ProfilesHeld = 0;
}

void TNetCdfBuffers::WriteLevels() {
  if (LevelsHeld == 0) return;
  for (TLevelColumn& column : Columns) {
    if (column.IsFloat) {
      FillBlanks(column.Variable.Values<float>(), LevelsHeld, NetCdfFloatFill);
    } else {
      FillBlanks(column.Variable.Values<double>(), LevelsHeld, NetCdfDoubleFill);
    }
    PackChunk(column.Variable, LevelsHeld, Rows.Obs, LevelsWritten);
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

void TNetCdfBuffers::OpenDatasets(std::span<const TNetCdfLevelVariable> levels) {
  const std::array<const char*, 8> names{"profile_id", "cruise",    "station",      "time",
                                         "latitude",   "longitude", "bottom_depth", "row_size"};
  const std::array<TVariable*, 8> profiles = ProfileVariables();
  for (std::size_t i = 0; i < profiles.size(); ++i)
    OpenDataset(*profiles[i], names[i], Rows.Profile);
  for (const TNetCdfLevelVariable& level : levels) {
    Columns.push_back({{}, level.IsFloat});
    OpenDataset(Columns.back().Variable, level.Name.c_str(), Rows.Obs);
  }
  for (const TNetCdfLevelVariable& level : levels) {
    TVariable flags;
    OpenDataset(flags, level.FlagName.c_str(), 0);
    Flags.push_back(flags.Dataset);
  }
}

void TNetCdfBuffers::StartPacker(const TNetCdfPacking& packing) {
  const unsigned threads =
      packing.Threads.value_or(std::min(AvailableProcessors(), MaxPackThreads));
  // One processor: packing on a thread of its own would only take turns with the walk.
  std::size_t maxChunkBytes = 0;
  for (const TVariable* variable : ProfileVariables())
    maxChunkBytes = std::max(maxChunkBytes, variable->Buffer.size());
  for (const TLevelColumn& column : Columns)
    maxChunkBytes = std::max(maxChunkBytes, column.Variable.Buffer.size());
  // The buffers go round between the variables and the packer's chunks: each with room for any.
  for (TVariable* variable : ProfileVariables())
    variable->Buffer.resize(maxChunkBytes);
  for (TLevelColumn& column : Columns)
    column.Variable.Buffer.resize(maxChunkBytes);
  Packer = std::make_unique<TChunkPacker>(
      threads > 1 ? threads : 0, packing.DeflateLevel, maxChunkBytes,
      [this](const TChunkPacker::TChunk& chunk) {
        QuietHdf5();
        const std::array<hsize_t, 2> offset{chunk.Offset[0], chunk.Offset[1]};
        File.CheckHdf5(File.WithRoom([&] {
          return H5Dwrite_chunk(chunk.Dataset, H5P_DEFAULT, 0, offset.data(), chunk.PackedSize,
                                chunk.Packed.data());
        }));
      },
      packing.Coder, packing.Paths);
}

void TNetCdfBuffers::Finish() {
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
    for (const TVariable* variable : ProfileVariables())
      variables.push_back(variable->Dataset);
    File.FixDimension(ProfileDimension, "profile", ProfilesWritten, variables);
  } else if (ProfileDimension >= 0) {
    const hsize_t extent = 0;
    File.CheckHdf5(H5Dset_extent(ProfileDimension, &extent));
  }
}

}  // namespace sondrix

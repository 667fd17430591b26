#pragma once

#include <hdf5.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "core/CodePaths.h"
#include "formats/netcdf/ChunkCoder.h"
#include "formats/netcdf/ChunkPacker.h"
#include "formats/netcdf/NetCdfChunk.h"
#include "formats/netcdf/NetCdfDefinition.h"

namespace sondrix {

class TNetCdfFile;

// How the buffers pack their chunks.
struct TNetCdfPacking {
  int DeflateLevel = 0;
  std::optional<unsigned> Threads;  // by default the processors the run may use, at most four
  TChunkCoder Coder = DefaultChunkCoder;
  TCodePaths Paths = TCodePaths::Vector;
};

// The values of every variable, held until a chunk of them is full, then packed and written to
// the file's datasets as whole chunks. From the file's data on (TNetCdfFile::BeginData) to its
// Finish.
class TNetCdfBuffers {
 public:
  TNetCdfBuffers(TNetCdfFile& file, std::string cruise,
                 std::span<const TNetCdfLevelVariable> levels, const TNetCdfTextLengths& texts,
                 const TNetCdfChunkRows& rows, const TNetCdfPacking& packing);

  void AppendStation(const TDecodedStation& station);
  // The values of a level of the last station, one a column.
  void AppendLevel(const double* values) {
    if (LevelsHeld == Rows.Obs) WriteLevels();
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
  // The stations and levels of a chunk that another thread decoded, after those before.
  void WriteOut(const TNetCdfChunk& chunk);
  // Every value written and the packer gone; the dimensions' own datasets as long as their
  // variables.
  void Finish();

  unsigned PackThreads() const { return Packer ? Packer->PoolThreads() : 0; }
  void PackOnCallers() {
    if (Packer) Packer->PackOnCallers();
  }
  bool HelpOnce() { return Packer && Packer->HelpOnce(); }

  const TValueExtent& Latitudes() const { return LatitudeExtent; }
  const TValueExtent& Longitudes() const { return LongitudeExtent; }
  const TValueExtent& Depths() const { return DepthExtent; }
  const TValueExtent& Times() const { return TimeExtent; }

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

  // The variables of the profiles, in the file's order.
  std::array<TVariable*, 8> ProfileVariables() {
    return {&ProfileIds,     &Cruises,         &Stations,     &TimeValues,
            &LatitudeValues, &LongitudeValues, &BottomDepths, &RowSizes};
  }
  void OpenDataset(TVariable& variable, const char* name, std::size_t rows);
  void OpenDatasets(std::span<const TNetCdfLevelVariable> levels);
  void StartPacker(const TNetCdfPacking& packing);
  // The held rows of a variable as its next chunk, `rows` of a chunk's `chunkRows`; the rest of
  // the chunk is padding, which no reader sees.
  void PackChunk(TVariable& variable, std::size_t rows, std::size_t chunkRows,
                 std::uint64_t firstRow);
  void WriteProfiles();
  void WriteLevels();

  TNetCdfFile& File;
  const std::string Cruise;
  // Values of a chunk of each dimension: fewer for a source that cannot fill one.
  const TNetCdfChunkRows Rows;

  TVariable ProfileIds, Cruises, Stations;
  TVariable TimeValues, LatitudeValues, LongitudeValues, BottomDepths, RowSizes;
  std::size_t ProfilesHeld = 0;
  std::uint64_t ProfilesWritten = 0;
  std::int64_t Profiles = 0;

  std::vector<TLevelColumn> Columns;
  // The flags' datasets, and the one chunk that each of their chunks is.
  std::vector<hid_t> Flags;
  TByteBuffer FlagChunk;
  std::size_t LevelsHeld = 0;
  std::uint64_t LevelsWritten = 0;
  hid_t ProfileDimension = -1;
  hid_t ObsDimension = -1;

  TValueExtent LatitudeExtent, LongitudeExtent, DepthExtent, TimeExtent;
  // Last: it goes first, with its threads, before the buffers its chunks came from.
  std::unique_ptr<TChunkPacker> Packer;
};

}  // namespace sondrix

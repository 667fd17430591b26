#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/OutputFormat.h"
#include "formats/netcdf/ChunkCoder.h"
#include "formats/netcdf/NetCdfLines.h"
#include "formats/netcdf/NetCdfSchema.h"
#include "formats/netcdf/NetCdfValueError.h"
#include "formats/netcdf/NetCdfValues.h"

namespace sondrix {

class TFileSystem;

// Global attributes as NAME=VALUE pairs, in the order given.
using TGlobalAttributes = std::vector<std::pair<std::string, std::string>>;

struct TNetCdfSettings {
  // Deflate level of every variable, after the shuffle filter; see NETCDF.md for the measurement.
  static constexpr int DefaultDeflateLevel = 1;

  std::string SourceName;        // the source's file name, for `source`, `history`, `title`
  TGlobalAttributes Attributes;  // added to the output's own, or replacing them by name
  std::chrono::system_clock::time_point Created = std::chrono::system_clock::now();
  int DeflateLevel = DefaultDeflateLevel;
  // Threads that shuffle and deflate the chunks: by default the processors the run may use, none
  // with one (the walk's thread then packs them).
  std::optional<unsigned> PackThreads;
  // The layout's shortcut to the values of its data records, if it has one.
  TNetCdfLevelLine LevelLine = nullptr;
  // The source's size, where known: chunks no larger than its records can fill.
  std::optional<std::uint64_t> SourceBytes;
  // Fields with a note (TFieldNote) stop the run as fields that are no number do.
  bool StrictFields = false;
  // What deflates the chunks of numbers.
  TChunkCoder Coder = DefaultChunkCoder;
  // The twins that shuffle and count the chunks' bytes (LevelLine comes with its own).
  TCodePaths Paths = TCodePaths::Vector;
};

// A NetCDF-4 file of CF-1.11 profiles in a contiguous ragged array: one profile per station, in
// source order, its levels the station's data records. Values are the numbers the fields stand
// for (ReadFieldNumber), blanks the fill value. A second thread of the walk decodes the numbers of
// its chunks into a chunk sink of its own.
class TNetCdfOutput final : public TOutputFormat, public TOutputSchedule {
 public:
  // The target's path is claimed and removed through `files`; libnetcdf writes it.
  TNetCdfOutput(TFileSystem& files, TNetCdfSettings settings);
  ~TNetCdfOutput() override;

  void Open(const std::string& targetPath) override;
  void Begin(const TStationLayout& layout, const TCruise& cruise) override;
  TRecordSink& Records() override;
  std::unique_ptr<TChunkSink> NewChunkSink(std::size_t sourceBytes) override;
  void WriteOut(const TChunkSink* chunk) override;
  void Close(bool sync) override;
  void Discard() override;
  unsigned BusyThreads() const override;
  std::int64_t FieldNotices() const override;
  TOutputSchedule* Schedule() override { return this; }
  // The walk's threads keep the processors busy: they compress the chunks in their waits
  // (HelpOnce), and the packer starts no threads of its own.
  void SetWritesAtOnce(bool atOnce) override;
  bool HelpOnce() override;
  // Larger than the sheet's: each chunk a thread walks costs the first thread a copy of its
  // columns and a hand-over, and its levels go on into buffers of 256 KiB a column anyway.
  std::size_t WalkChunkSize() const override { return std::size_t{512} << 10; }

 private:
  class TWriter;
  // libnetcdf and HDF5 keep state of their own for the whole process and are not safe from two
  // threads at once: a file is written under this hold from Open to its Close or Discard, so
  // files converted side by side go through the libraries one after the other. Released after
  // the writer is gone, whose destruction still closes the file.
  std::unique_lock<std::mutex> LibraryHold;
  std::unique_ptr<TWriter> Writer;
};

}  // namespace sondrix

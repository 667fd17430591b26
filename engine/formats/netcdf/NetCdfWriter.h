#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "formats/netcdf/NetCdfBuffers.h"
#include "formats/netcdf/NetCdfFile.h"
#include "formats/netcdf/NetCdfOutput.h"

namespace sondrix {

// The file and its buffers; the walk's sink for its first thread.
class TNetCdfOutput::TWriter final : public TRecordSink {
 public:
  TWriter(TFileSystem& files, TNetCdfSettings settings)
      : Files(files), Settings(std::move(settings)) {
    Notices.Refuse = Settings.StrictFields;
  }

  void Open(const std::string& targetPath) { File.Create(Files, targetPath); }
  void Begin(const TLayoutDescription& layout, const TCruise& cruise);
  void PutStation(const TStationRecord& station) override {
    Buffers->AppendStation(DecodeStation(*Layout, station, Notices));
  }
  // The levels that follow go on with the last profile: it is no new one.
  void ResumeStation(const TStationRecord& /*station*/) override {}
  void PutLevel(const TLevelRecord& level) override;
  std::int64_t PutDataRecords(TSourceText& source, std::int64_t count) override;
  std::unique_ptr<TChunkSink> NewChunkSink(std::size_t sourceBytes) {
    if (Layout == nullptr) return nullptr;
    return std::make_unique<TNetCdfChunk>(*Layout, Settings.LevelLine, sourceBytes,
                                          Settings.StrictFields);
  }
  void WriteOut(const TNetCdfChunk& chunk) {
    Notices.Count += chunk.Notices.Count;
    Buffers->WriteOut(chunk);
  }
  std::int64_t FieldNotices() const { return Notices.Count; }
  unsigned PackThreads() const { return Buffers ? Buffers->PackThreads() : 0; }
  void PackOnCallers() {
    if (Buffers) Buffers->PackOnCallers();
  }
  bool HelpOnce() { return Buffers && Buffers->HelpOnce(); }
  void Close(bool sync);
  void Discard() {
    Buffers.reset();
    File.Remove();
  }

 private:
  // The attributes that the data decides, and the user's.
  void PutDataAttributes();

  TFileSystem& Files;
  TNetCdfSettings Settings;
  TNetCdfFile File;
  const TLayoutDescription* Layout = nullptr;
  // Of the first thread's records and the chunks written out.
  TFieldNotices Notices;
  bool Begun = false;
  // Last: it goes first, with its packer's threads, before the file its chunks were for.
  std::unique_ptr<TNetCdfBuffers> Buffers;
};

}  // namespace sondrix

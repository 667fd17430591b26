#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/OutputFormat.h"
#include "run/WrittenSummary.h"

namespace sondrix {

// Any output, with a summary of what went out through it. Stations count once, where they are
// put, never again where a chunk's station is resumed; a chunk's records count only once the
// chunk is written out, so a chunk converted ahead and given up leaves no trace. The cost is a
// station's fields, and for levels a count.
class TSummarizingOutput final : public TOutputFormat, public TOutputSchedule {
 public:
  explicit TSummarizingOutput(std::unique_ptr<TOutputFormat> output);
  ~TSummarizingOutput() override;

  TWrittenSummary Summary() const {
    TWrittenSummary summary = Written;
    summary.FieldNotices = Output->FieldNotices();
    return summary;
  }

  void Open(const std::string& targetPath) override { Output->Open(targetPath); }
  void Begin(const TStationLayout& layout, const TCruise& cruise) override {
    Output->Begin(layout, cruise);
  }
  TRecordSink& Records() override;
  void Close(bool sync) override { Output->Close(sync); }
  void Discard() override { Output->Discard(); }
  std::int64_t FieldNotices() const override { return Output->FieldNotices(); }
  TOutputSchedule* Schedule() override { return Inner != nullptr ? this : nullptr; }

  // Passed on to the output's own schedule; without one they do nothing and give no chunks, so
  // that a run may ask them of any output.
  std::unique_ptr<TChunkSink> NewChunkSink(std::size_t sourceBytes) override;
  void WriteOut(const TChunkSink* chunk) override;
  void Settle() override {
    if (Inner != nullptr) Inner->Settle();
  }
  void SetWritesAtOnce(bool atOnce) override {
    if (Inner != nullptr) Inner->SetWritesAtOnce(atOnce);
  }
  bool WritesAside() const override { return Inner != nullptr && Inner->WritesAside(); }
  unsigned BusyThreads() const override { return Inner != nullptr ? Inner->BusyThreads() : 0; }
  bool HelpOnce() override { return Inner != nullptr && Inner->HelpOnce(); }
  std::size_t WalkChunkSize() const override {
    return Inner != nullptr ? Inner->WalkChunkSize() : 0;
  }
  void ShareThreads(TRunThreads& threads) override {
    if (Inner != nullptr) Inner->ShareThreads(threads);
  }

 private:
  class TCountingSink;
  class TCountingChunk;

  std::unique_ptr<TOutputFormat> Output;
  TOutputSchedule* const Inner;  // Output's schedule, if it has one
  TWrittenSummary Written;
  std::unique_ptr<TCountingSink> FirstThread;
};

}  // namespace sondrix

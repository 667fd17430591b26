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
class TSummarizingOutput final : public TOutputFormat {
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
  std::unique_ptr<TChunkSink> NewChunkSink(std::size_t sourceBytes) override;
  void WriteOut(const TChunkSink* chunk) override;
  void Settle() override { Output->Settle(); }
  void SetWritesAtOnce(bool atOnce) override { Output->SetWritesAtOnce(atOnce); }
  bool WritesAside() const override { return Output->WritesAside(); }
  unsigned BusyThreads() const override { return Output->BusyThreads(); }
  bool HelpOnce() override { return Output->HelpOnce(); }
  std::size_t WalkChunkSize() const override { return Output->WalkChunkSize(); }
  void ShareThreads(TRunThreads& threads) override { Output->ShareThreads(threads); }
  void Close(bool sync) override { Output->Close(sync); }
  void Discard() override { Output->Discard(); }
  std::int64_t FieldNotices() const override { return Output->FieldNotices(); }

 private:
  class TCountingSink;
  class TCountingChunk;

  std::unique_ptr<TOutputFormat> Output;
  TWrittenSummary Written;
  std::unique_ptr<TCountingSink> FirstThread;
};

}  // namespace sondrix

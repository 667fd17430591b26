#include "run/SummarizingOutput.h"

#include <utility>

namespace sondrix {

// The walk's first thread: what it puts goes out in order.
class TSummarizingOutput::TCountingSink final : public TRecordSink {
 public:
  TCountingSink(TRecordSink& sink, TWrittenSummary& summary) : Sink(sink), Summary(summary) {}

  void PutStation(const TStationRecord& station) override {
    Summary.AddStation(station);
    Sink.PutStation(station);
  }
  void ResumeStation(const TStationRecord& station) override { Sink.ResumeStation(station); }
  bool HasRoomForLevel() const override { return Sink.HasRoomForLevel(); }
  void PutLevel(const TLevelRecord& level) override {
    Sink.PutLevel(level);
    ++Summary.Rows;
  }
  std::int64_t PutDataRecords(TSourceText& source, std::int64_t count) override {
    const std::int64_t put = Sink.PutDataRecords(source, count);
    Summary.Rows += put;
    return put;
  }

 private:
  TRecordSink& Sink;
  TWrittenSummary& Summary;
};

// A chunk of another thread: its own summary, added to the run's when the chunk goes out.
class TSummarizingOutput::TCountingChunk final : public TChunkSink {
 public:
  explicit TCountingChunk(std::unique_ptr<TChunkSink> chunk)
      : Chunk(std::move(chunk)), Counting(*Chunk, Part) {}

  void PutStation(const TStationRecord& station) override { Counting.PutStation(station); }
  void ResumeStation(const TStationRecord& station) override { Counting.ResumeStation(station); }
  bool HasRoomForLevel() const override { return Counting.HasRoomForLevel(); }
  void PutLevel(const TLevelRecord& level) override { Counting.PutLevel(level); }
  std::int64_t PutDataRecords(TSourceText& source, std::int64_t count) override {
    return Counting.PutDataRecords(source, count);
  }
  void Clear() override {
    Chunk->Clear();
    Part = {};
  }
  std::int64_t Levels() const override { return Chunk->Levels(); }

  const TChunkSink& Inner() const { return *Chunk; }
  const TWrittenSummary& Summary() const { return Part; }

 private:
  std::unique_ptr<TChunkSink> Chunk;
  TWrittenSummary Part;
  TCountingSink Counting;
};

TSummarizingOutput::TSummarizingOutput(std::unique_ptr<TOutputFormat> output)
    : Output(std::move(output)), Inner(Output->Schedule()) {}

TSummarizingOutput::~TSummarizingOutput() = default;

TRecordSink& TSummarizingOutput::Records() {
  if (!FirstThread) FirstThread = std::make_unique<TCountingSink>(Output->Records(), Written);
  return *FirstThread;
}

std::unique_ptr<TChunkSink> TSummarizingOutput::NewChunkSink(std::size_t sourceBytes) {
  if (Inner == nullptr) return nullptr;
  std::unique_ptr<TChunkSink> chunk = Inner->NewChunkSink(sourceBytes);
  if (!chunk) return nullptr;
  return std::make_unique<TCountingChunk>(std::move(chunk));
}

void TSummarizingOutput::WriteOut(const TChunkSink* chunk) {
  if (Inner == nullptr) return;
  // Every chunk the walk holds came from NewChunkSink above.
  const auto* counting = static_cast<const TCountingChunk*>(chunk);
  Inner->WriteOut(counting != nullptr ? &counting->Inner() : nullptr);
  if (counting != nullptr) Written.Add(counting->Summary());
}

}  // namespace sondrix

#include "run/ChunkWalker.h"

#include <limits>
#include <string_view>
#include <utility>

#include "formats/OutputFormat.h"
#include "layouts/StationLayout.h"
#include "sondrix/ConversionHost.h"
#include "source/SourceText.h"

namespace sondrix {

TChunkWalker::TChunkWalker(const TStationLayout& layout, std::string decimalSeparator)
    : StationLayout(layout), DecimalSeparator(std::move(decimalSeparator)) {}

TChunkEnd TChunkWalker::Walk(TSourceText& source, std::uint64_t chunkEnd, std::int64_t remaining,
                             TThreadRecords& records, TRecordSink& sink, TConversionHost* host,
                             const std::atomic<bool>& stop) const {
  using TKind = TChunkEnd::TKind;
  // Relaxed: the flag carries no data, and a record more or less before the stop is harmless.
  const auto stopped = [&stop] { return stop.load(std::memory_order_relaxed); };
  for (;;) {
    if (remaining <= 0) {
      if (source.AtEnd()) return {TKind::SourceEnd};
      if (stopped()) return {TKind::Stopped};
      const std::uint64_t offset = source.Offset();
      const std::string_view line = source.ReadLineStart(StationLayoutColumns);
      if (offset >= chunkEnd && StationLayout.IsStationRecord(line)) {
        // Where the next chunk starts: it is read again there.
        source.MoveTo(offset);
        source.SetLineNumber(source.LineNumber() - 1);
        return {TKind::NextChunk};
      }
      if (const TFieldFailure failure =
              StationLayout.DecodeStation(line, DecimalSeparator, records.Station))
        return {TKind::Failed, 0, TKeptFailure(failure)};
      records.StationOffset = offset;
      sink.PutStation(records.Station);
      remaining = records.Station.DataRecords;
      continue;
    }
    if (stopped()) return {TKind::Stopped};
    if (const std::int64_t put = sink.PutDataRecords(source, remaining); put > 0) {
      remaining -= put;
      if (host != nullptr) host->StepProgressBy(put);
      continue;
    }
    // A level that the shortcut left: one line at a time, also to find its failure.
    if (!sink.HasRoomForLevel()) return {TKind::OutOfRoom, remaining};
    const std::string_view line = source.ReadLineStart(StationLayoutColumns);
    if (const TFieldFailure failure = StationLayout.DecodeLevel(line, records.Level))
      return {TKind::Failed, 0, TKeptFailure(failure)};
    sink.PutLevel(records.Level);
    --remaining;
    if (host != nullptr) host->StepProgress();
  }
}

TChunkEnd TChunkWalker::WalkRest(TSourceText& source, TThreadRecords& records, TRecordSink& sink,
                                 TConversionHost& host, const std::atomic<bool>& stop) const {
  return Walk(source, std::numeric_limits<std::uint64_t>::max(), 0, records, sink, &host, stop);
}

bool TChunkWalker::ResumeStation(TSourceText& source, std::uint64_t stationOffset,
                                 TThreadRecords& records, TRecordSink& sink) const {
  source.MoveTo(stationOffset);
  const std::string_view line = source.ReadLineStart(StationLayoutColumns);
  if (StationLayout.DecodeStation(line, DecimalSeparator, records.Station)) return false;
  sink.ResumeStation(records.Station);
  return true;
}

}  // namespace sondrix

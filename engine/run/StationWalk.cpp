#include "run/StationWalk.h"

#include <algorithm>
#include <utility>

#include "formats/OutputFormat.h"
#include "run/ChunkedWalk.h"
#include "run/RunThreads.h"
#include "run/WalkHelper.h"
#include "sondrix/ConversionHost.h"
#include "source/SourceText.h"

namespace sondrix {

TWalkResult WalkResultOf(const TChunkEnd& end) {
  switch (end.Kind) {
    case TChunkEnd::TKind::Stopped:
      return {TWalkEnd::Stopped};
    case TChunkEnd::TKind::Failed:
      return {TWalkEnd::WrongFormat, end.Failure};
    default:
      return {TWalkEnd::Completed};
  }
}

TStationWalk::TStationWalk(const TStationLayout& layout, std::string decimalSeparator,
                           TWalkPlan plan)
    : Walker(layout, std::move(decimalSeparator)), Plan(plan) {}

bool TStationWalk::SpreadsOver(const TSourceText& source, TOutputSchedule& output) const {
  const std::uint64_t chunkSize = Plan.ChunkSize;
  // A source within one chunk has nothing to hand the second thread, and its target fits one
  // block: neither the walk's nor the output's thread would pay for its start (a batch of 2,000
  // sources of 4-80 KiB started two threads per file).
  const bool withinOneChunk =
      Plan.Processors >= 2 && chunkSize != 0 && source.RemainingBytes() <= chunkSize;
  // With one processor the output's own thread would only take turns with this one.
  if (Plan.Processors < 2 || withinOneChunk) output.SetWritesAtOnce(true);
  // With two, an output that writes on a thread of its own keeps the second one busy: a second
  // walk thread left the writes to the first, which then did half the converting besides. One
  // 200 MB file, target on tmpfs, 2 processors: layout 511 0.30 -> 0.22 s, layout 31 0.46 ->
  // 0.32 s (medians of 7, against 0.18 and 0.28 s for dd writing the target's bytes).
  const bool writerTakesSecond = Plan.Processors == 2 && output.WritesAside();
  return chunkSize != 0 && Plan.Processors >= 2 && !withinOneChunk && !writerTakesSecond &&
         source.CanMove();
}

std::vector<std::unique_ptr<TWalkHelper>> TStationWalk::StartHelpers(
    const TSourceText& source, TOutputSchedule& output) const {
  // An output whose own threads do work of their own (a NetCDF target's packers) gets a walk
  // thread a processor, up to six: the first walk thread also hands every chunk on, and copying
  // the others' columns left it the longest. 200 MiB of layout 511 to NetCDF, walk threads
  // before -> after, medians of 7 in alternating turns: 3 processors 2 -> 3, 416 -> 371 ms; 4
  // processors 2 -> 3 -> 4, 393 -> 356 -> 326 ms; 8 processors 4 -> 6, 291 -> 266 ms; 15
  // processors 2 -> 4 -> 6, 368 -> 286 -> 257 ms; a walk thread more than processors was no
  // faster. The sheet is held up by its writes, which more walk threads only take turns with
  // (15 processors: 242 -> 267 ms).
  const unsigned helperCount =
      Plan.WalkThreads != 0       ? std::clamp<unsigned>(Plan.WalkThreads - 1, 1, MaxHelpers)
      : output.BusyThreads() == 0 ? 1
                                  : std::clamp<unsigned>(Plan.Processors - 1, 1, MaxHelpers);
  static_assert(MaxHelpers <= 1 + TRunThreads::FurtherWalkThreads);
  std::vector<std::unique_ptr<TWalkHelper>> helpers;
  for (unsigned k = 0; k < helperCount; ++k) {
    std::unique_ptr<TChunkSink> first = output.NewChunkSink(Plan.ChunkSize);
    std::unique_ptr<TChunkSink> second = output.NewChunkSink(Plan.ChunkSize);
    if (!first || !second) break;
    auto helper =
        std::make_unique<TWalkHelper>(Walker, source, output, std::move(first), std::move(second));
    const int role = k == 0 ? TRunThreads::Helper : TRunThreads::FurtherWalk + int(k) - 1;
    // As many as the system gives.
    if (!helper->TakeThread(Plan.Threads != nullptr ? Plan.Threads->Get(role) : nullptr)) break;
    helpers.push_back(std::move(helper));
  }
  return helpers;
}

TWalkResult TStationWalk::Run(TSourceText& source, TOutputFormat& output, TConversionHost& host,
                              const std::atomic<bool>& stop) const {
  TRecordSink& sink = output.Records();
  TOutputSchedule* const schedule = output.Schedule();
  std::vector<std::unique_ptr<TWalkHelper>> helpers;
  if (schedule != nullptr && SpreadsOver(source, *schedule))
    helpers = StartHelpers(source, *schedule);
  if (helpers.empty()) {
    TThreadRecords records;
    return WalkResultOf(Walker.WalkRest(source, records, sink, host, stop));
  }
  TChunkedWalk walk(Walker, Plan.ChunkSize, Plan.Processors, std::move(helpers), *schedule);
  return walk.Run(source, sink, host, stop);
}

}  // namespace sondrix

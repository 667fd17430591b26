#include "sondrix/ConversionRun.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/ConversionError.h"
#include "formats/NewOutput.h"
#include "formats/netcdf/NetCdfOutput.h"
#include "port/FileSystem.h"
#include "port/PathInfo.h"
#include "port/SystemFileSystem.h"
#include "run/RunThreads.h"
#include "run/StationWalk.h"
#include "run/SummarizingOutput.h"
#include "sondrix/IoError.h"
#include "sondrix/OutputCatalog.h"
#include "source/SourceText.h"

namespace sondrix {

namespace {

// What a run that ends without its target leaves at an existing one (PosixTarget.cpp writes a
// device or a pipe where it stands, and a file of several names too where the rules say so,
// emptying it if it must give it up); a path that names no file on the disk is kept as it was.
TTargetLeft GivenUpAt(const std::string& targetPath, bool linksInPlace) {
  const std::optional<TPathInfo> info = PathInfo(targetPath);
  if (!info) return TTargetLeft::Unchanged;
  if (info->Kind != TPathInfo::TKind::RegularFile) return TTargetLeft::InPlace;
  return linksInPlace && info->Links > 1 ? TTargetLeft::Emptied : TTargetLeft::Unchanged;
}

// How a guarded walk ended: as the walk says, or by what it raised.
struct TWalked {
  TWalkEnd End = TWalkEnd::Completed;
  // The source's own fault, at Line; a walk that stops at a wrong line has Completed the target
  // of the stations before it.
  bool WrongFormat = false;
  // A value the output cannot store: reported at its line, and the target goes.
  std::optional<TValueProblem> ValueFailure;
  // A disk that fills up is not a fault of the source.
  std::optional<TIoError> IoFailure;
  // OutOfMemory or InternalError, with BrokeText: not the source's fault; else Converted.
  TRunOutcomeKind Broke = TRunOutcomeKind::Converted;
  std::string BrokeText;
  std::int64_t Line = 0;  // where the walk was at its end

  // The target holds the conversion of the source, or of the stations before its wrong line.
  bool Finished() const {
    return !ValueFailure && !IoFailure && Broke == TRunOutcomeKind::Converted &&
           End == TWalkEnd::Completed;
  }
};

TWalked WalkGuarded(const TStationWalk& walk, TSourceText& source, TOutputFormat& writer,
                    TConversionHost& host, const std::atomic<bool>& stop) {
  TWalked walked;
  try {
    walked.End = walk.Run(source, writer, host, stop).End;
    walked.WrongFormat = walked.End == TWalkEnd::WrongFormat;
    if (walked.WrongFormat) walked.End = TWalkEnd::Completed;
  } catch (const TIoError& failure) {
    walked.IoFailure = failure;
  } catch (const TNetCdfValueError& failure) {
    walked.ValueFailure = failure.Problem;
    walked.WrongFormat = true;
  } catch (const TConversionError&) {
    walked.WrongFormat = true;
  } catch (const std::bad_alloc&) {
    walked.Broke = TRunOutcomeKind::OutOfMemory;
  } catch (const std::exception& failure) {
    walked.Broke = TRunOutcomeKind::InternalError;
    walked.BrokeText = failure.what();
  } catch (...) {
    walked.Broke = TRunOutcomeKind::InternalError;
    walked.BrokeText = "unknown exception";
  }
  walked.Line = source.LineNumber();
  return walked;
}

void DiscardQuietly(TOutputFormat& writer) {
  try {
    writer.Discard();
  } catch (const TIoError&) {  // NOLINT(bugprone-empty-catch): the walk's end is the news
  }
}

// Keeps a finished target and gives up any other. The last block goes out here, after a wrong
// line too; a full disk now is as much an I/O failure as in the walk, and it outranks the wrong
// line: not even the rows before it are there.
void CloseOrDiscard(TWalked& walked, TOutputFormat& writer, TConversionHost& host, bool sync) {
  if (!walked.Finished()) {
    // What was written is not the conversion of the source and must not pass for it. Gone, and
    // its space free, before the run returns: no WalkEnded, so that a batch's next file does not
    // walk into room that this one still holds.
    DiscardQuietly(writer);
    return;
  }
  // The next file of a batch may walk while this target is closed.
  host.WalkEnded();
  try {
    writer.Close(sync);
  } catch (const TIoError& failure) {
    walked.IoFailure = failure;
    DiscardQuietly(writer);
  }
}

}  // namespace

// The settings, the files and the threads of the runs, and what the last one found.
class TConversionRun::TState {
 public:
  TState(TRunSettings settings, TFileSystem* files, const TLayoutCatalog& layouts)
      : Settings(std::move(settings)),
        Files(files != nullptr ? *files : OwnFiles),
        Layouts(layouts) {}

  // Raises std::invalid_argument for a caller's mistake, before any question or file: it must not
  // cost the user a target.
  void RefuseMistakes(int layoutIndex) const;
  TRunOutcome Run(const std::string& sourcePath, const std::string& targetPath, int layoutIndex,
                  TConversionHost& host, const std::atomic<bool>& stop);

  // The last Run's paths and layout, and what its target was before it.
  TRunOutcome Started;
  bool LookedAtTarget = false;

 private:
  TRunOutcome Outcome(TRunOutcomeKind kind, TTargetLeft left) const;
  // What the run would leave at the target if it did not finish it; none when the user would not
  // have it replaced.
  std::optional<TTargetLeft> LookAtTarget(const std::string& targetPath, TConversionHost& host);
  // Decided once, before the count pass that uses it too. Not value_or, which would read the
  // processors (affinity and cgroup files, 12 system calls) for every run of a batch as well.
  TWalkPlan PlanWalk(const TSummarizingOutput& writer);
  // Sets the progress's maximum; true when the count pass read the source.
  bool CountLines(TSourceText& source, bool empty, const TWalkPlan& plan, TConversionHost& host);
  TRunOutcome Ended(const TWalked& walked, const TSummarizingOutput& writer,
                    TTargetLeft givenUp) const;

  TRunSettings Settings;
  TSystemFileSystem OwnFiles;
  TFileSystem& Files;
  const TLayoutCatalog& Layouts;
  // The walk's, the count pass's and the output's threads, kept from run to run.
  TRunThreads Threads;
};

void TConversionRun::TState::RefuseMistakes(int layoutIndex) const {
  // Raises for an index that names no layout.
  if (layoutIndex != DetectLayout) Layouts.At(layoutIndex);
  if (const TMessageText refusal = OutputOptionsRefusal(Settings.Options); !refusal.Empty()) {
    throw std::invalid_argument(refusal.English());
  }
}

TRunOutcome TConversionRun::TState::Outcome(TRunOutcomeKind kind, TTargetLeft left) const {
  return TRunOutcome{.Kind = kind,
                     .LayoutIndex = Started.LayoutIndex,
                     .SourcePath = Started.SourcePath,
                     .TargetPath = Started.TargetPath,
                     .Left = left};
}

std::optional<TTargetLeft> TConversionRun::TState::LookAtTarget(const std::string& targetPath,
                                                                TConversionHost& host) {
  // Whatever the run does not finish leaves the target as it found it.
  const TTargetLeft asFound =
      Files.FileExists(targetPath) ? TTargetLeft::Unchanged : TTargetLeft::Nothing;
  Started.Left = asFound;
  LookedAtTarget = true;
  if (asFound != TTargetLeft::Unchanged) return asFound;
  if (!host.ConfirmOverwrite(targetPath)) return std::nullopt;
  return GivenUpAt(targetPath, Files.WritesLinksInPlace());
}

TWalkPlan TConversionRun::TState::PlanWalk(const TSummarizingOutput& writer) {
  TWalkPlan plan =
      Settings.WalkPlan ? *Settings.WalkPlan : TWalkPlan{.Processors = AvailableProcessors()};
  if (plan.ChunkSize == TWalkPlan::DefaultChunkSize && writer.WalkChunkSize() != 0) {
    plan.ChunkSize = writer.WalkChunkSize();
  }
  plan.Threads = &Threads;
  return plan;
}

bool TConversionRun::TState::CountLines(TSourceText& source, bool empty, const TWalkPlan& plan,
                                        TConversionHost& host) {
  const bool counted = !empty && host.WantsLineCount();
  const std::int64_t lineCount =
      counted ? source.CountRemainingLines(TSourceText::DefaultCountBlockSize, plan.Processors,
                                           &Threads)
              : 0;
  host.SetProgressMaxValue(lineCount);
  source.SetLineNumber(0);
  return counted;
}

TRunOutcome TConversionRun::TState::Run(const std::string& sourcePath,
                                        const std::string& targetPath, int layoutIndex,
                                        TConversionHost& host, const std::atomic<bool>& stop) {
  LookedAtTarget = false;
  Started = TRunOutcome{.Kind = TRunOutcomeKind::IoFailure,
                        .LayoutIndex = layoutIndex,
                        .SourcePath = sourcePath,
                        .TargetPath = targetPath};
  if (sourcePath.empty() || targetPath.empty()) {
    return Outcome(TRunOutcomeKind::PathsMissing, TTargetLeft::Nothing);
  }
  const std::optional<TTargetLeft> givenUp = LookAtTarget(targetPath, host);
  if (!givenUp) {
    // The report of a declined run speaks the source's layout too.
    if (layoutIndex == DetectLayout) Started.LayoutIndex = Layouts.DetectSource(sourcePath);
    return Outcome(TRunOutcomeKind::Declined, Started.Left);
  }

  // The output may write on a thread of its own and the walk read on two: a file system that
  // cannot take calls at once gets them one at a time.
  TOneCallAtATime oneCallAtATime(Files);
  TFileSystem& files = Files.AllowsConcurrentCalls() ? Files : oneCallAtATime;
  // Both close themselves if anything below fails before the run closes them.
  TSourceText source(files);
  source.SetCodePaths(Settings.PortablePaths ? TCodePaths::Portable : TCodePaths::Vector);
  source.Open(sourcePath);
  const std::uint64_t sourceBytes = source.RemainingBytes();
  // The first line as the count pass passes it, instead of after a rewind of its own: a batch of
  // small files paid an open, a lock and a read more for each.
  const bool empty = source.AtEnd();
  const std::string firstLine(empty ? std::string_view()
                                    : source.ReadLineStart(StationLayoutColumns));
  if (layoutIndex == DetectLayout) Started.LayoutIndex = Layouts.Detect(firstLine);
  const TLayoutEntry& layout = Layouts.At(Started.LayoutIndex);
  // Every format's records pass the summary on their way out.
  TSummarizingOutput writer(
      NewOutput(Settings, files, layout, sourcePath, sourceBytes, targetPath));
  writer.ShareThreads(Threads);
  writer.Open(targetPath);
  const TWalkPlan plan = PlanWalk(writer);
  const bool counted = CountLines(source, empty, plan, host);

  if (!layout.Layout->IsStationRecord(firstLine)) {
    source.Close();
    // Nothing converted: no target, and an existing one as it was.
    writer.Discard();
    return Outcome(TRunOutcomeKind::UnknownFormat, *givenUp);
  }
  writer.Begin(*layout.Layout, layout.Layout->DecodeCruise(firstLine));
  host.SetProgressVisible(true);
  // Without a count pass the reader has passed the first line alone: back to it in the buffer,
  // or at an offset, instead of opening the file again.
  if (counted || !source.MoveTo(0)) source.Rewind();
  source.SetLineNumber(0);

  TWalked walked = WalkGuarded(TStationWalk(*layout.Layout, Settings.DecimalSeparator, plan),
                               source, writer, host, stop);
  source.Close();
  CloseOrDiscard(walked, writer, host, Settings.Sync);
  return Ended(walked, writer, *givenUp);
}

TRunOutcome TConversionRun::TState::Ended(const TWalked& walked, const TSummarizingOutput& writer,
                                          TTargetLeft givenUp) const {
  if (walked.IoFailure) {
    TRunOutcome broken = Outcome(TRunOutcomeKind::IoFailure, givenUp);
    broken.FailureText = walked.IoFailure->what();
    broken.Refusal = walked.IoFailure->Reason;
    broken.IoCode = walked.IoFailure->Code;
    return broken;
  }
  if (walked.Broke != TRunOutcomeKind::Converted) {
    TRunOutcome broken = Outcome(walked.Broke, givenUp);
    broken.Line = walked.Line;
    broken.FailureText = walked.BrokeText;
    return broken;
  }
  if (walked.End == TWalkEnd::Stopped) return Outcome(TRunOutcomeKind::Stopped, givenUp);
  if (walked.WrongFormat) {
    TRunOutcome wrong = Outcome(TRunOutcomeKind::WrongFormat, givenUp);
    wrong.Line = walked.Line;
    wrong.ValueProblem = walked.ValueFailure;
    // A value the output could not store left no target; the walk's own wrong line a complete
    // one of the stations before it.
    if (walked.ValueFailure) {
      wrong.FailureText = walked.ValueFailure->Message();
    } else {
      wrong.Written = writer.Summary();
      wrong.Left = TTargetLeft::Partial;
    }
    return wrong;
  }
  TRunOutcome converted = Outcome(TRunOutcomeKind::Converted, TTargetLeft::Whole);
  converted.Written = writer.Summary();
  return converted;
}

TConversionRun::TConversionRun(TRunSettings settings, TFileSystem* files,
                               const TLayoutCatalog& layouts)
    : State(std::make_unique<TState>(std::move(settings), files, layouts)) {}

TConversionRun::~TConversionRun() = default;

TRunOutcome TConversionRun::Run(const std::string& sourcePath, const std::string& targetPath,
                                int layoutIndex, TConversionHost& host) {
  State->RefuseMistakes(layoutIndex);
  StopRequested.store(false, std::memory_order_relaxed);
  return State->Run(sourcePath, targetPath, layoutIndex, host, StopRequested);
}

std::optional<TTargetLeft> TConversionRun::TargetAsFound(const std::string& targetPath) const {
  if (!State->LookedAtTarget || State->Started.TargetPath != targetPath) return std::nullopt;
  return State->Started.Left;
}

TRunOutcome TConversionRun::FailedOutcome(const TIoError& failure) const {
  TRunOutcome failed = State->Started;
  failed.Kind = TRunOutcomeKind::IoFailure;
  failed.FailureText = failure.what();
  failed.Refusal = failure.Reason;
  failed.IoCode = failure.Code;
  return failed;
}

}  // namespace sondrix

#include "sondrix/ConversionRun.h"

#include <sys/stat.h>

#include <new>
#include <optional>
#include <utility>

#include "core/ConversionError.h"
#include "port/AvailableProcessors.h"
#include "run/SummarizingOutput.h"
#include "sondrix/IoError.h"
#include "sondrix/OutputCatalog.h"
#include "source/SourceText.h"

namespace sondrix {

namespace {

// What a run that ends without its target leaves at an existing one (TargetFile.cpp writes a
// device or a pipe where it stands, and a file of several names too where the rules say so,
// emptying it if it must give it up); a path that names no file on the disk is kept as it was.
TTargetLeft GivenUpAt(const std::string& targetPath, bool linksInPlace) {
  struct stat info {};
  if (::stat(targetPath.c_str(), &info) != 0) return TTargetLeft::Unchanged;
  if (!S_ISREG(info.st_mode)) return TTargetLeft::InPlace;
  return linksInPlace && info.st_nlink > 1 ? TTargetLeft::Emptied : TTargetLeft::Unchanged;
}

}  // namespace

TConversionRun::TConversionRun(TRunSettings settings, TFileSystem* files,
                               const TLayoutCatalog& layouts)
    : Settings(std::move(settings)),
      Files(files != nullptr ? *files : OwnFiles),
      Layouts(layouts) {}

TRunOutcome TConversionRun::Run(const std::string& sourcePath, const std::string& targetPath,
                                int layoutIndex, TConversionHost& host) {
  // Before any question or file: a caller's mistake must not cost the user a target. Raises for
  // an index that names no layout.
  if (layoutIndex != DetectLayout) Layouts.At(layoutIndex);
  StopRequested.store(false, std::memory_order_relaxed);
  const auto outcome = [&](TRunOutcomeKind kind) {
    return TRunOutcome{.Kind = kind,
                       .LayoutIndex = layoutIndex,
                       .SourcePath = sourcePath,
                       .TargetPath = targetPath,
                       .Left = Started.Left};
  };

  LookedAtTarget = false;
  Started.Left = TTargetLeft::Nothing;
  Started = outcome(TRunOutcomeKind::IoFailure);
  if (sourcePath.empty() || targetPath.empty()) return outcome(TRunOutcomeKind::PathsMissing);
  // Whatever the run does not finish leaves the target as it found it.
  const TTargetLeft asFound =
      Files.FileExists(targetPath) ? TTargetLeft::Unchanged : TTargetLeft::Nothing;
  Started.Left = asFound;
  LookedAtTarget = true;
  if (asFound == TTargetLeft::Unchanged && !host.ConfirmOverwrite(targetPath)) {
    // The report of a declined run speaks the source's layout too.
    if (layoutIndex == DetectLayout) layoutIndex = Layouts.DetectSource(sourcePath);
    return outcome(TRunOutcomeKind::Declined);
  }
  const TTargetLeft givenUp = asFound == TTargetLeft::Unchanged
                                  ? GivenUpAt(targetPath, Files.WritesLinksInPlace())
                                  : asFound;
  // Every outcome from here on but a finished target's.
  const auto failed = [&](TRunOutcomeKind kind) {
    TRunOutcome ended = outcome(kind);
    ended.Left = givenUp;
    return ended;
  };

  // The output may write on a thread of its own and the walk read on two: a file system that
  // cannot take calls at once gets them one at a time.
  TOneCallAtATime oneCallAtATime(Files);
  TFileSystem& files = Files.AllowsConcurrentCalls() ? Files : oneCallAtATime;
  // Both close themselves if anything below fails before the run closes them.
  TSourceText source(files);
  source.Open(sourcePath);
  const std::uint64_t sourceBytes = source.RemainingBytes();
  // The first line as the count pass passes it, instead of after a rewind of its own: a batch of
  // small files paid an open, a lock and a read more for each.
  const bool empty = source.AtEnd();
  const std::string firstLine(empty ? std::string_view()
                                    : source.ReadLineStart(StationLayoutColumns));
  if (layoutIndex == DetectLayout) layoutIndex = Layouts.Detect(firstLine);
  Started.LayoutIndex = layoutIndex;
  const TLayoutEntry& layout = Layouts.At(layoutIndex);
  // Every format's records pass the summary on their way out.
  TSummarizingOutput writer(
      NewOutput(Settings, files, layout, sourcePath, sourceBytes, targetPath));
  writer.ShareThreads(Threads);
  writer.Open(targetPath);

  // Decided once, before the count pass that uses it too. Not value_or, which would read the
  // processors (affinity and cgroup files, 12 system calls) for every run of a batch as well.
  TWalkPlan plan =
      Settings.WalkPlan ? *Settings.WalkPlan : TWalkPlan{.Processors = AvailableProcessors()};
  if (plan.ChunkSize == TWalkPlan::DefaultChunkSize && writer.WalkChunkSize() != 0) {
    plan.ChunkSize = writer.WalkChunkSize();
  }
  plan.Threads = &Threads;
  const bool counted = !empty && host.WantsLineCount();
  const std::int64_t lineCount =
      counted ? source.CountRemainingLines(TSourceText::DefaultCountBlockSize, plan.Processors,
                                           &Threads)
              : 0;
  host.SetProgressMaxValue(lineCount);
  source.SetLineNumber(0);

  if (!layout.Layout->IsStationRecord(firstLine)) {
    source.Close();
    // Nothing converted: no target, and an existing one as it was.
    writer.Discard();
    return failed(TRunOutcomeKind::UnknownFormat);
  }

  writer.Begin(*layout.Layout, layout.Layout->DecodeCruise(firstLine));
  host.SetProgressVisible(true);
  // Without a count pass the reader has passed the first line alone: back to it in the buffer,
  // or at an offset, instead of opening the file again.
  if (counted || !source.MoveTo(0)) source.Rewind();
  source.SetLineNumber(0);

  const TStationWalk walk(*layout.Layout, Settings.DecimalSeparator, plan);
  TWalkEnd end = TWalkEnd::Completed;
  std::optional<TIoError> ioFailure;
  // Why the walk failed when the source is not to blame; Converted when it is not that.
  TRunOutcome notTheSource = failed(TRunOutcomeKind::Converted);
  // A value the output cannot store: reported at its line, and the target goes.
  std::optional<TNetCdfValueProblem> valueFailure;
  bool wrongFormat = false;
  try {
    end = walk.Run(source, writer, host, StopRequested).End;
    wrongFormat = end == TWalkEnd::WrongFormat;
    if (wrongFormat) end = TWalkEnd::Completed;
  } catch (const TIoError& failure) {
    // A disk that fills up is not a fault of the source.
    ioFailure = failure;
  } catch (const TNetCdfValueError& failure) {
    valueFailure = failure.Problem;
    wrongFormat = true;
  } catch (const TConversionError&) {
    // The source's own fault, at the line the walk was at.
    wrongFormat = true;
  } catch (const std::bad_alloc&) {
    notTheSource.Kind = TRunOutcomeKind::OutOfMemory;
  } catch (const std::exception& failure) {
    notTheSource.Kind = TRunOutcomeKind::InternalError;
    notTheSource.FailureText = failure.what();
  } catch (...) {
    notTheSource.Kind = TRunOutcomeKind::InternalError;
    notTheSource.FailureText = "unknown exception";
  }
  const bool walkBroke = notTheSource.Kind != TRunOutcomeKind::Converted;

  const std::int64_t lineNumber = source.LineNumber();
  source.Close();
  const bool finished = !valueFailure && !ioFailure && !walkBroke && end == TWalkEnd::Completed;
  if (finished) {
    // The next file of a batch may walk while this target is closed.
    host.WalkEnded();
    // The last block goes out here, after a wrong line too; a full disk now is as much an I/O
    // failure as in the walk, and it outranks the wrong line: not even the rows before it are
    // there.
    try {
      writer.Close(Settings.Sync);
    } catch (const TIoError& failure) {
      ioFailure = failure;
    }
  } else {
    // What was written is not the conversion of the source and must not pass for it. Gone, and
    // its space free, before the run returns: no WalkEnded, so that a batch's next file does not
    // walk into room that this one still holds.
    try {
      writer.Discard();
    } catch (const TIoError&) {  // NOLINT(bugprone-empty-catch): the failure below is the news
    }
  }

  if (ioFailure) {
    if (finished) {
      try {
        writer.Discard();
      } catch (const TIoError&) {  // NOLINT(bugprone-empty-catch): the failure below is the news
      }
    }
    TRunOutcome broken = failed(TRunOutcomeKind::IoFailure);
    broken.FailureText = ioFailure->what();
    broken.Refusal = ioFailure->Reason;
    broken.IoCode = ioFailure->Code;
    return broken;
  }
  if (walkBroke) {
    notTheSource.Line = lineNumber;
    return notTheSource;
  }
  if (end == TWalkEnd::Stopped) return failed(TRunOutcomeKind::Stopped);

  if (wrongFormat) {
    TRunOutcome wrong = failed(TRunOutcomeKind::WrongFormat);
    wrong.Line = lineNumber;
    if (valueFailure) wrong.FailureText = valueFailure->Message();
    wrong.ValueProblem = valueFailure;
    // A value the output could not store left no target; the walk's own wrong line a complete
    // one of the stations before it.
    if (!valueFailure) {
      wrong.Written = writer.Summary();
      wrong.Left = TTargetLeft::Partial;
    }
    return wrong;
  }
  TRunOutcome converted = outcome(TRunOutcomeKind::Converted);
  converted.Written = writer.Summary();
  converted.Left = TTargetLeft::Whole;
  return converted;
}

std::optional<TTargetLeft> TConversionRun::TargetAsFound(const std::string& targetPath) const {
  if (!LookedAtTarget || Started.TargetPath != targetPath) return std::nullopt;
  return Started.Left;
}

TRunOutcome TConversionRun::FailedOutcome(const TIoError& failure) const {
  TRunOutcome failed = Started;
  failed.Kind = TRunOutcomeKind::IoFailure;
  failed.FailureText = failure.what();
  failed.Refusal = failure.Reason;
  failed.IoCode = failure.Code;
  return failed;
}

}  // namespace sondrix

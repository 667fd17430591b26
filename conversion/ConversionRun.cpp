#include "ConversionRun.h"

#include <new>
#include <optional>
#include <utility>

#include "ConversionError.h"
#include "IoError.h"
#include "OutputCatalog.h"
#include "SourceText.h"
#include "WorkerThread.h"
#include "WrittenSummary.h"

namespace sondrix {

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
                       .TargetPath = targetPath};
  };

  if (sourcePath.empty() || targetPath.empty()) return outcome(TRunOutcomeKind::PathsMissing);
  if (Files.FileExists(targetPath) && !host.ConfirmOverwrite(targetPath)) {
    // The report of a declined run speaks the source's layout too.
    if (layoutIndex == DetectLayout) layoutIndex = Layouts.DetectSource(sourcePath);
    return outcome(TRunOutcomeKind::Declined);
  }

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
    return outcome(TRunOutcomeKind::UnknownFormat);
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
  TRunOutcome notTheSource = outcome(TRunOutcomeKind::Converted);
  // A value the output cannot store: reported at its line, and the target goes.
  std::optional<std::string> valueFailure;
  bool wrongFormat = false;
  try {
    end = walk.Run(source, writer, host, StopRequested).End;
    wrongFormat = end == TWalkEnd::WrongFormat;
    if (wrongFormat) end = TWalkEnd::Completed;
  } catch (const TIoError& failure) {
    // A disk that fills up is not a fault of the source.
    ioFailure = failure;
  } catch (const TNetCdfValueError& failure) {
    valueFailure = failure.Message;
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
  host.WalkEnded();

  const std::int64_t lineNumber = source.LineNumber();
  if (valueFailure) {
    source.Close();
    writer.Discard();
  } else if (!ioFailure && !walkBroke && end == TWalkEnd::Completed) {
    source.Close();
    // The last block goes out here, after a wrong line too; a full disk now is as much an I/O
    // failure as in the walk, and it outranks the wrong line: not even the rows before it are
    // there.
    try {
      writer.Close(Settings.Sync);
    } catch (const TIoError& failure) {
      ioFailure = failure;
    }
  }

  if (ioFailure || walkBroke || end == TWalkEnd::Stopped) {
    // What was written is not the conversion of the source and must not pass for it.
    source.Close();
    try {
      writer.Discard();
    } catch (const TIoError&) {  // NOLINT(bugprone-empty-catch): the failure below is the news
    }
    if (ioFailure) {
      TRunOutcome failed = outcome(TRunOutcomeKind::IoFailure);
      failed.FailureText = ioFailure->what();
      failed.IoCode = ioFailure->Code;
      return failed;
    }
    if (walkBroke) {
      notTheSource.Line = lineNumber;
      return notTheSource;
    }
    return outcome(TRunOutcomeKind::Stopped);
  }

  if (wrongFormat) {
    TRunOutcome wrong = outcome(TRunOutcomeKind::WrongFormat);
    wrong.Line = lineNumber;
    wrong.FailureText = valueFailure.value_or("");
    // A value the output could not store left no target.
    if (!valueFailure) wrong.Written = writer.Summary();
    return wrong;
  }
  TRunOutcome converted = outcome(TRunOutcomeKind::Converted);
  converted.Written = writer.Summary();
  return converted;
}

}  // namespace sondrix

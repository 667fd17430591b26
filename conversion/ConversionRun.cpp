#include "ConversionRun.h"

#include <new>
#include <optional>
#include <utility>

#include "ConversionError.h"
#include "IoError.h"
#include "OdvSheetWriter.h"
#include "SourceText.h"

namespace sondrix {

TConversionRun::TConversionRun(TRunSettings settings, TFileSystem* files,
                               TConverterFactory converters)
    : Settings(std::move(settings)),
      Files(files != nullptr ? *files : OwnFiles),
      Converters(std::move(converters)) {}

TRunOutcome TConversionRun::Run(const std::string& sourcePath, const std::string& targetPath,
                                int layoutIndex, TConversionHost& host) {
  // Before any question or file: a caller's mistake must not cost the user a target. Raises for
  // an index that names no layout.
  LayoutDescription(layoutIndex);
  StopRequested.store(false, std::memory_order_relaxed);
  const auto outcome = [&](TRunOutcomeKind kind) {
    return TRunOutcome{.Kind = kind,
                       .LayoutIndex = layoutIndex,
                       .SourcePath = sourcePath,
                       .TargetPath = targetPath};
  };

  if (sourcePath.empty() || targetPath.empty()) return outcome(TRunOutcomeKind::PathsMissing);
  if (Files.FileExists(targetPath) && !host.ConfirmOverwrite(targetPath)) {
    return outcome(TRunOutcomeKind::Declined);
  }

  // The writer writes on a thread of its own while the source is read on this one.
  TOneCallAtATime oneCallAtATime(Files);
  TFileSystem& files = Files.AllowsConcurrentCalls() ? Files : oneCallAtATime;
  // Both close themselves if anything below fails before the run closes them.
  TSourceText source(files);
  source.Open(sourcePath);
  TOdvSheetWriter writer(files);
  writer.Open(targetPath);

  const std::unique_ptr<TLayoutConverter> converter =
      Converters(layoutIndex, Settings.DecimalSeparator);
  const std::int64_t lineCount = source.CountRemainingLines();
  source.Rewind();
  const std::string firstLine(source.ReadLineStart(converter->ColumnsRead()));
  host.SetProgressMaxValue(lineCount);
  source.SetLineNumber(0);

  if (!converter->AcceptsFirstLine(firstLine)) {
    source.Close();
    writer.Close();
    return outcome(TRunOutcomeKind::UnknownFormat);
  }

  converter->Start(firstLine, source, writer, host);

  TWalkEnd end = TWalkEnd::Completed;
  std::optional<TIoError> ioFailure;
  // Why the walk failed when the source is not to blame; Converted when it is not that.
  TRunOutcome notTheSource = outcome(TRunOutcomeKind::Converted);
  bool wrongFormat = false;
  try {
    end = converter->Walk(source, writer, host, StopRequested);
  } catch (const TIoError& failure) {
    // A disk that fills up is not a fault of the source.
    ioFailure = failure;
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
  if (!ioFailure && !walkBroke && end == TWalkEnd::Completed) {
    source.Close();
    // The last block goes out here, after a wrong line too; a full disk now is as much an I/O
    // failure as in the walk, and it outranks the wrong line: not even the rows before it are
    // there.
    try {
      writer.Close();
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
    return wrong;
  }
  return outcome(TRunOutcomeKind::Converted);
}

}  // namespace sondrix

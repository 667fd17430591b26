#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sondrix/ConversionHost.h"
#include "sondrix/FileSystem.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"
#include "sondrix/MessageText.h"
#include "sondrix/OutputCatalog.h"
#include "sondrix/ValueProblem.h"
#include "sondrix/WalkPlan.h"
#include "sondrix/WrittenSummary.h"

namespace sondrix {

// What a run takes from the user's settings. Nothing is read from globals or the C locale.
struct TRunSettings {
  std::string DecimalSeparator = ".";
  // How the walk uses the machine; by default decided at the start of every run.
  std::optional<TWalkPlan> WalkPlan{};
  // The target on the disk before it takes its name, and the name after (fsync of both).
  bool Sync = false;
  // The target's format; none: by the target's extension (".nc"), else the sheet.
  std::optional<TOutputKind> Output{};
  // The creation options of the target's format, NAME=VALUE in order (OutputFormats lists
  // them); those of another format are left to it. Run refuses options that OutputOptionsRefusal
  // refuses.
  TOutputOptions Options{};
  // Every step that has a vector path and a portable twin takes the twin, as on a processor
  // without the vector instructions: the same bytes, more slowly. For tests, and to rule the
  // vector paths out when a result is in doubt.
  bool PortablePaths = false;
};

// How a run ended. The host tells the user; nothing has been shown or written for it yet.
enum class TRunOutcomeKind {
  Converted,
  UnknownFormat,  // the layout rejected the first line
  WrongFormat,    // a line of the source the walk could not convert: Line
  IoFailure,      // reading or writing failed inside the walk: IoCode, FailureText
  OutOfMemory,    // memory ran out inside the walk, at Line
  InternalError,  // the walk failed at Line for a reason not in the source: FailureText
  Stopped,        // RequestStop during the walk
  Declined,       // the existing target was not to be overwritten
  PathsMissing,   // a path was empty
};

// What the target's path holds once a run is over, for the host to tell the user.
enum class TTargetLeft {
  Nothing,    // no file: there was none before the run, and it made none
  Unchanged,  // the file that was there before the run, as it was
  Whole,      // the conversion of the whole source
  Partial,    // a complete file of the stations before Line (WrongFormat)
  InPlace,    // a device or a pipe, written where it stands: what went out before the end went
  Emptied,    // a regular file of several names, written where it stands and emptied again
};

struct TRunOutcome {
  TRunOutcomeKind Kind = TRunOutcomeKind::Converted;
  int LayoutIndex = 0;
  std::string SourcePath{};  // both as given to Run
  std::string TargetPath{};
  std::int64_t Line = 0;  // WrongFormat, OutOfMemory, InternalError: the walk's line
  // IoFailure: the failure's text; InternalError: what() of it; WrongFormat: the value the output
  // could not store ("Temperature (columns 19-22): '12 x' is not a number"), empty for the walk's
  // own.
  std::string FailureText{};
  // WrongFormat at a value the output could not store: that value, for a host to tell in its
  // user's language.
  std::optional<TValueProblem> ValueProblem{};
  int IoCode = 0;          // IoFailure: its code
  TMessageText Refusal{};  // IoFailure of a target refused where it stands: why, in words
  // Converted, and WrongFormat with a target: what the target holds.
  TWrittenSummary Written{};
  TTargetLeft Left = TTargetLeft::Nothing;
};

// One press of Convert: path check, overwrite question, opening, count pass, first-line test,
// start and the guarded walk. Every outcome is returned for the host to present; a failure outside
// the walk leaves Run as an exception, with every file the run opened closed again. A target the
// walk did not finish (an I/O failure, no memory, an internal error, a stop) is removed.
class TConversionRun {
 public:
  // `files`: those the run reads and writes, by default the real files (NewSystemFileSystem), and
  // the run's own; a host's outlives the run. `layouts`: those the layout indexes name; tests
  // hand in layouts of their own.
  explicit TConversionRun(TRunSettings settings = {}, TFileSystem* files = nullptr,
                          const TLayoutCatalog& layouts = BuiltInLayouts());
  ~TConversionRun();
  // A copy would share the file system of the original.
  TConversionRun(const TConversionRun&) = delete;
  TConversionRun& operator=(const TConversionRun&) = delete;

  // `layoutIndex`: DetectLayout takes the layout from the source's first line as the run reads it
  // (TLayoutCatalog::Detect), so that nothing opens the source before the run does. Raises
  // std::invalid_argument, before any question or file, for an index that names no layout and
  // for creation options that OutputOptionsRefusal refuses.
  static constexpr int DetectLayout = 0;
  TRunOutcome Run(const std::string& sourcePath, const std::string& targetPath, int layoutIndex,
                  TConversionHost& host);

  // Ends the current walk before its next row; the run then removes its target and returns
  // Stopped. Safe from a signal handler and from another thread. A request made while no walk is
  // under way is forgotten when the next run starts.
  void RequestStop() noexcept { StopRequested.store(true, std::memory_order_relaxed); }

  // The outcome of the last Run when it raised `failure`: every file it opened is closed again and
  // the target is as that run found it.
  TRunOutcome FailedOutcome(const TIoError& failure) const;
  // What the last Run found at `targetPath`, which a failure that left it has left as it was;
  // none when that run did not get as far as looking, or was for another target.
  std::optional<TTargetLeft> TargetAsFound(const std::string& targetPath) const;

 private:
  // The settings, the files, the threads kept from run to run and what the last Run found.
  class TState;
  std::unique_ptr<TState> State;
  std::atomic<bool> StopRequested{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");
};

}  // namespace sondrix

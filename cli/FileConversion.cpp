#include "FileConversion.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "BatchSummary.h"
#include "ConsoleTerminal.h"
#include "ErrorReportText.h"
#include "FileFacts.h"
#include "Interrupt.h"
#include "LogFile.h"
#include "Messages.h"
#include "NetCdfAttributes.h"
#include "RunReport.h"
#include "ShownText.h"
#include "SourceTree.h"
#include "TerminalHost.h"
#include "UserLocale.h"
#include "Utf8Path.h"
#include "sondrix/BatchTargets.h"
#include "sondrix/FileSystem.h"
#include "sondrix/IoError.h"
#include "sondrix/OutputCatalog.h"
#include "sondrix/Threads.h"

namespace sondrix::cli {

namespace {

// Why the source cannot be converted before anything is opened; empty when it may be. The run
// reads its source twice (a count pass, then the walk), which only a regular file allows.
// `bytes`: the size of a regular file.
std::string SourceRefusal(const std::string& sourcePath, std::uint64_t& bytes) {
  if (sourcePath == "-") {
    return Tr("The source must be a regular file; standard input cannot be read twice.");
  }
  // A source that cannot be reached is the run's to report, with its own texts.
  const std::optional<TFileFacts> facts = FileFactsOf(sourcePath);
  if (!facts) return {};
  switch (facts->Kind) {
    case TFileKind::Regular:
      bytes = facts->Size;
      return {};
    case TFileKind::Folder:
      return Tr("The source must be a regular file, not a folder.");
    case TFileKind::Pipe:
      return Tr("The source must be a regular file, not a pipe.");
    case TFileKind::CharacterDevice:
      return Tr("The source must be a regular file, not a character device.");
    case TFileKind::BlockDevice:
      return Tr("The source must be a regular file, not a block device.");
    case TFileKind::Socket:
      return Tr("The source must be a regular file, not a socket.");
    case TFileKind::Other:
      break;
  }
  return Tr("The source must be a regular file, not a special file.");
}

// What a failure that left the run has left at the target: as the run found it, or, where it did
// not get as far as looking, as it stands.
TTargetLeft LeftAfterFailure(const TConversionRun& run, const std::string& targetPath) {
  if (const std::optional<TTargetLeft> found = run.TargetAsFound(targetPath)) return *found;
  return NameLookupError(targetPath) == 0 ? TTargetLeft::Unchanged : TTargetLeft::Nothing;
}

// Whether the target's file system has room for the targets of both files at once, so that the
// first file's close beside the next file's walk takes nothing from the room either would have
// alone. A target is taken as at most eight times its source (a layout-31 row repeats its
// station's columns), with room to spare for other writers.
bool RoomForTwo(const TConversionJob& closing, const TConversionJob& next) {
  const std::size_t slash = next.Target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : next.Target.substr(0, slash);
  std::error_code failure;
  const std::filesystem::space_info disk = std::filesystem::space(Utf8Path(folder), failure);
  if (failure) return false;
  const auto sizeOf = [](const std::string& path) -> std::uint64_t {
    const std::optional<TFileFacts> facts = FileFactsOf(path);
    return facts ? facts->Size : 0;
  };
  const std::uint64_t needed = 8 * (sizeOf(closing.Source) + sizeOf(next.Source)) + (64u << 20);
  return disk.available >= needed;
}

// What became of the target when a signal ended the program during its file, or before its run
// started.
std::string InterruptedText(int signal, const std::string& targetPath, bool started,
                            std::optional<TRunOutcomeKind> outcome) {
  const std::string name = InterruptSignalName(signal);
  if (!started || outcome == TRunOutcomeKind::Declined) {
    return Tr("interrupted by {1}; {2} left as it was", {name, targetPath});
  }
  // The run's own report, or the failure that left it, said the rest.
  if (outcome != TRunOutcomeKind::Stopped) return Tr("interrupted by {1}", {name});
  const bool removed = NameLookupError(targetPath) == ENOENT;
  return Tr(removed ? "interrupted by {1}; {2} removed" : "interrupted by {1}; {2} not converted",
            {name, targetPath});
}

}  // namespace

int ExitStatusOf(const TRunOutcome& outcome) {
  switch (outcome.Kind) {
    case TRunOutcomeKind::Converted:
      return exit_status::Converted;
    case TRunOutcomeKind::WrongFormat:
      return exit_status::WrongFormat;
    case TRunOutcomeKind::UnknownFormat:
      return exit_status::UnknownFormat;
    case TRunOutcomeKind::IoFailure:
    case TRunOutcomeKind::OutOfMemory:
      return exit_status::IoFailure;
    case TRunOutcomeKind::InternalError:
      return exit_status::InternalError;
    case TRunOutcomeKind::Stopped:
      return exit_status::InterruptedBase + InterruptSignal();
    case TRunOutcomeKind::Declined:
      return exit_status::NotConfirmed;
    case TRunOutcomeKind::PathsMissing:
      return exit_status::Usage;
  }
  return exit_status::IoFailure;
}

TFileResult ConvertOneFile(const TConversionJob& job, std::optional<int> layoutIndex,
                           TConversionRun& run, TTerminalHost& host) {
  host.BeginFile(job.Source, job.Target);
  TFileResult result;
  std::optional<TRunOutcomeKind> outcome;
  const bool started = InterruptSignal() == 0;
  if (started) {
    if (const std::string refusal = SourceRefusal(job.Source, result.Bytes); !refusal.empty()) {
      const bool exists = NameLookupError(job.Target) == 0;
      host.PrintMessage(refusal + " " +
                        TargetLeftText(exists ? TTargetLeft::Unchanged : TTargetLeft::Nothing,
                                       job.Target, 0, MessageLanguage()));
      return result;
    }
    try {
      const TRunOutcome ended =
          run.Run(job.Source, job.Target, layoutIndex.value_or(TConversionRun::DetectLayout), host);
      host.Present(ended);
      outcome = ended.Kind;
      result.Status = ExitStatusOf(ended);
      result.DiskFull =
          ended.Kind == TRunOutcomeKind::IoFailure && ended.IoCode == io_code::DiskFull;
    } catch (const TIoError& failure) {
      // A wait that a signal ended (a pipe's open) is the stop's to report, below.
      if (SystemErrnoOf(failure.Code) != EINTR || InterruptSignal() == 0) {
        host.ReportIoFailure(failure, job.Source, job.Target, run.FailedOutcome(failure).Left);
      }
      result.DiskFull = failure.Code == io_code::DiskFull;
    } catch (const std::exception& failure) {
      host.ReportFailure(FailureText(failure), LeftAfterFailure(run, job.Target));
    } catch (...) {
      host.ReportFailure(Tr("Unexpected failure"), LeftAfterFailure(run, job.Target));
    }
  }
  if (const int signal = InterruptSignal(); signal != 0) {
    host.PrintMessage(InterruptedText(signal, job.Target, started, outcome));
    result.Status = exit_status::InterruptedBase + signal;
    return result;
  }
  // The conversion is done, but a log line it could not write is an I/O failure too.
  if (host.LogFailed()) result.Status = std::max(result.Status, exit_status::IoFailure);
  return result;
}

int ConvertFile(const TConversionJob& job, std::optional<int> layoutIndex, TConversionRun& run,
                TTerminalHost& host) {
  return ConvertOneFile(job, layoutIndex, run, host).Status;
}

namespace {

using TClock = std::chrono::steady_clock;

// How often the reports of files converted side by side are written, at the latest.
constexpr std::chrono::milliseconds ReportInterval{40};

// Makes the folders of a tree's targets under the target folder, each once; safe from several
// threads. Each is reached from the target folder down without following a symbolic link, so no
// folder is made, nor a target written, outside it. Without a tree (`top` empty) it makes none:
// a target named in a folder that does not exist fails to open, and nothing is made on the way.
class TTargetFolders {
 public:
  explicit TTargetFolders(const std::string& top) : Top(top) {}

  // The failure's text when the target's folder could not be made; empty when it is there.
  std::string Make(const std::string& targetPath) {
    const std::size_t slash = targetPath.rfind('/');
    if (Top.empty() || slash == std::string::npos || slash <= Top.size() ||
        !targetPath.starts_with(Top)) {
      return {};
    }
    const std::string folder = targetPath.substr(0, slash);
    const std::lock_guard lock(Mutex);
    if (Made.contains(folder)) return {};
    const TMessageText failure = MakeBatchFolder(Top, folder.substr(Top.size()));
    if (!failure.Empty()) return ErrorReportText(Tr(failure));
    Made.insert(folder);
    return {};
  }

 private:
  const std::string Top;
  std::mutex Mutex;
  std::set<std::string> Made;
};

// One batch: the runs, the order of its reports, its progress line and its summary.
class TBatch {
 public:
  // `parallel` files walk at once; with `closeAside`, one more thread closes a file's target while
  // the next file walks.
  TBatch(const TCliOptions& options, std::vector<TConversionJob> jobs, TFileSystem& files,
         TTerminalHost& host, TTerminalSettings terminal, TRunSettings settings, unsigned parallel,
         bool closeAside)
      : Options(options),
        Jobs(std::move(jobs)),
        Files(files),
        Host(host),
        Terminal(terminal),
        Settings(std::move(settings)),
        Parallel(parallel),
        Serving(parallel + (closeAside && Jobs.size() > parallel ? 1 : 0)),
        Folders(options.Tree.Recursive ? options.Tree.TargetFolder : std::string()),
        ShowProgress(terminal.ShowProgress && Jobs.size() > 1) {
    Tally.Files = Jobs.size();
    Tally.Jobs = Parallel;
    if (ShowProgress) {
      // Only for the progress line: a stat a file, before the first one starts.
      for (const TConversionJob& job : Jobs) {
        const std::optional<TFileFacts> facts = FileFactsOf(job.Source);
        if (facts && facts->Kind == TFileKind::Regular) TotalBytes += facts->Size;
      }
    }
  }

  // Converts every file; returns the worst status, or 128 + the signal.
  int Run() {
    const TClock::time_point start = TClock::now();
    int worst = Serving > 1 ? RunSideBySide() : RunInTurn();
    Tally.Seconds = std::chrono::duration<double>(TClock::now() - start).count();
    if (ShowProgress) Host.ShowBatchProgress({});
    Tally.NotStarted = Tally.Files - Done;
    Tally.ExitStatus = worst;
    return worst;
  }

  TBatchTally& Summary() { return Tally; }

 private:
  // The target's folder first, for a tree; then the run.
  TFileResult ConvertJob(const TConversionJob& job, TConversionRun& run, TTerminalHost& host) {
    if (InterruptSignal() == 0) {
      if (const std::string failure = Folders.Make(job.Target); !failure.empty()) {
        host.BeginFile(job.Source, job.Target);
        host.PrintMessage(failure);
        return {};
      }
    }
    return ConvertOneFile(job, Options.LayoutIndex, run, host);
  }

  // Counts a file whose reports are out; returns its status.
  int Count(const TFileResult& result) {
    ++Done;
    Tally.Add(result.Status);
    Tally.Bytes += result.Bytes;
    DoneBytes += result.Bytes;
    if (ShowProgress && Done < Jobs.size()) {
      const TClock::time_point now = TClock::now();
      if (now - LastDrawn >= std::chrono::milliseconds(100)) {
        LastDrawn = now;
        Host.ShowBatchProgress(BatchProgressText(Done, Jobs.size(), DoneBytes, TotalBytes));
      }
    }
    return result.Status;
  }

  // One file after the other on this thread, reporting as it goes.
  int RunInTurn() {
    TConversionRun run(Settings, &Files);
    const TInterruptGuard interrupts(run);
    return ConvertInTurn(run);
  }

  int ConvertInTurn(TConversionRun& run) {
    int worst = exit_status::Converted;
    for (const TConversionJob& job : Jobs) {
      const int status = Count(ConvertJob(job, run, Host));
      // A batch stops after the file a signal came during.
      if (status >= exit_status::InterruptedBase) return status;
      worst = std::max(worst, status);
    }
    return worst;
  }

  struct TSlot {
    bool Finished = false;
    TFileResult Result;
    std::vector<TDeferredLine> Lines;
  };

  // Parallel files at once, each on a thread of the batch with a run of its own; the reports
  // of each file are kept and written here in the order of the files, as RunInTurn writes them.
  int RunSideBySide() {
    std::deque<TConversionRun> runs;
    std::vector<TConversionRun*> guarded;
    for (unsigned i = 0; i < Serving; ++i)
      guarded.push_back(&runs.emplace_back(Settings, &Files));
    const TInterruptGuard interrupts(guarded);

    Slots.resize(Jobs.size());
    std::vector<std::thread> threads;
    threads.reserve(runs.size());  // a thread started and then not kept would end the process
    for (TConversionRun& run : runs) {
      try {
        threads.push_back(StartThreadWithoutSignals([this, &run] { Serve(run); }));
      } catch (const std::exception&) {
        break;  // no thread, or no memory for one: fewer threads, the same files
      }
    }
    const std::size_t serving = threads.size();
    // Not even one thread: the files in turn, here.
    if (serving == 0) return ConvertInTurn(runs.front());

    int worst = exit_status::Converted;
    std::size_t reported = 0;
    for (;;) {
      std::vector<TSlot> ready;
      bool over = false;
      {
        std::unique_lock lock(Mutex);
        // The threads say only when they end: reports a few hundredths of a second late cost
        // nothing, a wake for every file cost a context switch each (3,600 for 2,000 files).
        Changed.wait_for(lock, ReportInterval, [&] {
          return (reported < Slots.size() && Slots[reported].Finished) || Ended == serving;
        });
        while (reported < Slots.size() && Slots[reported].Finished)
          ready.push_back(std::move(Slots[reported++]));
        over = Ended == serving && (reported == Slots.size() || !Slots[reported].Finished);
      }
      for (TSlot& slot : ready) {
        TFileResult& result = slot.Result;
        // The log lines go out here, in order; one that fails is an I/O failure of its file.
        if (Host.Replay(slot.Lines) && result.Status < exit_status::InterruptedBase) {
          result.Status = std::max(result.Status, exit_status::IoFailure);
        }
        worst = std::max(worst, Count(result));
      }
      if (over) break;
    }
    for (std::thread& thread : threads)
      thread.join();
    if (const int signal = InterruptSignal(); signal != 0) {
      return exit_status::InterruptedBase + signal;
    }
    return worst;
  }

  // A thread of the batch: the next file not taken, once fewer than Parallel files walk, until
  // none is left or a signal came. A file counts as walking from its start to the end of its walk
  // (or of its run, for one that ends before): closing its target leaves room for the next one.
  void Serve(TConversionRun& run) {
    std::vector<TDeferredLine> lines;
    bool walking = false;
    const auto walkEnded = [this, &walking] {
      if (!walking) return;
      walking = false;
      {
        const std::lock_guard lock(Mutex);
        --Walking;
      }
      RoomToWalk.notify_one();
    };
    TTerminalSettings terminal = Terminal;
    terminal.Deferred = &lines;
    terminal.ShowProgress = false;
    terminal.WalkEnded = walkEnded;
    std::ostringstream noMessages;  // a deferring host writes nothing itself
    TTerminalHost host(terminal, noMessages);
    for (;;) {
      std::size_t job = 0;
      bool besideAClose = false;
      {
        std::unique_lock lock(Mutex);
        RoomToWalk.wait(lock, [&] {
          return Walking < Parallel || InterruptSignal() != 0 || Next == Jobs.size();
        });
        if (InterruptSignal() != 0 || Next == Jobs.size()) break;
        job = Next++;
        ++Walking;
        walking = true;
        besideAClose = Parallel == 1 && !EarlierFinished(job);
      }
      // On a disk near full the files go strictly in turn: this one walks once the file before
      // it has closed, as it would after that file alone.
      if (besideAClose && !RoomForTwo(Jobs[job - 1], Jobs[job])) {
        std::unique_lock lock(Mutex);
        SlotFinished.wait(lock, [&] { return EarlierFinished(job); });
        besideAClose = false;
      }
      lines.clear();
      TFileResult result = ConvertJob(Jobs[job], run, host);
      // Files in turn: this one must end as it would alone, after the file before it. One that
      // ran out of space while the file before it was still closing (whose last writes may have
      // failed too, and given their space back) runs again once that file is done, before the
      // next file walks.
      if (result.DiskFull && walking && besideAClose) {
        {
          std::unique_lock lock(Mutex);
          SlotFinished.wait(lock, [&] { return EarlierFinished(job); });
        }
        lines.clear();
        result = ConvertJob(Jobs[job], run, host);
      }
      walkEnded();
      {
        const std::lock_guard lock(Mutex);
        Slots[job].Result = result;
        Slots[job].Lines = std::move(lines);
        Slots[job].Finished = true;
      }
      SlotFinished.notify_all();
      lines = {};
    }
    {
      const std::lock_guard lock(Mutex);
      ++Ended;
    }
    Changed.notify_all();
    // A thread that waits for room sees the end of the files or the signal too.
    RoomToWalk.notify_all();
  }

  // Whether every file before `job` has finished; under Mutex.
  bool EarlierFinished(std::size_t job) {
    while (FinishedFiles < Slots.size() && Slots[FinishedFiles].Finished)
      ++FinishedFiles;
    return FinishedFiles >= job;
  }

  const TCliOptions& Options;
  const std::vector<TConversionJob> Jobs;
  TFileSystem& Files;
  TTerminalHost& Host;
  TTerminalSettings Terminal;
  TRunSettings Settings;
  unsigned Parallel;
  unsigned Serving;  // threads that take files
  TTargetFolders Folders;
  bool ShowProgress;
  TBatchTally Tally;
  std::uint64_t Done = 0;
  std::uint64_t DoneBytes = 0;
  std::uint64_t TotalBytes = 0;
  TClock::time_point LastDrawn = TClock::now();

  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<TSlot> Slots;  // one a file, in the order of the files
  std::size_t Next = 0;      // the first file no thread has taken
  std::size_t Ended = 0;     // threads that took their last file
  std::size_t Walking = 0;   // files taken whose walk is not over
  std::condition_variable RoomToWalk;
  std::condition_variable SlotFinished;
  std::size_t FinishedFiles = 0;  // files from the first on that have all finished
};

// The creation options of the targets: the flags' own, then those of --option.
TOutputOptions RunOptions(const TCliOptions& options) {
  TOutputOptions runOptions = AttributeOptions(options.Attributes);
  if (options.StrictFields) runOptions.push_back({"STRICT_FIELDS", "YES"});
  runOptions.insert(runOptions.end(), options.OutputOptions.begin(), options.OutputOptions.end());
  return runOptions;
}

// SONDRIX_PORTABLE_PATHS: "1" takes the portable twins of the vector paths, as on a processor
// without the vector instructions; "0", empty or unset, the default. None for any other value.
std::optional<bool> PortablePathsAsked() {
  const char* value = std::getenv("SONDRIX_PORTABLE_PATHS");
  if (value == nullptr || *value == '\0' || std::string_view(value) == "0") return false;
  if (std::string_view(value) == "1") return true;
  return std::nullopt;
}

}  // namespace

int ConvertAll(const TCliOptions& options) {
  AdoptUserLocale();
#if defined(__GLIBC__)
  // A run's buffers (the source's 64 KiB, the writer's two blocks of 512 KiB) are freed at its
  // end; by default the C library gives the top of the heap back to the system then, and the next
  // file takes it again, page by page, each page zeroed by the kernel. Kept, the next run finds
  // them: a batch of 2,000 sources of 4-80 KiB spent a third of its time in brk and page faults.
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
  TRunSettings settings;
  settings.DecimalSeparator = options.DecimalSeparator.value_or(UserDecimalSeparator());
  settings.Sync = options.Sync;
  settings.Output = options.Output;
  settings.Options = RunOptions(options);
  // A way round the own coder of NetCDF chunks without another build: "libdeflate" or "own".
  if (const char* coder = std::getenv("SONDRIX_NETCDF_CODER"); coder && *coder) {
    const TOutputOption option{"CHUNK_CODER", coder};
    if (!OutputOptionsRefusal({&option, 1}).Empty()) {
      std::cerr << std::string(ProgramName) + ": " +
                       Tr("SONDRIX_NETCDF_CODER must be 'libdeflate' or, where the build has it, "
                          "'own', not '{1}'.",
                          {ShownText(coder)}) +
                       "\n";
      return exit_status::Usage;
    }
    // Before those of --option, which may choose otherwise.
    settings.Options.insert(settings.Options.begin(), option);
  }
  if (const std::optional<bool> portable = PortablePathsAsked()) {
    settings.PortablePaths = *portable;
  } else {
    std::cerr << std::string(ProgramName) + ": " +
                     Tr("SONDRIX_PORTABLE_PATHS must be '0' or '1', not '{1}'.",
                        {ShownText(std::getenv("SONDRIX_PORTABLE_PATHS"))}) +
                     "\n";
    return exit_status::Usage;
  }

  std::vector<TConversionJob> jobs = options.Jobs;
  std::vector<TTreeProblem> problems;
  if (options.Tree.Recursive) {
    TSourceTree tree = ListSourceTree(options.Tree);
    // One target per source, none of them a source: checked before any file is touched.
    if (const TMessageText collision = BatchCollision(tree.Jobs); !collision.Empty()) {
      std::cerr << std::string(ProgramName) + ": " + ShownText(Tr(collision)) + "\n" +
                       Tr("Try '{1} --help' for more information.", {ProgramName}) + "\n";
      return exit_status::Usage;
    }
    jobs = std::move(tree.Jobs);
    problems = std::move(tree.Problems);
  }

  std::optional<TLogFile> log;
  if (options.LogPath) {
    // Before anything is written: a log that is a source would change it, one that is a target
    // would go on into a file the run replaced.
    if (const TMessageText collision = LogCollision(*options.LogPath, jobs); !collision.Empty()) {
      std::cerr << std::string(ProgramName) + ": " + ShownText(Tr(collision)) + "\n" +
                       Tr("Try '{1} --help' for more information.", {ProgramName}) + "\n";
      return exit_status::Usage;
    }
    try {
      log.emplace(*options.LogPath);
    } catch (const std::exception& failure) {
      std::cerr << (std::string(ProgramName) + ": " + ShownText(*options.LogPath) + ": " +
                    ErrorReportText(FailureText(failure)) + "\n");
      return exit_status::IoFailure;
    }
  }

  TTerminalSettings terminal;
  terminal.AssumeYes = options.AssumeYes;
  terminal.Quiet = options.Quiet;
  terminal.AskOnTerminal = StandardInputIsTerminal();
  terminal.ShowProgress = StandardErrorIsTerminal();
  terminal.Log = log ? &*log : nullptr;
  TTerminalHost host(terminal, std::cerr);

  // Decided once for the batch. Files side by side share the processors out: as many files as
  // processors, each walk on one thread; fewer files, and a large one takes its share (a second
  // walk thread, the writer's). Questions are asked one at a time.
  const unsigned processors = AvailableProcessors();
  unsigned parallel = options.Parallel.value_or(processors);
  if (terminal.AskOnTerminal && !terminal.AssumeYes) parallel = 1;
  parallel = static_cast<unsigned>(std::clamp<std::size_t>(jobs.size(), 1, parallel));
  settings.WalkPlan = TWalkPlan{.Processors = std::max(processors / parallel, 1U)};

  int worst = exit_status::Converted;
  TBatchTally problemTally;
  for (const TTreeProblem& problem : problems) {
    host.BeginFile(problem.Path, {});
    host.PrintMessage(problem.Text);
    worst = std::max(worst, problem.Status);
    if (problem.Status != 0) problemTally.Add(problem.Status);
  }

  // A processor left over closes each target while the next file walks: with one file at a time
  // the second processor had nothing to do between the walks of small files (2,000 sources of
  // 4-80 KiB on 2 processors, -j 1: 0.247 -> 0.178 s, against 0.155 s as one file). Not on a
  // terminal, where files in turn show their own progress line and questions come one at a time.
  const bool closeAside =
      processors > parallel && !terminal.ShowProgress && !terminal.AskOnTerminal;
  // Every run of the batch places its targets by these rules; the file system keeps no state.
  TTargetRules rules;
  rules.BatchFolder = options.BatchFolder;
  rules.InPlaceLinks = options.InPlace;
  const std::shared_ptr<TFileSystem> files = NewSystemFileSystem(rules);
  TBatch batch(options, std::move(jobs), *files, host, terminal, settings, parallel, closeAside);
  const int status = batch.Run();
  TBatchTally& tally = batch.Summary();
  tally.IoFailures += problemTally.IoFailures;
  const int exitStatus = status >= exit_status::InterruptedBase ? status : std::max(worst, status);
  tally.ExitStatus = exitStatus;

  const bool isBatch = options.Tree.Recursive || tally.Files > 1;
  const bool interrupted = exitStatus >= exit_status::InterruptedBase;
  switch (options.Summary) {
    case TSummaryFormat::Json:
      std::cout << SummaryJson(tally) << std::flush;
      break;
    case TSummaryFormat::Text:
      host.PrintBatchLine(SummaryText(tally));
      break;
    case TSummaryFormat::Auto:
      // On a terminal only; after a signal the lines of the stop stay the last ones.
      if (isBatch && !interrupted && terminal.ShowProgress) host.PrintBatchLine(SummaryText(tally));
      break;
    case TSummaryFormat::None:
      break;
  }
  return exitStatus;
}

}  // namespace sondrix::cli

// The walk that converts every other chunk of the source on a second thread must give what the
// walk on one thread gives: the same target bytes, the same outcome and failure line, the same
// progress steps, for sources that convert and for sources that fail anywhere, wherever the chunk
// boundaries fall. Tiny chunks put a boundary at nearly every line; tiny chunks also leave the
// second thread too little room, so the first thread finishes those chunks itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SourceGenerator.h"
#include "TestSupport.h"
#include "formats/OutputFormat.h"
#include "port/FileSystem.h"
#include "port/SystemFileSystem.h"
#include "run/StationWalk.h"
#include "run/SummarizingOutput.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"
#include "sondrix/LayoutCatalog.h"
#include "source/SourceText.h"

namespace sondrix::test {
namespace {

using gensource::TLineEnds;
using gensource::TSourceLayout;

struct TChunkedRun {
  TRunOutcome Outcome;
  std::string Target;
  bool TargetExists = false;
  std::vector<std::string> Calls;  // a run of steps is one call here
  std::int64_t Steps = 0;
};

// Settings whose walks have chunks of `chunkSize` bytes and `processors` processors: with 2 the
// sheet's walk runs on one thread and its writer on its own; with 3 the walk takes two threads
// and writes on the first, with more on the writer's own.
TRunSettings Walks(std::size_t chunkSize, unsigned processors = 4, unsigned walkThreads = 0) {
  TRunSettings settings;
  settings.WalkPlan =
      TWalkPlan{.ChunkSize = chunkSize, .Processors = processors, .WalkThreads = walkThreads};
  return settings;
}

TChunkedRun Convert(const TTempDir& dir, int layoutIndex, std::size_t chunkSize,
                    unsigned processors = 4, unsigned walkThreads = 0) {
  TConversionRun run(Walks(chunkSize, processors, walkThreads));
  const std::string target = dir.Path("target.txt");
  std::filesystem::remove(target);
  TRecordingHost host;
  TChunkedRun result;
  result.Outcome = RunPresented(run, dir.Path("source.txt"), target, layoutIndex, host);
  result.TargetExists = std::filesystem::exists(target);
  if (result.TargetExists) result.Target = ReadFile(target);
  result.Calls = host.Calls;
  result.Steps = host.Steps;
  return result;
}

// Runs the source with the walk on one thread, then with each chunk size, writing on the first
// thread or the writer's own, and compares.
void ExpectSameAsOneThread(const std::string& source, int layoutIndex) {
  const TTempDir dir;
  WriteFile(dir.Path("source.txt"), source);
  const TChunkedRun alone = Convert(dir, layoutIndex, 0);
  struct TWalk {
    unsigned ChunkSize;
    unsigned Processors;
    unsigned WalkThreads;
  };
  for (const auto& [chunkSize, processors, walkThreads] :
       {TWalk{7, 3, 0}, TWalk{100, 4, 0}, TWalk{1000, 2, 0}, TWalk{5000, 3, 0}, TWalk{100, 4, 3},
        TWalk{300, 5, 6}}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunkSize) + ", " + std::to_string(processors) +
                 " processors, " + std::to_string(walkThreads) + " walk threads");
    const TChunkedRun chunked = Convert(dir, layoutIndex, chunkSize, processors, walkThreads);
    EXPECT_EQ(chunked.Outcome.Kind, alone.Outcome.Kind);
    EXPECT_EQ(chunked.Outcome.Line, alone.Outcome.Line);
    EXPECT_EQ(chunked.TargetExists, alone.TargetExists);
    // Compared as a flag first: a mismatch of two large targets is not worth printing.
    EXPECT_TRUE(chunked.Target == alone.Target)
        << "targets of " << chunked.Target.size() << " and " << alone.Target.size() << " bytes";
    EXPECT_TRUE(chunked.Calls == alone.Calls) << "host calls differ";
    EXPECT_EQ(chunked.Steps, alone.Steps);
  }
}

std::string Generated(TSourceLayout layout, TLineEnds lineEnds, std::uint64_t seed,
                      std::size_t bytes) {
  gensource::TSourceGenerator generator({layout, lineEnds, seed});
  std::string source;
  while (source.size() < bytes)
    generator.AppendStation(source);
  return source;
}

int IndexOf(TSourceLayout layout) {
  return layout == TSourceLayout::Layout511 ? Layout511Index : Layout31Index;
}

// The start of the line that holds byte `at`.
std::size_t LineStartAt(const std::string& text, std::size_t at) {
  const std::size_t lineFeed = text.rfind('\n', at == 0 ? 0 : at - 1);
  return lineFeed == std::string::npos ? 0 : lineFeed + 1;
}

struct TEdit {
  const char* Name;
  void (*Apply)(std::string& source, std::mt19937_64& random);
};

// Edits near the middle of a source, where chunk boundaries fall for most chunk sizes.
const TEdit Edits[] = {
    {"none", [](std::string&, std::mt19937_64&) {}},
    {"type code of a line in the middle broken",
     [](std::string& s, std::mt19937_64&) { s[LineStartAt(s, s.size() / 2)] = 'x'; }},
    {"a line in the middle removed",
     [](std::string& s, std::mt19937_64&) {
       const std::size_t start = LineStartAt(s, s.size() / 2);
       s.erase(start, s.find('\n', start) + 1 - start);
     }},
    {"a line in the middle doubled",
     [](std::string& s, std::mt19937_64&) {
       const std::size_t start = LineStartAt(s, s.size() / 2);
       s.insert(start, s.substr(start, s.find('\n', start) + 1 - start));
     }},
    {"Ctrl-Z in the middle",
     [](std::string& s, std::mt19937_64&) { s.insert(s.size() / 2, 1, '\x1a'); }},
    {"cut in the middle of a line",
     [](std::string& s, std::mt19937_64&) { s.resize(s.size() / 2 + 3); }},
    {"CRs alone and a CR before a type code",
     [](std::string& s, std::mt19937_64&) {
       s.insert(LineStartAt(s, s.size() / 2), 1, '\r');
       s.insert(s.size() / 3, 1, '\r');
     }},
    {"a data line of 200,000 bytes",
     [](std::string& s, std::mt19937_64&) {
       // The last data record before the middle, made long past its fields.
       std::size_t start = LineStartAt(s, s.size() / 2);
       const std::size_t end = s.find_first_of("\r\n", start);
       s.insert(end, 200'000, '7');
     }},
    {"blank lines",
     [](std::string& s, std::mt19937_64&) { s.insert(LineStartAt(s, s.size() / 2), "\r\n\r\n"); }},
    {"twenty random bytes changed",
     [](std::string& s, std::mt19937_64& random) {
       const char bytes[] = {'\n', '\r', '\x1a', ' ', '0', '9', '3', '1', '5', 'x', '\0'};
       for (int i = 0; i < 20; ++i)
         s[random() % s.size()] = bytes[random() % sizeof bytes];
     }},
};

class ChunkedWalk : public testing::TestWithParam<std::tuple<TSourceLayout, TLineEnds>> {};

TEST_P(ChunkedWalk, GivesWhatOneThreadGives) {
  const auto [layout, lineEnds] = GetParam();
  for (const TEdit& edit : Edits) {
    for (std::uint64_t seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE(std::string(edit.Name) + ", seed " + std::to_string(seed));
      std::string source = Generated(layout, lineEnds, seed, 10'000);
      std::mt19937_64 random(seed);
      edit.Apply(source, random);
      ExpectSameAsOneThread(source, IndexOf(layout));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ChunkedWalk,
    testing::Combine(testing::Values(TSourceLayout::Layout511, TSourceLayout::Layout31),
                     testing::Values(TLineEnds::CrLf, TLineEnds::Lf, TLineEnds::Mixed)));

// A source of many chunks at the size a run uses, with a failure far in: the rows before it come
// from both threads.
TEST(ChunkedWalkAtRunSize, FailureFarIntoALargeSource) {
  std::string source =
      Generated(TSourceLayout::Layout31, TLineEnds::CrLf, 7, 5 * TWalkPlan::DefaultChunkSize);
  source[LineStartAt(source, source.size() - 1000) + 1] = '9';
  const TTempDir dir;
  WriteFile(dir.Path("source.txt"), source);
  const TChunkedRun alone = Convert(dir, Layout31Index, 0);
  const TChunkedRun chunked = Convert(dir, Layout31Index, TWalkPlan::DefaultChunkSize);
  ASSERT_EQ(alone.Outcome.Kind, TRunOutcomeKind::WrongFormat);
  EXPECT_EQ(chunked.Outcome.Kind, TRunOutcomeKind::WrongFormat);
  EXPECT_EQ(chunked.Outcome.Line, alone.Outcome.Line);
  EXPECT_TRUE(chunked.Target == alone.Target);
  EXPECT_GT(alone.Target.size(), source.size());
}

// A reader at an offset shares the first reader's descriptor without moving it.
TEST(SourceTextAtOffsets, ASecondReaderLeavesTheFirstWhereItWas) {
  const TTempDir dir;
  WriteFile(dir.Path("source.txt"), "one\r\ntwo\nthree\r\nfour");
  TSystemFileSystem files;
  TSourceText first(files, 4);
  first.Open(dir.Path("source.txt"));
  EXPECT_EQ(first.ReadLine(), "one");
  TSourceText second(files, 4);
  second.ReadFileOf(first);
  ASSERT_TRUE(second.MoveTo(9));
  EXPECT_EQ(second.ReadLine(), "three");
  EXPECT_EQ(second.Offset(), 16U);
  EXPECT_EQ(first.ReadLine(), "two");
  EXPECT_EQ(first.Offset(), 9U);
  ASSERT_TRUE(first.MoveTo(0));
  EXPECT_EQ(first.ReadLine(), "one");
  EXPECT_EQ(second.ReadLine(), "four");
  EXPECT_TRUE(second.AtEnd());
}

// A line whose CRs are dropped is built aside; a reader that goes back over it reads the bytes as
// they are in the file, not the line as it was given out ("abb").
TEST(SourceTextAtOffsets, BackOverALineWhoseCrsWereDropped) {
  const TTempDir dir;
  WriteFile(dir.Path("source.txt"), "a\rb\r\nc\n");
  TSystemFileSystem files;
  TSourceText source(files);
  source.Open(dir.Path("source.txt"));
  EXPECT_EQ(source.ReadLine(), "ab");
  ASSERT_TRUE(source.MoveTo(0));
  EXPECT_EQ(source.ReadLine(), "ab");
  EXPECT_EQ(source.ReadLine(), "c");
}

}  // namespace
}  // namespace sondrix::test

namespace sondrix::test {
namespace {

// The real files in reads of 512 bytes at most, where a read at an offset past FailFrom from any
// thread other than the test's fails (the second thread's reads once the count pass is done),
// and a write fails once the target would pass WritableBytes.
class TFailingFiles final : public TFileSystem {
 public:
  bool FileExists(const std::string& path) override { return Files.FileExists(path); }
  int OpenForReading(const std::string& path) override { return Files.OpenForReading(path); }
  int OpenForWriting(const std::string& path) override { return Files.OpenForWriting(path); }
  std::size_t Read(int fd, std::span<char> buffer) override { return Files.Read(fd, buffer); }
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override {
    if (std::this_thread::get_id() != Owner && offset >= FailFrom) {
      ++Failures;
      throw TIoError::FromErrno(EIO, {});
    }
    return Files.ReadAt(fd, offset, buffer.first(std::min<std::size_t>(buffer.size(), 512)));
  }
  bool ReadsAt(int fd) override { return Files.ReadsAt(fd); }
  void Write(int fd, std::span<const char> bytes) override {
    if (bytes.size() > WritableBytes - Written) {
      ++Failures;
      throw TIoError::FromErrno(ENOSPC, {});
    }
    Written += bytes.size();
    Files.Write(fd, bytes);
  }
  void Close(int fd) override { Files.Close(fd); }
  void RemoveOpenFile(const std::string& path, int fd) override { Files.RemoveOpenFile(path, fd); }
  bool AllowsConcurrentCalls() const override { return true; }

  std::uint64_t FailFrom = std::numeric_limits<std::uint64_t>::max();
  // The target's size at which the disk is full.
  std::uint64_t WritableBytes = std::numeric_limits<std::uint64_t>::max();
  std::atomic<int> Failures{0};

 private:
  TSystemFileSystem Files;
  std::thread::id Owner = std::this_thread::get_id();
  std::uint64_t Written = 0;  // one target, written by one thread at a time
};

// A read that fails on another thread fails the run as an I/O error, as on the first, and takes
// the unfinished target away. Chunks of 1000 bytes: the second thread's chunk [1000, 2000) fails
// past 1300, once its first read (from 999) has shown the chunk's first station record. Failing
// in that search instead (from 999), it leaves the rest to the first thread, which reads it well.
TEST(ChunkedWalkFailures, AReadFailureOnAnotherThreadIsAnIoFailure) {
  const TTempDir dir;
  WriteFile(dir.Path("source.txt"), Generated(TSourceLayout::Layout31, TLineEnds::CrLf, 5, 10'000));
  for (const unsigned period : {2U, 3U, 4U}) {
    const std::uint64_t chunkStart = 1000;
    for (const std::uint64_t failFrom : {chunkStart + 300, chunkStart - 1}) {
      SCOPED_TRACE(std::to_string(period) + " walk threads, reads fail from " +
                   std::to_string(failFrom));
      TFailingFiles files;
      files.FailFrom = failFrom;
      TConversionRun run(Walks(1000, 5, period), &files);
      TRecordingHost host;
      const TRunOutcome outcome =
          run.Run(dir.Path("source.txt"), dir.Path("target.txt"), Layout31Index, host);
      EXPECT_GT(files.Failures.load(), 0);
      if (failFrom < chunkStart) {
        EXPECT_EQ(outcome.Kind, TRunOutcomeKind::Converted);
        EXPECT_TRUE(std::filesystem::exists(dir.Path("target.txt")));
        std::filesystem::remove(dir.Path("target.txt"));
        continue;
      }
      EXPECT_EQ(outcome.Kind, TRunOutcomeKind::IoFailure);
      EXPECT_EQ(SystemErrnoOf(outcome.IoCode), EIO);
      EXPECT_FALSE(std::filesystem::exists(dir.Path("target.txt")));
    }
  }
}

// A stop during the walk ends it and takes the target away, however many threads walk: from four
// on, the first walks no chunk of its own after the first one and must look for it elsewhere.
TEST(ChunkedWalkStop, AStopDuringTheWalkEndsIt) {
  const TTempDir dir;
  WriteFile(dir.Path("source.txt"),
            Generated(TSourceLayout::Layout511, TLineEnds::CrLf, 3, 300'000));
  const TChunkedRun whole = Convert(dir, Layout511Index, 0);
  ASSERT_GT(whole.Steps, 1000);
  for (const unsigned walkThreads : {2U, 3U, 6U}) {
    SCOPED_TRACE(std::to_string(walkThreads) + " walk threads");
    std::filesystem::remove(dir.Path("target.txt"));
    TConversionRun run(Walks(1000, 6, walkThreads));
    TStoppingHost host(run, whole.Steps / 4);
    EXPECT_EQ(
        RunPresented(run, dir.Path("source.txt"), dir.Path("target.txt"), Layout511Index, host)
            .Kind,
        TRunOutcomeKind::Stopped);
    EXPECT_LT(host.Steps, whole.Steps);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("target.txt")));
  }
}

// The threads of this process, by id.
std::vector<std::string> ThreadIds() {
  std::vector<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.push_back(entry.path().filename().string());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The threads once those that were joined have left /proc/self/task: a joined thread may still
// be listed for a while (under an emulator, whose own thread outlives the program's, for long),
// so the list is read again until `settled` holds of it, for 20 s at most.
template <typename TSettled>
std::vector<std::string> SettledThreadIds(TSettled settled) {
  std::vector<std::string> ids = ThreadIds();
  for (int read = 0; read < 2000 && !settled(ids); ++read) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ids = ThreadIds();
  }
  return ids;
}

std::vector<std::string> SettledThreadIds(const std::vector<std::string>& expected) {
  return SettledThreadIds([&](const std::vector<std::string>& ids) { return ids == expected; });
}

// One run after another keeps the threads of the first (the walk's second, the count pass's, the
// writer's): a batch of files in turn starts none per file. The targets stay those of a walk on
// one thread. A thread started anew for a run has a new id, so the list of the first run's
// threads never comes back once one of them is replaced.
TEST(RunThreads, RunsInTurnStartNoThreadsOfTheirOwn) {
#ifdef _WIN32
  GTEST_SKIP() << "lists the process's threads in /proc/self/task";
#endif
  const TTempDir dir;
  // Past two of the count pass's blocks, so that it takes a second thread too.
  const std::string source = Generated(TSourceLayout::Layout511, TLineEnds::CrLf, 5,
                                       5 * TSourceText::DefaultCountBlockSize / 2);
  WriteFile(dir.Path("source.txt"), source);
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer starts a thread of its own beside the first one the program starts.
  std::thread([] {}).join();
  const std::vector<std::string> before =
      SettledThreadIds([](const std::vector<std::string>& ids) { return ids.size() <= 2; });
#else
  const std::vector<std::string> before = ThreadIds();
#endif
  const TChunkedRun alone = Convert(dir, Layout511Index, 0);
  EXPECT_EQ(SettledThreadIds(before), before);
  for (const unsigned processors : {2U, 4U}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    TConversionRun run(Walks(TWalkPlan::DefaultChunkSize, processors));
    std::vector<std::string> kept;
    for (int turn = 0; turn < 3; ++turn) {
      std::filesystem::remove(dir.Path("target.txt"));
      TRecordingHost host;
      EXPECT_EQ(run.Run(dir.Path("source.txt"), dir.Path("target.txt"), Layout511Index, host).Kind,
                TRunOutcomeKind::Converted);
      EXPECT_EQ(ReadFile(dir.Path("target.txt")), alone.Target);
      // The count pass's second (with 4 the walk's too, in turn) and the writer's, beside those
      // that were there before.
      if (turn == 0) {
        kept = SettledThreadIds([&](const std::vector<std::string>& ids) {
          return ids.size() == before.size() + 2 &&
                 std::includes(ids.begin(), ids.end(), before.begin(), before.end());
        });
        EXPECT_EQ(kept.size(), before.size() + 2);
        EXPECT_TRUE(std::includes(kept.begin(), kept.end(), before.begin(), before.end()));
      }
      EXPECT_EQ(SettledThreadIds(kept), kept);
    }
  }
  EXPECT_EQ(SettledThreadIds(before), before);
}

// A format that implements only what every format writes, with no schedule: the records of the
// whole walk reach its one sink on the walk's own thread, in order, whatever the plan offers.
class TOneThreadOutput final : public TOutputFormat, public TRecordSink {
 public:
  void Open(const std::string&) override {}
  void Begin(const TStationLayout&, const TCruise&) override {}
  TRecordSink& Records() override { return *this; }
  void Close(bool) override {}
  void Discard() override {}

  void PutStation(const TStationRecord& station) override {
    Note();
    Lines.push_back("station " + std::string(station.StationNumber));
  }
  void ResumeStation(const TStationRecord&) override { ++Resumed; }
  void PutLevel(const TLevelRecord& level) override {
    Note();
    Lines.push_back("level " + std::string(level.Values[0].Text));
  }

  std::vector<std::string> Lines;
  int Resumed = 0;
  int ElsewhereCalls = 0;  // calls on any thread but the test's

 private:
  void Note() {
    if (std::this_thread::get_id() != Home) ++ElsewhereCalls;
  }
  std::thread::id Home = std::this_thread::get_id();
};

TEST(ChunkedWalkSchedule, AnOutputWithoutAScheduleTakesTheWholeWalkOnItsThread) {
  const TTempDir dir;
  const std::string text =
      Generated(TSourceLayout::Layout511, TLineEnds::CrLf, 11, 6 * TWalkPlan::DefaultChunkSize);
  WriteFile(dir.Path("source.txt"), text);
  const TLayoutEntry& entry = BuiltInLayouts().At(Layout511Index);
  const auto walk = [&](TOutputFormat& output, TWalkPlan plan) {
    TSystemFileSystem files;
    TSourceText source(files);
    source.Open(dir.Path("source.txt"));
    TRecordingHost host;
    const std::atomic<bool> noStop{false};
    const TWalkResult result =
        TStationWalk(*entry.Layout, ".", plan).Run(source, output, host, noStop);
    EXPECT_EQ(result.End, TWalkEnd::Completed);
    return host.Steps;
  };
  TOneThreadOutput alone;
  const std::int64_t aloneSteps = walk(alone, {.ChunkSize = 0, .Processors = 1});
  ASSERT_GT(alone.Lines.size(), 1000u);

  for (const TWalkPlan plan : {TWalkPlan{.ChunkSize = 4096, .Processors = 4},
                               TWalkPlan{.ChunkSize = 4096, .Processors = 8, .WalkThreads = 6}}) {
    SCOPED_TRACE(std::to_string(plan.Processors) + " processors");
    auto output = std::make_unique<TOneThreadOutput>();
    TOneThreadOutput& inner = *output;
    // As a run holds it: the summary neither gives it a schedule nor asks one of it.
    TSummarizingOutput summarizing(std::move(output));
    EXPECT_EQ(summarizing.Schedule(), nullptr);
    EXPECT_EQ(summarizing.NewChunkSink(4096), nullptr);
    EXPECT_EQ(walk(summarizing, plan), aloneSteps);
    EXPECT_TRUE(inner.Lines == alone.Lines) << inner.Lines.size() << " records";
    EXPECT_EQ(inner.ElsewhereCalls, 0);
    EXPECT_EQ(inner.Resumed, 0);
    const TWrittenSummary summary = summarizing.Summary();
    EXPECT_EQ(summary.Stations + summary.Rows, static_cast<std::int64_t>(alone.Lines.size()));
    EXPECT_EQ(summary.Rows, aloneSteps);
  }
}

// A disk that fills up during the two-thread walk fails the run as an I/O error and takes the
// unfinished target away, whichever thread writes.
TEST(ChunkedWalkFailures, AFullDiskIsAnIoFailure) {
  const TTempDir dir;
  WriteFile(dir.Path("source.txt"), Generated(TSourceLayout::Layout511, TLineEnds::CrLf, 9,
                                              3 * TWalkPlan::DefaultChunkSize));
  for (const unsigned processors : {2U, 3U, 4U}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    TFailingFiles files;
    files.WritableBytes = 2 * TWalkPlan::DefaultChunkSize;
    TConversionRun run(Walks(TWalkPlan::DefaultChunkSize, processors), &files);
    TRecordingHost host;
    const TRunOutcome outcome =
        run.Run(dir.Path("source.txt"), dir.Path("target.txt"), Layout511Index, host);
    EXPECT_GT(files.Failures.load(), 0);
    EXPECT_EQ(outcome.Kind, TRunOutcomeKind::IoFailure);
    EXPECT_EQ(outcome.IoCode, io_code::DiskFull);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("target.txt")));
  }
}

// The count pass on two threads, block by block, against the count on one.
TEST(CountOnTwoThreads, CountsAsOneThreadDoes) {
  std::mt19937_64 random(11);
  std::vector<std::string> texts = {"",          "a",      "a\n",      "\n\n",     "a\r\nb", "\x1a",
                                    "a\n\x1a\n", "ab\x1a", "a\nb\x1a", "\r\r\n\r", "\n\x1a"};
  const char bytes[] = {'\n', '\r', '\x1a', 'a', ' '};
  for (int i = 0; i < 40; ++i) {
    std::string text(random() % 300, 'x');
    for (char& c : text) {
      // Mostly text with line ends, now and then a Ctrl-Z.
      const auto pick = random() % 100;
      c = pick < 15 ? '\n' : pick < 20 ? '\r' : pick < 21 ? '\x1a' : bytes[3 + pick % 2];
    }
    texts.push_back(text);
  }
  const TTempDir dir;
  TSystemFileSystem files;
  for (const std::string& text : texts) {
    WriteFile(dir.Path("source.txt"), text);
    TSourceText alone(files);
    alone.Open(dir.Path("source.txt"));
    const std::int64_t expected = alone.SkipRemainingLines();
    for (const std::size_t blockSize : {1U, 2U, 3U, 7U, 64U, 1U << 20}) {
      TSourceText source(files, 5);
      source.Open(dir.Path("source.txt"));
      EXPECT_EQ(source.CountRemainingLines(blockSize), expected)
          << "block size " << blockSize << ", text \"" << text << "\"";
    }
  }
}

}  // namespace
}  // namespace sondrix::test

// Whole runs of both layouts over real files, with one operation of the file layer made to fail:
// a full disk at the n-th block of the target, a read error in the middle of the walk, an open or
// close that fails, and a source that changes between the count pass and the walk. Each must end
// the way the run promises: a wrong-format report at the right line inside the walk, an
// exception with the right code outside it, no descriptor left open and the source unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "SheetHeaders.h"
#include "TestSupport.h"
#include "formats/odv/OdvSheetWriter.h"
#include "layouts/tgm511/Layout511.h"
#include "port/SystemFileSystem.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"

namespace sondrix {
namespace {

using test::Layout31Header;
using test::Layout511Header;

using test::ReadFile;
using test::TRecordingHost;
using test::TTempDir;
using test::WriteFile;

enum class TOp { Open, Read, Write, Close };

// Which call fails: the n-th call of an operation on one file. The source is opened twice per run
// (first line and count pass, walk), named "source#1" and "source#2"; the target is "target".
struct TFault {
  std::string File;
  TOp Op = TOp::Open;
  int Nth = 1;
  int Errno = EIO;
};

// The real files, except for the one call a test makes fail. Reads hand out at most ReadChunk
// bytes, as the interface allows, so a source is read in many calls; a failing write puts half of
// its bytes on the disk first, as a filling disk does.
class TFaultyFileSystem final : public TFileSystem {
 public:
  static constexpr std::size_t ReadChunk = 64 * 1024;

  explicit TFaultyFileSystem(std::optional<TFault> fault = {}) : Fault(std::move(fault)) {}

  bool FileExists(const std::string& path) override { return Real.FileExists(path); }

  int OpenForReading(const std::string& path) override {
    const std::string name = "source#" + std::to_string(++SourceOpens);
    FailIfChosen(name, TOp::Open);
    return Opened(name, Real.OpenForReading(path));
  }

  int OpenForWriting(const std::string& path) override {
    FailIfChosen("target", TOp::Open);
    return Opened("target", Real.OpenForWriting(path));
  }

  std::size_t Read(int fd, std::span<char> buffer) override {
    FailIfChosen(Names.at(fd), TOp::Read);
    return Real.Read(fd, buffer.first(std::min(buffer.size(), ReadChunk)));
  }

  void Write(int fd, std::span<const char> bytes) override {
    if (Chosen(Names.at(fd), TOp::Write)) {
      Real.Write(fd, bytes.first(bytes.size() / 2));
      Written += bytes.size() / 2;
      throw TIoError::FromErrno(Fault->Errno, {});
    }
    Real.Write(fd, bytes);
    Written += bytes.size();
  }

  // A close that fails has still released the descriptor, as on Linux.
  void Close(int fd) override {
    const bool fails = Chosen(Names.at(fd), TOp::Close);
    Names.erase(fd);
    Real.Close(fd);
    if (fails) throw TIoError::FromErrno(Fault->Errno, {});
  }

  void RemoveOpenFile(const std::string& path, int fd) override {
    Removed = true;
    Real.RemoveOpenFile(path, fd);
  }

  std::size_t Written = 0;  // bytes that reached the target
  bool Removed = false;     // the run removed its target
  int SourceOpens = 0;

 private:
  int Opened(const std::string& name, int fd) {
    Names[fd] = name;
    return fd;
  }

  bool Chosen(const std::string& name, TOp op) {
    const int call = ++Calls[{name, op}];
    return Fault && Fault->File == name && Fault->Op == op && Fault->Nth == call;
  }

  void FailIfChosen(const std::string& name, TOp op) {
    if (Chosen(name, op)) throw TIoError::FromErrno(Fault->Errno, {});
  }

  std::optional<TFault> Fault;
  TSystemFileSystem Real;
  std::map<int, std::string> Names;
  std::map<std::pair<std::string, TOp>, int> Calls;
};

int OpenDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A source of one layout built from its worked example: station records announcing a chosen
// number of data records, and where each row of the target comes from.
struct TLayoutSample {
  const char* Name;
  int LayoutIndex;
  std::string Station;  // the worked example's station record
  std::string Data;     // and one of its data records
  int CountColumn;      // where the count field starts
  int CountWidth;
  int CountBias;  // what the count field holds beyond the number of data records
  std::string WrongFormatPrefix;

  std::string StationWithCount(std::string_view count) const {
    std::string line = Station;
    const std::string field =
        std::string(static_cast<std::size_t>(CountWidth), ' ') + std::string(count);
    line.replace(static_cast<std::size_t>(CountColumn - 1), static_cast<std::size_t>(CountWidth),
                 field.substr(field.size() - static_cast<std::size_t>(CountWidth)));
    return line;
  }
  std::string StationFor(int dataRecords) const {
    return StationWithCount(std::to_string(dataRecords + CountBias));
  }
  // The stations before the wrong line stay, in a complete target.
  std::string WrongFormatBox(std::int64_t line, const std::string& target) const {
    return "box error ok: " + WrongFormatPrefix + std::to_string(line) +
           ".\rThe stations before line " + std::to_string(line) +
           " were kept in a complete file at " + target + ".";
  }
};

const TLayoutSample Layout511Sample{
    "Layout511",
    Layout511Index,
    "1000151102004200012014420N03415W99071508450000001250",
    "10001512000000  101523181230000000 645812    12    85 031234   512     57123",
    9,
    2,
    1,
    "Wrong file format.\rLine No "};
const TLayoutSample Layout31Sample{"Layout31",
                                   Layout31Index,
                                   "31     20123  0450144305N034127E198707151340        125017",
                                   "32  125 812318050",
                                   5,
                                   4,
                                   0,
                                   "Wrong file format.\rLine No "};

struct TSource {
  std::string Text;
  std::vector<std::int64_t> RowLines{0};  // RowLines[r]: the source line of row r (1-based)
  std::int64_t Lines = 0;

  void Add(const std::string& line) {
    Text += line + "\r\n";
    ++Lines;
  }
};

TSource Stations(const TLayoutSample& layout, int stations, int dataRecords) {
  TSource source;
  for (int s = 0; s < stations; ++s) {
    source.Add(layout.StationFor(dataRecords));
    for (int d = 0; d < dataRecords; ++d) {
      source.Add(layout.Data);
      source.RowLines.push_back(source.Lines);
    }
  }
  return source;
}

// A source whose target needs a little over two and a half write blocks.
TSource LargeSource(const TLayoutSample& layout) {
  const int dataRecords = layout.LayoutIndex == Layout511Index ? 98 : 500;
  const int stations = layout.LayoutIndex == Layout511Index ? 160 : 64;
  return Stations(layout, stations, dataRecords);
}

class FaultInjection : public testing::TestWithParam<TLayoutSample> {
 protected:
  const TLayoutSample& Layout() const { return GetParam(); }

  TRunSettings Settings() const { return {}; }

  TRunOutcome Run(TFileSystem& files) {
    TConversionRun run(Settings(), &files);
    return test::RunPresented(run, Source, Target, Layout().LayoutIndex, Host);
  }

  // The target a run without faults writes, and the outcome it reports.
  std::string CleanRun(const TSource& source) {
    WriteFile(Source, source.Text);
    TFaultyFileSystem files;
    TRecordingHost host;
    TConversionRun run(Settings(), &files);
    test::RunPresented(run, Source, Target, Layout().LayoutIndex, host);
    std::string target = ReadFile(Target);
    std::filesystem::remove(Target);
    return target;
  }

  // Runs with the fault; the run must leave with a TIoError of this code and text and give no
  // report of its own.
  void ExpectFailureLeavesRun(TFileSystem& files, int code, const std::string& text) {
    try {
      Run(files);
      ADD_FAILURE() << "expected an I/O failure to leave the run";
    } catch (const TIoError& error) {
      EXPECT_EQ(error.Code, code);
      EXPECT_EQ(error.what(), text);
    }
    for (const std::string& call : Host.Calls) {
      EXPECT_FALSE(call.starts_with("box") || call.starts_with("cue") || call.starts_with("log"))
          << "the run reported on its own: " << call;
    }
  }

  // The run reports the I/O failure as what it is, hides the indicator and removes the target
  // it had begun: what is left of it would pass for a result.
  void ExpectIoFailureReported(const TRunOutcome& outcome, const TFaultyFileSystem& files,
                               const std::string& text) {
    EXPECT_EQ(outcome.Kind, TRunOutcomeKind::IoFailure);
    EXPECT_EQ(outcome.FailureText, text);
    ASSERT_FALSE(Host.Calls.empty());
    EXPECT_EQ(Host.Calls.back(), "box error ok: " + text + ".\rNo file is left at " + Target + ".");
    EXPECT_EQ(outcome.Left, TTargetLeft::Nothing);
    EXPECT_EQ(Host.Position, 0);
    EXPECT_FALSE(Host.Visible);
    EXPECT_TRUE(files.Removed);
    EXPECT_FALSE(std::filesystem::exists(Target));
  }

  void ExpectWrongFormatAt(std::int64_t line) {
    ASSERT_FALSE(Host.Calls.empty());
    EXPECT_EQ(Host.Calls.back(), Layout().WrongFormatBox(line, Target));
    EXPECT_EQ(Host.Position, 0);
    EXPECT_FALSE(Host.Visible);
  }

  void SetUp() override { DescriptorsBefore = OpenDescriptorCount(); }
  void TearDown() override { EXPECT_EQ(OpenDescriptorCount(), DescriptorsBefore); }

  TTempDir Dir;
  std::string Source = Dir.Path("st.dat");
  std::string Target = Dir.Path("st.txt");
  TRecordingHost Host;
  int DescriptorsBefore = 0;
};

// A disk that fills up or a source that cannot be read is no fault of the source: wherever it
// happens inside the walk or in the last block at its end, the run says so and names the error.
TEST_P(FaultInjection, ReadAndWriteFailuresInTheWalkAreReportedAsIoFailures) {
  TSource source = LargeSource(Layout());
  const std::string clean = CleanRun(source);
  const auto lastBlock = static_cast<int>((clean.size() + TOdvSheetWriter::DefaultBlockSize - 1) /
                                          TOdvSheetWriter::DefaultBlockSize);
  ASSERT_GT(lastBlock, 2) << "the source must fill two blocks";
  const auto reads = static_cast<int>(source.Text.size() / TFaultyFileSystem::ReadChunk);
  ASSERT_GE(reads, 3);
  const struct {
    const char* Name;
    TFault Fault;
    std::string Text;
  } cases[] = {
      {"FullDiskAtBlock1", {"target", TOp::Write, 1, ENOSPC}, "I/O error 112"},
      {"FullDiskAtBlock2", {"target", TOp::Write, 2, ENOSPC}, "I/O error 112"},
      {"FullDiskAtTheLastBlock", {"target", TOp::Write, lastBlock, ENOSPC}, "I/O error 112"},
      {"ReadFailsEarly", {"source#2", TOp::Read, 2, EIO}, "I/O error 5"},
      {"ReadFailsAtTheEnd", {"source#2", TOp::Read, reads, EIO}, "I/O error 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Host = {};
    TFaultyFileSystem files(c.Fault);
    ExpectIoFailureReported(Run(files), files, c.Text);
    if (Layout().LayoutIndex == Layout511Index) {
      EXPECT_EQ(Host.Calls.end()[-2], "log: 12.05.2004 14:03:27- Conversion FROM " + Source +
                                          " TO " + Target + " failed: " + c.Text + ".");
      EXPECT_EQ(Host.Calls.end()[-3], "cue attention");
    } else {
      EXPECT_EQ(Host.Calls.end()[-2], "cue attention");
    }
    EXPECT_EQ(ReadFile(Source), source.Text);
  }
}

// After a wrong line the rows before it are written out; a full disk then outranks the wrong
// line, since not even those rows are there.
TEST_P(FaultInjection, FullDiskAfterAWrongLineIsReportedAsTheIoFailure) {
  TSource source = LargeSource(Layout());
  source.Add("bad");
  const std::string clean = CleanRun(source);
  const auto lastBlock = static_cast<int>((clean.size() + TOdvSheetWriter::DefaultBlockSize - 1) /
                                          TOdvSheetWriter::DefaultBlockSize);
  TFaultyFileSystem files(TFault{"target", TOp::Write, lastBlock, ENOSPC});
  ExpectIoFailureReported(Run(files), files, "I/O error 112");
  EXPECT_EQ(ReadFile(Source), source.Text);
}

// A close that fails has released the descriptor, so the file can no longer be told apart
// from one put in its place: the failure is reported and the file left alone.
TEST_P(FaultInjection, TargetCloseFailureIsReportedAndTheFileLeftAlone) {
  WriteFile(Source, Stations(Layout(), 2, 3).Text);
  TFaultyFileSystem files(TFault{"target", TOp::Close, 1, ENOSPC});
  const TRunOutcome outcome = Run(files);
  EXPECT_EQ(outcome.Kind, TRunOutcomeKind::IoFailure);
  EXPECT_EQ(Host.Calls.back(), "box error ok: I/O error 112.\rNo file is left at " + Target + ".");
  EXPECT_FALSE(Host.Visible);
  EXPECT_FALSE(files.Removed);
}

// A host that shows no progress has no use for the count: the source is opened and read once,
// back to its first line in the buffer, and the target is the same to the byte. A first line
// longer than the buffer is read again by opening the file again, on a file system that cannot
// read at an offset as this one.
class TNoProgressHost final : public TRecordingHost {
 public:
  bool WantsLineCount() const override { return false; }
};

TEST_P(FaultInjection, WithoutProgressTheSourceIsReadOnce) {
  const std::string longLine = Layout().StationFor(2) + std::string(200000, ' ');
  const struct {
    const char* Name;
    TSource Source;
    int Opens;
  } cases[] = {
      {"Small", Stations(Layout(), 2, 3), 1},
      {"Large", LargeSource(Layout()), 1},
      {"FirstLineLongerThanTheBuffer",
       [&] {
         TSource source;
         source.Add(longLine);
         source.Add(Layout().Data);
         source.Add(Layout().Data);
         return source;
       }(),
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string clean = CleanRun(c.Source);
    TFaultyFileSystem files;
    TNoProgressHost host;
    host.MaxValue = -1;
    TConversionRun run(Settings(), &files);
    const TRunOutcome outcome = test::RunPresented(run, Source, Target, Layout().LayoutIndex, host);
    EXPECT_EQ(outcome.Kind, TRunOutcomeKind::Converted);
    EXPECT_EQ(files.SourceOpens, c.Opens);
    EXPECT_EQ(host.MaxValue, 0);
    EXPECT_EQ(ReadFile(Target), clean);
    std::filesystem::remove(Target);
  }
}

struct TOutsideCase {
  const char* Name;
  TFault Fault;
  int Code;
  std::string Text;
  std::vector<std::string> Calls;  // what the host saw before the failure
};

// Outside the walk nothing is caught: the failure leaves the run with its own code and text,
// after whatever host calls came before it.
TEST_P(FaultInjection, FailuresOutsideTheWalkLeaveTheRunWithTheirCode) {
  const TSource source = Stations(Layout(), 2, 3);
  const std::vector<std::string> walked{"max 8", "visible 1", "step"};
  const TOutsideCase cases[] = {
      {"TargetCannotBeCreated", {"target", TOp::Open, 1, ENOSPC}, 112, "I/O error 112", {}},
      {"SourceOpenFails", {"source#1", TOp::Open, 1, EMFILE}, 4, "Too many open files", {}},
      {"FirstLineReadFails", {"source#1", TOp::Read, 1, EIO}, -EIO, "I/O error 5", {}},
      {"CountPassReadFails", {"source#1", TOp::Read, 2, EIO}, -EIO, "I/O error 5", {}},
      {"RewindInStartFails",
       {"source#2", TOp::Open, 1, EMFILE},
       4,
       "Too many open files",
       {"max 8", "visible 1"}},
      {"SourceCloseFails", {"source#2", TOp::Close, 1, EIO}, -EIO, "I/O error 5", walked},
  };
  for (const TOutsideCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Source, source.Text);
    std::filesystem::remove(Target);
    Host = {};
    TFaultyFileSystem files(c.Fault);
    ExpectFailureLeavesRun(files, c.Code, c.Text);
    EXPECT_EQ(Host.Calls, c.Calls);
    EXPECT_EQ(ReadFile(Source), source.Text);
    EXPECT_EQ(OpenDescriptorCount(), DescriptorsBefore);
  }
}

struct TChangeCase {
  const char* Name;
  std::function<std::string(const TLayoutSample&)> NewSource;
  std::int64_t FailingLine;  // 0: success
  std::int64_t Rows;
};

// A host that replaces the source right after the count pass: the walk must follow the file as
// it is then, whatever the count said.
class TReplacingHost final : public TRecordingHost {
 public:
  std::function<void()> Replace;
  void SetProgressMaxValue(std::int64_t maxValue) override {
    TRecordingHost::SetProgressMaxValue(maxValue);
    if (Replace) Replace();
  }
};

TEST_P(FaultInjection, SourceChangedBetweenCountAndWalkIsConvertedAsItIsThen) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows a run's source refuses every writer (its share mode)";
#endif
  const TLayoutSample& layout = Layout();
  const auto station = [](const TLayoutSample& l, int n) { return l.StationFor(n) + "\r\n"; };
  const auto data = [](const TLayoutSample& l) { return l.Data + "\r\n"; };
  const TChangeCase cases[] = {
      {"Grows",
       [&](const auto& l) {
         return station(l, 2) + data(l) + data(l) + station(l, 3) + data(l) + data(l) + data(l);
       },
       0, 5},
      {"ShrinksInsideAStation", [&](const auto& l) { return station(l, 2) + data(l); }, 3, 1},
      {"ShrinksToNothing", [](const auto&) { return std::string(); }, 0, 0},
      {"LosesItsFirstLine", [&](const auto& l) { return data(l) + data(l); }, 1, 0},
  };
  for (const TChangeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(Source, station(layout, 2) + data(layout) + data(layout));
    std::filesystem::remove(Target);
    TReplacingHost host;
    const std::string replacement = c.NewSource(layout);
    host.Replace = [&] { WriteFile(Source, replacement); };
    TConversionRun run(Settings(), nullptr);
    test::RunPresented(run, Source, Target, layout.LayoutIndex, host);
    EXPECT_EQ(host.MaxValue, 3);
    EXPECT_EQ(host.Steps, c.Rows);
    if (c.FailingLine > 0) {
      EXPECT_EQ(host.Calls.back(), layout.WrongFormatBox(c.FailingLine, Target));
    } else {
      EXPECT_EQ(host.Calls[host.Calls.size() - 3].substr(0, 16), "box information ");
    }
    const std::string target = ReadFile(Target);
    EXPECT_EQ(std::count(target.begin(), target.end(), '\n'), c.Rows + 1);
    EXPECT_EQ(ReadFile(Source), replacement);
    EXPECT_EQ(OpenDescriptorCount(), DescriptorsBefore);
  }
}

// The largest counts the fields can hold, on a source of a few lines: the walk reads past the
// end at once and fails there, without first setting anything aside for the records announced.
TEST_P(FaultInjection, HugeCountOnAShortSourceFailsAfterTheLastLine) {
  const TLayoutSample& layout = Layout();
  const std::vector<std::string> counts = layout.LayoutIndex == Layout511Index
                                              ? std::vector<std::string>{"99", "$F", "xF"}
                                              : std::vector<std::string>{"9999", "$FFF", "xFFF"};
  for (const std::string& count : counts) {
    SCOPED_TRACE(count);
    WriteFile(Source, layout.StationWithCount(count) + "\r\n" + layout.Data + "\r\n" + layout.Data);
    std::filesystem::remove(Target);
    Host = {};
    TFaultyFileSystem files;
    Run(files);
    ExpectWrongFormatAt(4);
    EXPECT_EQ(Host.Steps, 2);
  }
}

// The writer holds the header back, so through a run a full disk surfaces at the first block or
// at the close; the writer itself raises it from WriteHeader once its block is full.
TEST(FaultInjectionWriter, FullDiskDuringWriteHeaderRaisesAndKeepsWhatWentOut) {
  TTempDir dir;
  const int descriptorsBefore = OpenDescriptorCount();
  TFaultyFileSystem files(TFault{"target", TOp::Write, 1, ENOSPC});
  {
    TOdvSheetWriter writer(files, 16);
    writer.Open(dir.Path("st.txt"));
    try {
      writer.WriteHeader(Layout511Header);
      ADD_FAILURE() << "expected the full disk";
    } catch (const TIoError& error) {
      EXPECT_EQ(error.Code, io_code::DiskFull);
      EXPECT_STREQ(error.what(), "I/O error 112");
    }
    writer.Close();
  }
  EXPECT_EQ(ReadFile(dir.Path("st.txt")), Layout511Header.substr(0, 8));
  EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

void PrintTo(const TLayoutSample& layout, std::ostream* out) {
  *out << layout.Name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FaultInjection, testing::Values(Layout511Sample, Layout31Sample),
                         [](const auto& sample) { return std::string(sample.param.Name); });

}  // namespace
}  // namespace sondrix

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "formats/netcdf/NetCdfLibraries.h"
#include "formats/netcdf/NetCdfOutput.h"
#include "numbers/FieldNumber.h"
#include "port/PosixFileSystem.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/IoError.h"

namespace sondrix {
namespace {

using test::ReadFile;
using test::TRecordingHost;
using test::TTempDir;
using test::WriteFile;

// What a field reads as: a number, or none; and whether blanks left out would read it otherwise.
struct TFieldCase {
  std::string_view Field;
  std::int32_t Width;
  std::int32_t Decimals;
  TFieldNumberKind Kind;
  double Value = 0.0;
  TFieldNote Note = TFieldNote::None;
};

TEST(ReadFieldNumberTest, ReadsFieldsAsTheirSheetCellsShowThem) {
  using enum TFieldNumberKind;
  using enum TFieldNote;
  const TFieldCase cases[] = {
      // The implied point, counted from the right end.
      {"  9", 3, 2, Number, 0.09},
      {"  -88", 5, 3, Number, -0.088},
      {"1234", 4, 0, Number, 1234.0},
      {"18052", 5, 3, Number, 18.052},
      {"0000", 4, 2, Number, 0.0},
      {"-125", 4, 2, Number, -1.25},
      // One rounding of the decimal number: 3 * 0.1 would give 0.30000000000000004.
      {"   3", 4, 1, Number, 0.3},
      // Past the fast path: more digits than a double holds exactly, a power of ten past 10^22.
      {"12345678901234567", 17, 2, Number, 123456789012345.67},
      {"-9007199254740993", 17, 0, Number, -9007199254740993.0},
      {"  1", 3, 25, Number, 1e-25},
      // Blanks before the first digit count as nothing, around a sign too; the sheet shows
      // "  -5" of an F4.2 field as "  .-5", the sign in a zero's place.
      {"- 12", 4, 1, Number, -1.2},
      {" +12", 4, 1, Number, 1.2},
      {"  -5", 4, 2, Number, -0.05},
      {" .-5", 4, 0, Number, -0.5},
      // Every blank after the first digit is a zero: '2975 ' is the sheet's "29.75 ".
      {"2975 ", 5, 3, Number, 29.75, BlanksAfterDigits},
      {"109 ", 4, 1, Number, 109.0, BlanksAfterDigits},
      {"12 ", 3, 0, Number, 120.0, BlanksAfterDigits},
      {" 1 2", 4, 0, Number, 102.0, BlanksAfterDigits},
      {"12 .5", 5, 0, Number, 120.5, BlanksAfterDigits},
      {"-1  ", 4, 1, Number, -10.0, BlanksAfterDigits},
      // ... which both blank modes read alike after a point of the field's own, or as zeros.
      {"1.5 ", 4, 2, Number, 1.5},
      {".-5 ", 4, 0, Number, -0.5},
      {"0  ", 3, 1, Number, 0.0},
      // A point of the field's own overrides the implied one.
      {" 1.5", 4, 2, Number, 1.5},
      {"  .5", 4, 3, Number, 0.5},
      {"-12.", 4, 2, Number, -12.0},
      // Cut short by the line: the point where the sheet puts it, after the first
      // Length - Decimals characters or at the end.
      {"12", 5, 3, Number, 12.0, CutShort},
      {"297", 5, 3, Number, 29.7, CutShort},
      {"  -5", 5, 3, Number, -0.05, CutShort},
      {"12", 4, 0, Number, 12.0, CutShort},
      {"1.5", 5, 3, Number, 1.5},
      {"2 7", 5, 3, Number, 20.7, BlanksAfterDigits},
      // No digit: the fill value.
      {"   ", 3, 2, Empty},
      {"  -", 3, 0, Empty},
      {"  .", 3, 0, Empty},
      {" . ", 3, 0, Empty},
      {"", 5, 3, Empty},
      {"  ", 5, 3, Empty},
      // Neither blank nor a number.
      {"1a", 2, 0, Invalid},
      {"  x", 3, 0, Invalid},
      {"nan", 3, 0, Invalid},
      {"--1", 3, 0, Invalid},
      {"-+1", 3, 0, Invalid},
      {" 1-", 3, 0, Invalid},
      {"1 -2", 4, 0, Invalid},
      {"1.2.", 4, 0, Invalid},
      {"1e5", 3, 0, Invalid},
      {"1.5E2", 5, 1, Invalid},
  };
  for (const TFieldCase& c : cases) {
    SCOPED_TRACE("'" + std::string(c.Field) + "' width " + std::to_string(c.Width) + " decimals " +
                 std::to_string(c.Decimals));
    const TFieldNumber number = ReadFieldNumber(c.Field, {1, c.Width, c.Decimals});
    EXPECT_EQ(number.Kind, c.Kind);
    if (c.Kind == Number) {
      EXPECT_EQ(number.Value, c.Value);
      EXPECT_EQ(number.Note, c.Note);
    }
  }
}

TEST(ReadFieldNumberTest, KeepsTheSignOfZeroAndRefusesOverlongFields) {
  const TFieldNumber zero = ReadFieldNumber("  -0", {1, 4, 1});
  ASSERT_EQ(zero.Kind, TFieldNumberKind::Number);
  EXPECT_TRUE(std::signbit(zero.Value));
  const std::string wide(MaxFieldNumberWidth + 1, '1');
  EXPECT_EQ(ReadFieldNumber(wide, {1, static_cast<std::int32_t>(wide.size()), 0}).Kind,
            TFieldNumberKind::Invalid);
}

// Runs of the example source, changed in one place, into a NetCDF target.
class NetCdfRunTest : public testing::Test {
 protected:
  NetCdfRunTest() : Lines(ExampleLines()) {}

  static std::vector<std::string> ExampleLines() {
    const std::string text = ReadFile(SONDRIX_EXAMPLES_DIR "/cruise-0042.dat");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

  // Columns `column`.. of line `line` (both from 1) replaced by `text`.
  void Put(std::size_t line, std::size_t column, std::string_view text) {
    Lines[line - 1].replace(column - 1, text.size(), text);
  }

  TRunOutcome Run(TFileSystem* files = nullptr, TRunSettings settings = {}) {
    std::string source;
    for (const std::string& line : Lines)
      source += line + "\r\n";
    WriteFile(Source, source);
    TConversionRun run(std::move(settings), files);
    return test::RunPresented(run, Source, Target, Layout511Index, Host);
  }

  std::vector<std::string> Lines;
  TTempDir Dir;
  std::string Source = Dir.Path("st.dat");
  std::string Target = Dir.Path("st.nc");
  TRecordingHost Host;
};

TEST_F(NetCdfRunTest, ConvertsTheExampleIntoANetCdfTarget) {
  Put(1, 35, "0229");  // 29 February 2003 is no day, but 2004 is a leap year
  Put(1, 33, "04");
  const TRunOutcome outcome = Run();
  EXPECT_EQ(outcome.Kind, TRunOutcomeKind::Converted);
  // The file's signature: HDF5, which NetCDF-4 files are.
  EXPECT_EQ(ReadFile(Target).substr(1, 3), "HDF");
  // One unlimited dimension, the levels': the classic formats take no more. The profiles' is
  // fixed at their count, and libnetcdf reads every variable along it whole.
  int file = -1;
  ASSERT_EQ(nc_open(Target.c_str(), NC_NOWRITE, &file), NC_NOERR);
  int unlimitedCount = 0;
  std::array<int, NC_MAX_DIMS> unlimited{};
  EXPECT_EQ(nc_inq_unlimdims(file, &unlimitedCount, unlimited.data()), NC_NOERR);
  int obs = -1;
  int profile = -1;
  EXPECT_EQ(nc_inq_dimid(file, "obs", &obs), NC_NOERR);
  EXPECT_EQ(nc_inq_dimid(file, "profile", &profile), NC_NOERR);
  EXPECT_EQ(unlimitedCount, 1);
  EXPECT_EQ(unlimited[0], obs);
  std::size_t profiles = 0;
  EXPECT_EQ(nc_inq_dimlen(file, profile, &profiles), NC_NOERR);
  EXPECT_EQ(profiles, 3U);
  int rowSize = -1;
  EXPECT_EQ(nc_inq_varid(file, "row_size", &rowSize), NC_NOERR);
  std::array<int, 3> rowSizes{};
  EXPECT_EQ(nc_get_var_int(file, rowSize, rowSizes.data()), NC_NOERR);
  EXPECT_EQ(rowSizes, (std::array<int, 3>{4, 5, 3}));
  nc_close(file);
}

struct TValueCase {
  std::size_t Line;
  std::size_t Column;
  std::string_view Text;
  std::string_view Failure;
};

TEST_F(NetCdfRunTest, ValueThatIsNoNumberFailsAtItsLineAndKeepsTheOldTarget) {
  const TValueCase cases[] = {
      {3, 19, "12 x", "Temperature (columns 19-22): '12 x' is not a number"},
      {9, 23, "--881", "Salinity (columns 23-27): '--881' is not a number"},
      {1, 35, "13", "month (columns 35-36): '13' is not a month"},
      {1, 35, "0431", "day (columns 37-38): '31' is not a day of 2003-04"},
      {1, 35, "0229", "day (columns 37-38): '29' is not a day of 2003-02"},
      {6, 39, "25", "hour (columns 39-40): '25' is not an hour"},
      {12, 41, "60", "minute (columns 41-42): '60' is not a minute"},
      {12, 41, " x", "minute (columns 41-42): ' x' is not a minute"},
      {6, 49, "11-0", "bottom depth (columns 49-52): '11-0' is not a number"},
  };
  const std::vector<std::string> example = Lines;
  for (const TValueCase& c : cases) {
    SCOPED_TRACE(c.Failure);
    Lines = example;
    Host.Calls.clear();
    WriteFile(Target, "an older target");
    Put(c.Line, c.Column, c.Text);
    const TRunOutcome outcome = Run();
    EXPECT_EQ(outcome.Kind, TRunOutcomeKind::WrongFormat);
    EXPECT_EQ(outcome.Line, static_cast<std::int64_t>(c.Line));
    EXPECT_EQ(outcome.FailureText, c.Failure);
    EXPECT_EQ(outcome.Left, TTargetLeft::Unchanged);
    EXPECT_EQ(Host.Calls.back(), "box error ok: Wrong file format.\rLine No " +
                                     std::to_string(c.Line) + ".\r" + std::string(c.Failure) +
                                     ".\r" + Target + " was not changed.");
    // Nothing of the failed file takes the target's name.
    EXPECT_EQ(ReadFile(Target), "an older target");
  }
}

TEST_F(NetCdfRunTest, TargetNamingTheSourceLeavesTheSourceWhole) {
  Run();
  const std::string source = ReadFile(Source);
  TRunSettings settings;
  settings.Output = TOutputKind::NetCdf;
  TConversionRun run(settings);
  // As for the sheet: the claim of the target fails before libnetcdf empties it.
  try {
    run.Run(Source, Source, Layout511Index, Host);
    ADD_FAILURE() << "no failure";
  } catch (const TIoError& failure) {
    EXPECT_EQ(failure.Code, io_code::SharingViolation);
  }
  EXPECT_EQ(ReadFile(Source), source);
}

// What the library's failures are reported as. A file that HDF5 could not create on a full disk
// comes back from libnetcdf as EACCES, with ENOSPC in errno: it was "access is denied".
TEST(NetCdfFailureTest, AFullDiskIsAFullDiskWhateverTheLibrarySays) {
  struct TCase {
    int Status;
    int Errno;
    int Code;
  };
  const TCase cases[] = {
      {EACCES, ENOSPC, io_code::DiskFull},     {NC_EHDFERR, ENOSPC, io_code::DiskFull},
      {NC_EHDFERR, EDQUOT, io_code::DiskFull}, {EACCES, 0, io_code::AccessDenied},
      {ENOENT, ENOSPC, io_code::DiskFull},     {NC_EHDFERR, 0, io_code::WriteFault},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Status) + ", errno " + std::to_string(c.Errno));
    EXPECT_EQ(NetCdfFailure(c.Status, c.Errno, "/tmp/x.nc").Code, c.Code);
  }
}

// The library writes at offsets: a pipe or a device as the target fails as what it is, before
// anything is written to it, where each failed in the library in a way of its own.
// Refused before it is opened: a pipe without a reader held the run in its open, past any
// signal, and one with a reader took bytes the library could not read back.
TEST_F(NetCdfRunTest, TargetThatIsNoRegularFileIsRefusedBeforeItIsOpened) {
  Run();
  const std::string fifo = Dir.Path("fifo");
  const std::string lonely = Dir.Path("lonely");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TRunSettings settings;
  settings.Output = TOutputKind::NetCdf;
  const struct {
    std::string Target;
    const char* Kind;
  } cases[] = {{fifo, "a pipe"}, {lonely, "a pipe"}, {"/dev/null", "a character device"}};
  for (const auto& [target, kind] : cases) {
    SCOPED_TRACE(target);
    TConversionRun run(settings);
    try {
      run.Run(Source, target, Layout511Index, Host);
      ADD_FAILURE() << "no failure";
    } catch (const TIoError& failure) {
      EXPECT_EQ(failure.Code, io_code::TargetRefused);
      EXPECT_EQ(std::string(failure.what()),
                target + " is " + kind + "; this format is written to a regular file only");
    }
  }
  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0);
  ::close(reader);
}

// The real files, each call of a target's hand-off noted, one of them failing where asked: the
// output claims, commits and removes its file through the file system it is given.
class THandOffFiles final : public TFileSystem {
 public:
  bool FileExists(const std::string& path) override { return Real.FileExists(path); }
  int OpenForReading(const std::string& path) override { return Real.OpenForReading(path); }
  int OpenForWriting(const std::string& path) override { return Real.OpenForWriting(path); }
  TOpenTarget OpenTarget(const std::string& path) override { return Real.OpenTarget(path); }
  TOpenTarget OpenTargetByName(const std::string& path) override {
    Calls.push_back("claim " + std::filesystem::path(path).filename().string());
    if (Failing == "claim") throw TIoError::FromErrno(EACCES, path);
    return Real.OpenTargetByName(path);
  }
  void CommitTarget(const TOpenTarget& target, bool sync) override {
    Calls.push_back(sync ? "commit synced" : "commit");
    if (Failing == "commit") {
      // As a failing commit does: the temporary file released, the failure raised.
      Real.DropTarget(target);
      throw TIoError::FromErrno(ENOSPC, target.Path);
    }
    Real.CommitTarget(target, sync);
  }
  void DropTarget(const TOpenTarget& target) override {
    Calls.push_back("drop");
    Real.DropTarget(target);
  }
  std::size_t Read(int fd, std::span<char> buffer) override { return Real.Read(fd, buffer); }
  std::size_t ReadAt(int fd, std::uint64_t offset, std::span<char> buffer) override {
    return Real.ReadAt(fd, offset, buffer);
  }
  bool ReadsAt(int fd) override { return Real.ReadsAt(fd); }
  std::uint64_t SizeOf(int fd) override { return Real.SizeOf(fd); }
  void Write(int fd, std::span<const char> bytes) override { Real.Write(fd, bytes); }
  void Close(int fd) override { Real.Close(fd); }
  void RemoveOpenFile(const std::string& path, int fd) override { Real.RemoveOpenFile(path, fd); }

  std::string Failing;  // "claim", "commit" or none
  std::vector<std::string> Calls;

 private:
  TPosixFileSystem Real;
};

// The names in `folder`, sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(NetCdfRunTest, TheTargetIsClaimedCommittedAndDroppedThroughTheFileSystem) {
  using enum TRunOutcomeKind;
  const struct {
    const char* Name;
    std::string Failing;
    bool Sync;
    std::optional<std::pair<std::size_t, std::string_view>> Change;  // a line's bad field
    std::vector<std::string> Calls;
    TRunOutcomeKind Kind;
    int Code;  // of the failure: in the outcome, or raised where the run raises
  } cases[] = {
      {"converted", "", false, {}, {"claim st.nc", "commit"}, Converted, 0},
      {"converted and synced", "", true, {}, {"claim st.nc", "commit synced"}, Converted, 0},
      {"a field that is no number",
       "",
       false,
       {{3, "12 x"}},
       {"claim st.nc", "drop"},
       WrongFormat,
       0},
      {"a commit that fails",
       "commit",
       false,
       {},
       {"claim st.nc", "commit"},
       IoFailure,
       io_code::DiskFull},
      {"a claim that fails", "claim", false, {}, {"claim st.nc"}, IoFailure, io_code::AccessDenied},
  };
  const std::vector<std::string> example = Lines;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Lines = example;
    if (c.Change) Put(c.Change->first, 19, c.Change->second);
    WriteFile(Target, "an older target");
    THandOffFiles files;
    files.Failing = c.Failing;
    TRunSettings settings;
    settings.Sync = c.Sync;
    try {
      const TRunOutcome outcome = Run(&files, settings);
      EXPECT_EQ(outcome.Kind, c.Kind);
      EXPECT_EQ(outcome.IoCode, c.Code);
    } catch (const TIoError& failure) {
      EXPECT_EQ(c.Kind, IoFailure) << failure.what();
      EXPECT_EQ(failure.Code, c.Code) << failure.what();
    }
    EXPECT_EQ(files.Calls, c.Calls);
    if (c.Kind == Converted) {
      EXPECT_EQ(ReadFile(Target).substr(1, 3), "HDF");
    } else {
      EXPECT_EQ(ReadFile(Target), "an older target");
    }
    // No temporary file is left beside the target, whatever happened.
    EXPECT_EQ(NamesIn(Dir.Path(".")), (std::vector<std::string>{"st.dat", "st.nc"}));
  }
}

TEST_F(NetCdfRunTest, SourceOfNoLayoutLeavesNoTarget) {
  Lines = {"not a station file"};
  EXPECT_EQ(Run().Kind, TRunOutcomeKind::UnknownFormat);
  EXPECT_FALSE(std::filesystem::exists(Target));
}

}  // namespace
}  // namespace sondrix

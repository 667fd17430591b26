// sondrix-convert --check: the built program over sources with known problems, its text and JSON
// Lines output read back field by field, and the JSON escaping of any bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "CheckCommand.h"
#include "ConvertProcess.h"
#include "SourceSamples.h"
#include "TestSupport.h"

namespace sondrix::test {
namespace {

using namespace samples;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// A JSON reader for the flat objects --check writes: string, integer, true, false and null
// members. It rejects what is not JSON (raw control characters, invalid UTF-8, bad escapes), so
// it also checks that the output is valid.

using TJsonValue = std::variant<std::string, std::int64_t>;
using TJsonObject = std::map<std::string, TJsonValue>;

class TJsonReader {
 public:
  explicit TJsonReader(std::string_view text) : Text(text) {}

  std::optional<TJsonObject> Object() {
    TJsonObject object;
    if (!Take('{')) return std::nullopt;
    if (Take('}')) return AtEnd() ? std::optional(object) : std::nullopt;
    do {
      std::optional<std::string> name = String();
      if (!name || !Take(':')) return std::nullopt;
      std::optional<TJsonValue> value = Value();
      if (!value || object.contains(*name)) return std::nullopt;
      object.emplace(std::move(*name), std::move(*value));
    } while (Take(','));
    if (!Take('}') || !AtEnd()) return std::nullopt;
    return object;
  }

 private:
  bool AtEnd() const { return At == Text.size(); }
  bool Take(char c) {
    if (At < Text.size() && Text[At] == c) {
      ++At;
      return true;
    }
    return false;
  }
  bool TakeWord(std::string_view word) {
    if (Text.substr(At, word.size()) != word) return false;
    At += word.size();
    return true;
  }

  std::optional<TJsonValue> Value() {
    if (At < Text.size() && Text[At] == '"') {
      if (std::optional<std::string> text = String()) return TJsonValue(std::move(*text));
      return std::nullopt;
    }
    if (TakeWord("true")) return TJsonValue(std::int64_t{1});
    if (TakeWord("false") || TakeWord("null")) return TJsonValue(std::int64_t{0});
    const bool negative = Take('-');
    const std::size_t first = At;
    std::int64_t number = 0;
    while (At < Text.size() && Text[At] >= '0' && Text[At] <= '9')
      number = number * 10 + (Text[At++] - '0');
    if (At == first || (Text[first] == '0' && At - first > 1)) return std::nullopt;
    return TJsonValue(negative ? -number : number);
  }

  std::optional<unsigned> Hex4() {
    if (Text.size() - At < 4) return std::nullopt;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Text[At++];
      value *= 16;
      if (c >= '0' && c <= '9') {
        value += static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value += static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value += static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return value;
  }

  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // The decoded text, in UTF-8.
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (At < Text.size()) {
      const auto byte = static_cast<unsigned char>(Text[At]);
      if (byte == '"') {
        ++At;
        return out;
      }
      if (byte < 0x20) return std::nullopt;
      if (byte >= 0x80) {
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || byte > 0xF4 || Text.size() - At < length) return std::nullopt;
        for (std::size_t i = 1; i < length; ++i) {
          if ((static_cast<unsigned char>(Text[At + i]) & 0xC0) != 0x80) return std::nullopt;
        }
        out.append(Text.substr(At, length));
        At += length;
        continue;
      }
      ++At;
      if (byte != '\\') {
        out += static_cast<char>(byte);
        continue;
      }
      if (At == Text.size()) return std::nullopt;
      const char escape = Text[At++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          const std::optional<unsigned> code = Hex4();
          if (!code || (*code >= 0xD800 && *code <= 0xDFFF)) return std::nullopt;
          AppendUtf8(out, *code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view Text;
  std::size_t At = 0;
};

std::vector<TJsonObject> JsonLines(const std::string& output) {
  std::vector<TJsonObject> objects;
  std::size_t begin = 0;
  for (std::size_t end = output.find('\n'); end != std::string::npos;
       end = output.find('\n', begin)) {
    const std::string line = output.substr(begin, end - begin);
    std::optional<TJsonObject> object = TJsonReader(line).Object();
    EXPECT_TRUE(object.has_value()) << "not a JSON object: " << line;
    if (object) objects.push_back(std::move(*object));
    begin = end + 1;
  }
  EXPECT_EQ(begin, output.size()) << "the output ends with a line end";
  return objects;
}

// The bytes of a string member's text: the reader gives UTF-8, and every \u00XX written for a
// byte comes back as the byte itself once the code points are taken as bytes again.
std::string Member(const TJsonObject& object, const std::string& name) {
  const auto found = object.find(name);
  if (found == object.end()) return "<missing>";
  if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
  return "<number>";
}

std::int64_t Number(const TJsonObject& object, const std::string& name) {
  const auto found = object.find(name);
  if (found == object.end()) return -1;
  if (const auto* number = std::get_if<std::int64_t>(&found->second)) return *number;
  return -2;
}

// ---------------------------------------------------------------------------------------------

class CheckCommand : public ::testing::Test {
 protected:
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = Dir.Path(name);
    WriteFile(path, bytes);
    return path;
  }

  TTempDir Dir;
};

// Station of three, one good data record, one of type 513, then a station whose year is blank.
std::string TwoProblemSource() {
  std::string badYear = Station511();
  badYear.replace(32, 2, "  ");
  return Lines(
      {Station511("03"), Data511(), Data511("513"), badYear, Data511(), Station511(), Data511()});
}

TEST_F(CheckCommand, TextListsEveryProblemAsSourceLineMessage) {
  const std::string bad = Write("bad.dat", TwoProblemSource());
  const std::string good = Write("good.dat", Source31());
  const TProcessResult result = RunConvert({"--check", bad, good});

  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Output,
            bad + ":3: data record: wrong type code: columns 6-8 hold \"513\", expected \"512\"\n" +
                bad + ":4: station record: year not an integer: columns 33-34 hold \"  \"\n");
  EXPECT_EQ(result.Errors, "sondrix-convert: " + bad +
                               ": 2 problems in 7 lines (layout 511: 2 stations, 2 data records)\n"
                               "sondrix-convert: " +
                               good +
                               ": no problems in 3 lines (layout 31: 1 station, 2 data records)\n");
  // Nothing is written beside the sources.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Root()), fs::directory_iterator()), 2);

  const TProcessResult quiet = RunConvert({"-q", "--check", bad, good});
  EXPECT_EQ(quiet.Output, result.Output);
  EXPECT_EQ(quiet.Errors, "");
}

// The first problem is the line the conversion names, with the same automatic layout choice.
TEST_F(CheckCommand, FirstProblemIsTheLineTheConversionStopsAt) {
  const std::string source = Write("st.dat", TwoProblemSource());
  const TProcessResult conversion = RunConvert({source, Dir.Path("st.txt")});
  EXPECT_EQ(conversion.Errors, "sondrix-convert: " + source +
                                   ": Wrong file format. Line No 3. The stations before line 3 "
                                   "were kept in a complete file at " +
                                   Dir.Path("st.txt") + ".\n");
  const TProcessResult check = RunConvert({"--check", source});
  EXPECT_EQ(check.Output.rfind(source + ":3: ", 0), 0U) << check.Output;
  EXPECT_EQ(check.ExitStatus, conversion.ExitStatus);
}

// For NetCDF the check also lists the fields that the sheet copies but NetCDF cannot store, with
// the conversion's own words, and answers for that conversion's exit status.
TEST_F(CheckCommand, ToNetCdfListsTextsThatAreNoNumbers) {
  std::string data = Data511();
  data.replace(18, 4, "12 x");
  const std::string source = Write("st.dat", Lines({Station511("03"), Data511(), data}));
  EXPECT_EQ(RunConvert({"--check", source}).ExitStatus, 0);
  EXPECT_EQ(RunConvert({"--check", "--to=odv", source}).ExitStatus, 0);

  const TProcessResult check = RunConvert({"-q", "--check", "--to=netcdf", source});
  EXPECT_EQ(check.ExitStatus, 1);
  const std::string failure = "Temperature (columns 19-22): '12 x' is not a number";
  EXPECT_EQ(check.Output, source + ":3: data record: " + failure + "\n");

  const TProcessResult conversion = RunConvert({"--to=netcdf", source, Dir.Path("st.nc")});
  EXPECT_EQ(conversion.ExitStatus, check.ExitStatus);
  EXPECT_NE(conversion.Errors.find("Line No 3. " + failure), std::string::npos)
      << conversion.Errors;
  EXPECT_FALSE(fs::exists(Dir.Path("st.nc")));

  const std::vector<TJsonObject> objects =
      JsonLines(RunConvert({"--check", "--to=netcdf", "--format=json", source}).Output);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(Member(objects[0], "problem"), "Temperature is not a number");
  EXPECT_EQ(Member(objects[0], "columns"), "19-22");
  EXPECT_EQ(Member(objects[0], "text"), "12 x");
  EXPECT_EQ(Member(objects[0], "message"), "data record: " + failure);
}

// A field with a blank after its digits is converted, its blanks read as zeros: a notice in the
// check's list (text and JSON) that leaves the exit status alone, counted by the conversion;
// with --strict-fields a problem of a NetCDF check and the line a NetCDF conversion stops at.
TEST_F(CheckCommand, BlanksAfterDigitsAreNoticesUnlessFieldsAreStrict) {
  std::string data = Data511();
  data.replace(18, 4, "152 ");
  const std::string source = Write("st.dat", Lines({Station511("03"), Data511(), data}));
  const std::string notice =
      "data record: Temperature (columns 19-22): '152 ' has blanks after "
      "its digits, read as zeros: 15.2";
  for (const char* to : {"--to=odv", "--to=netcdf"}) {
    SCOPED_TRACE(to);
    const TProcessResult check = RunConvert({"--check", to, source});
    EXPECT_EQ(check.ExitStatus, 0);
    EXPECT_EQ(check.Output, source + ":3: notice: " + notice + "\n");
    EXPECT_NE(check.Errors.find("no problems, 1 notice in 3 lines"), std::string::npos)
        << check.Errors;
  }

  const std::vector<TJsonObject> objects =
      JsonLines(RunConvert({"--check", "--to=netcdf", "--format=json", source}).Output);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(Member(objects[0], "severity"), "notice");
  EXPECT_EQ(Member(objects[0], "message"), notice);
  EXPECT_EQ(Number(objects[1], "problems"), 0);
  EXPECT_EQ(Number(objects[1], "notices"), 1);

  const TProcessResult conversion = RunConvert({"--to=netcdf", source, Dir.Path("st.nc")});
  EXPECT_EQ(conversion.ExitStatus, 0);
  EXPECT_NE(conversion.Errors.find("(1 field with blanks after its digits, read as zeros)"),
            std::string::npos)
      << conversion.Errors;

  const TProcessResult strictCheck =
      RunConvert({"-q", "--check", "--to=netcdf", "--strict-fields", source});
  EXPECT_EQ(strictCheck.ExitStatus, 1);
  const std::string refused = "Temperature (columns 19-22): '152 ' has blanks after its digits";
  EXPECT_EQ(strictCheck.Output, source + ":3: data record: " + refused + "\n");
  const TProcessResult strict =
      RunConvert({"-y", "--strict-fields", "--to=netcdf", source, Dir.Path("strict.nc")});
  EXPECT_EQ(strict.ExitStatus, 1);
  EXPECT_NE(strict.Errors.find("Line No 3. " + refused), std::string::npos) << strict.Errors;
  EXPECT_FALSE(fs::exists(Dir.Path("strict.nc")));
}

TEST_F(CheckCommand, JsonLinesCarryEachFieldAndASummaryPerSource) {
  const std::string bad = Write("bad.dat", TwoProblemSource());
  const std::string shortStation =
      Write("short.dat", Lines({Station31("   3"), Data31First(), Data31Second()}));
  const TProcessResult result = RunConvert({"--check", "--format=json", bad, shortStation});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Errors, "");

  const std::vector<TJsonObject> objects = JsonLines(result.Output);
  ASSERT_EQ(objects.size(), 5U) << result.Output;

  const TJsonObject& typeCode = objects[0];
  EXPECT_EQ(typeCode.size(), 10U);
  EXPECT_EQ(Member(typeCode, "source"), bad);
  EXPECT_EQ(Member(typeCode, "severity"), "error");
  EXPECT_EQ(Number(typeCode, "line"), 3);
  EXPECT_EQ(Member(typeCode, "record"), "data record");
  EXPECT_EQ(Member(typeCode, "problem"), "wrong type code");
  EXPECT_EQ(Member(typeCode, "field"), "type code");
  EXPECT_EQ(Member(typeCode, "columns"), "6-8");
  EXPECT_EQ(Member(typeCode, "text"), "513");
  EXPECT_EQ(Member(typeCode, "expected"), "512");
  EXPECT_EQ(Member(typeCode, "message"),
            "data record: wrong type code: columns 6-8 hold \"513\", expected \"512\"");

  const TJsonObject& year = objects[1];
  EXPECT_EQ(Number(year, "line"), 4);
  EXPECT_EQ(Member(year, "record"), "station record");
  EXPECT_EQ(Member(year, "problem"), "year not an integer");
  EXPECT_EQ(Member(year, "columns"), "33-34");
  EXPECT_EQ(Member(year, "text"), "  ");
  EXPECT_FALSE(year.contains("expected"));

  const TJsonObject& badSummary = objects[2];
  EXPECT_EQ(badSummary.size(), 7U);
  EXPECT_EQ(Member(badSummary, "source"), bad);
  EXPECT_EQ(Number(badSummary, "problems"), 2);
  EXPECT_EQ(Number(badSummary, "notices"), 0);
  EXPECT_EQ(Number(badSummary, "lines"), 7);
  EXPECT_EQ(Number(badSummary, "stations"), 2);
  EXPECT_EQ(Number(badSummary, "data_records"), 2);
  EXPECT_EQ(Member(badSummary, "layout"), "511");

  const TJsonObject& missing = objects[3];
  EXPECT_EQ(Member(missing, "source"), shortStation);
  EXPECT_EQ(Number(missing, "line"), 4);
  EXPECT_EQ(Member(missing, "record"), "data record");
  EXPECT_EQ(Member(missing, "problem"), "more data records announced than follow");
  EXPECT_EQ(Number(missing, "station_line"), 1);
  EXPECT_EQ(Number(missing, "announced"), 3);
  EXPECT_EQ(Number(missing, "found"), 2);
  EXPECT_FALSE(missing.contains("columns"));

  EXPECT_EQ(Member(objects[4], "layout"), "31");
  EXPECT_EQ(Number(objects[4], "lines"), 3);
  EXPECT_EQ(Number(objects[4], "data_records"), 2);
}

// Control characters, bytes that are no UTF-8 and a path of such bytes still give valid JSON;
// each stray byte comes back as the code point of its number.
TEST_F(CheckCommand, JsonStaysValidForAnyBytes) {
  const std::string source =
      Write("odd\xff\t.dat", Lines({Station511(), Data511("\xe9\x01\""), Station511(), Data511()}));
  const TProcessResult result = RunConvert({"--check", "--format=json", source});
  EXPECT_EQ(result.ExitStatus, 1);
  const std::vector<TJsonObject> objects = JsonLines(result.Output);
  ASSERT_EQ(objects.size(), 2U) << result.Output;
  EXPECT_EQ(Member(objects[0], "source"), Dir.Path("odd\xc3\xbf\t.dat"));
  EXPECT_EQ(Member(objects[0], "text"), "\xc3\xa9\x01\"");
  EXPECT_NE(result.Output.find(R"("text":"\u00e9\u0001\"")"), std::string::npos) << result.Output;
}

TEST(JsonString, EscapesControlsAndStrayBytesAndKeepsValidUtf8) {
  struct TCase {
    std::string_view Bytes;
    std::string_view Json;
  };
  for (const TCase& c : {
           TCase{"plain 511", R"("plain 511")"}, TCase{"q\"b\\", R"("q\"b\\")"},
           TCase{"\t\n\r", R"("\t\n\r")"},
           TCase{std::string_view("\x00\x1a\x7f", 3), R"("\u0000\u001a\u007f")"},
           TCase{"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a",
                 "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8a\""},
           TCase{"\xe9t\xe9", R"("\u00e9t\u00e9")"},                    // Latin-1
           TCase{"\xc0\xaf", R"("\u00c0\u00af")"},                      // overlong
           TCase{"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},            // surrogate
           TCase{"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},  // past U+10FFFF
           TCase{"\xe2\x82", R"("\u00e2\u0082")"},                      // cut short
       }) {
    EXPECT_EQ(cli::JsonString(c.Bytes), c.Json) << c.Json;
  }
}

// ---------------------------------------------------------------------------------------------
// Exit statuses: the highest over the sources, as in batch conversion.

TEST_F(CheckCommand, ExitStatusIsTheWorstAmongTheSources) {
  const std::string clean = Write("clean.dat", Source511());
  const std::string wrong = Write("wrong.dat", WrongFormatSource511());
  const std::string unknown = Write("unknown.dat", "no station here\r\n");
  const std::string missing = Dir.Path("missing.dat");
  struct TCase {
    std::vector<std::string> Sources;
    int ExitStatus;
  };
  for (const TCase& c : {
           TCase{{clean}, 0},
           TCase{{clean, wrong}, 1},
           TCase{{wrong, unknown, clean}, 2},
           TCase{{unknown}, 2},
           TCase{{missing, clean}, 3},
           TCase{{unknown, missing}, 3},
       }) {
    std::vector<std::string> arguments = {"--check"};
    arguments.insert(arguments.end(), c.Sources.begin(), c.Sources.end());
    const TProcessResult result = RunConvert(arguments);
    EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Output << result.Errors;
  }

  const TProcessResult unknownText = RunConvert({"--check", unknown});
  EXPECT_EQ(unknownText.Output, unknown +
                                    ":1: station record: unknown format: columns 6-8 hold "
                                    "\"ati\", expected \"511\"\n");
  const TProcessResult missingJson = RunConvert({"--check", "--format=json", missing, clean});
  EXPECT_EQ(missingJson.Errors, "sondrix-convert: " + missing + ": File not found.\n");
  const std::vector<TJsonObject> objects = JsonLines(missingJson.Output);
  ASSERT_EQ(objects.size(), 2U);
  EXPECT_EQ(Member(objects[0], "error"), "File not found.");
  EXPECT_EQ(Number(objects[1], "problems"), 0);
}

// One pass is all a check needs, so a pipe can be checked; a device is refused, since reading one
// need never end.
TEST_F(CheckCommand, PipeIsCheckedAndADeviceRefused) {
  const std::string fifo = Dir.Path("pipe.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { WriteFile(fifo, WrongFormatSource511()); });
  const TProcessResult result = RunConvert({"--check", fifo});
  // Lets the writer finish even if the program never opened the pipe.
  const int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (release >= 0) close(release);
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(
      result.Output,
      fifo + ":3: data record: wrong type code: columns 6-8 hold \"513\", expected \"512\"\n");

  const TProcessResult device = RunConvert({"--check", "/dev/null", "-"});
  EXPECT_EQ(device.ExitStatus, 3);
  EXPECT_EQ(device.Output, "");
  EXPECT_EQ(device.Errors,
            "sondrix-convert: /dev/null: The source must be a file or a pipe.\n"
            "sondrix-convert: -: The source must be a file or a pipe.\n");
}

TEST_F(CheckCommand, LayoutOptionIsHonoured) {
  const std::string source = Write("st.dat", Source511());
  const TProcessResult as31 = RunConvert({"--check", "--layout=31", source});
  EXPECT_EQ(as31.ExitStatus, 2);
  EXPECT_EQ(as31.Output, source +
                             ":1: station record: unknown format: columns 1-2 hold \"10\", "
                             "expected \"31\"\n");
  EXPECT_EQ(RunConvert({"--check", "-l", "511", source}).ExitStatus, 0);
}

TEST_F(CheckCommand, UsageErrorsExitWith64) {
  const std::string source = Write("st.dat", Source511());
  const std::string out = Dir.Path("out");
  fs::create_directories(out);
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Complaint;
  };
  for (const TCase& c : {
           TCase{{"--check"}, "missing SOURCE"},
           TCase{{"--check", "--format=xml", source}, "invalid format 'xml'"},
           TCase{{"--format=json", source, Dir.Path("st.txt")}, "--format applies to --check"},
           TCase{{"--check", "-d", out, source}, "--check writes no target"},
           TCase{{"--check", "--log=" + Dir.Path("log"), source}, "--check writes no log"},
           TCase{{"--check", source, ""}, "a SOURCE is empty"},
           TCase{{"--check", "--attribute=title=x", source}, "--check writes no target"},
           TCase{{"--check", "--option=DEFLATE_LEVEL=9", source}, "drop --option"},
       }) {
    const TProcessResult result = RunConvert(c.Arguments);
    EXPECT_EQ(result.ExitStatus, 64) << c.Complaint;
    EXPECT_EQ(result.Output, "");
    EXPECT_NE(result.Errors.find(c.Complaint), std::string::npos) << result.Errors;
  }
  EXPECT_FALSE(fs::exists(Dir.Path("st.txt")));
  EXPECT_FALSE(fs::exists(Dir.Path("log")));
}

TEST_F(CheckCommand, HelpDescribesCheckWithBothOutputForms) {
  const TProcessResult result = RunConvert({"--help"});
  for (const char* part :
       {"--check [OPTION]... SOURCE...", "--format=text|json",
        "st.dat:3: data record: wrong type code", R"({"source":"st.dat","line":3)",
        R"({"source":"st.dat","problems":1)"}) {
    EXPECT_NE(result.Output.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace sondrix::test

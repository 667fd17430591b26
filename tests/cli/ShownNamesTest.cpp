// Names and texts that hold line breaks, tabs, NUL or bytes that are no UTF-8: every message of
// sondrix-convert stays one line, with the bytes shown escaped, on standard error, in the log
// file and in --check's text; --check's JSON stays valid JSON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ConvertProcess.h"
#include "ShownText.h"
#include "SourceSamples.h"
#include "TestSupport.h"

namespace sondrix::test {
namespace {

using namespace samples;
using namespace std::string_view_literals;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  EXPECT_EQ(begin, text.size()) << "the last line has no line end: " << text;
  return lines;
}

// The names, each made to break a line its own way. The first would print a false line of
// success of its own.
const std::vector<std::string>& AwkwardNames() {
  static const std::vector<std::string> names = {
      "st.dat\nx: Conversion successfully completed",
      "tab\there.dat",
      "latin\xff.dat",
      "cr\r.dat",
  };
  return names;
}

class SondrixConvertShownNames : public ::testing::Test {
 protected:
  // The sources, one per name, in the test's folder; their paths.
  std::vector<std::string> Sources(std::string_view bytes) const {
    std::vector<std::string> paths;
    for (const std::string& name : AwkwardNames()) {
      paths.push_back(Dir.Path(name));
      WriteFile(paths.back(), bytes);
    }
    return paths;
  }

  // Every line starts "sondrix-convert: " and shows the path of exactly one source.
  static void ExpectOneLinePerSource(const std::vector<std::string>& lines,
                                     const std::vector<std::string>& sources,
                                     std::string_view prefix) {
    ASSERT_EQ(lines.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(std::string(prefix) + ShownText(sources[i]), 0), 0U) << lines[i];
      EXPECT_EQ(ShownText(lines[i]), lines[i]) << "raw bytes left: " << lines[i];
    }
  }

  TTempDir Dir;
};

TEST_F(SondrixConvertShownNames, ConversionMessagesAndLogLinesAreOneLineEach) {
  const std::vector<std::string> sources = Sources(Source511());
  const std::string log = Dir.Path("run.log");
  std::vector<std::string> arguments = {"-d", Dir.Path("out"), "--log", log};
  arguments.insert(arguments.end(), sources.begin(), sources.end());
  std::filesystem::create_directory(Dir.Path("out"));

  const TProcessResult result = RunConvert(arguments);
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  ExpectOneLinePerSource(LinesOf(result.Errors), sources, "sondrix-convert: ");
  for (const std::string& line : LinesOf(result.Errors))
    EXPECT_NE(line, "x: Conversion successfully completed");

  const std::vector<std::string> logLines = LinesOf(ReadFile(log));
  ASSERT_EQ(logLines.size(), sources.size()) << ReadFile(log);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    EXPECT_NE(logLines[i].find("FROM " + ShownText(sources[i]) + " TO "), std::string::npos)
        << logLines[i];
    EXPECT_EQ(ShownText(logLines[i]), logLines[i]) << "raw bytes left: " << logLines[i];
  }
}

TEST_F(SondrixConvertShownNames, FailureMessagesNameTheSourceOnOneLine) {
  // A wrong line, and a target that cannot be written (its folder is missing): texts of their own
  // that name the files.
  const std::vector<std::string> wrong = Sources(WrongFormatSource511());
  for (const std::string& source : wrong) {
    SCOPED_TRACE(ShownText(source));
    const TProcessResult wrongResult = RunConvert({"-y", source, Dir.Path("st.txt")});
    EXPECT_EQ(wrongResult.ExitStatus, 1);
    ExpectOneLinePerSource(LinesOf(wrongResult.Errors), {source}, "sondrix-convert: ");

    const std::string target = Dir.Path("missing/" + AwkwardNames()[0] + ".txt");
    const TProcessResult ioResult = RunConvert({source, target});
    EXPECT_EQ(ioResult.ExitStatus, 3);
    ExpectOneLinePerSource(LinesOf(ioResult.Errors), {source}, "sondrix-convert: ");
    EXPECT_NE(ioResult.Errors.find(ShownText(target)), std::string::npos) << ioResult.Errors;
  }
}

// A field that NetCDF cannot store is quoted in the message: in whole, past a NUL in it.
TEST_F(SondrixConvertShownNames, NetCdfValueMessageQuotesTheWholeField) {
  std::string data = Data511();
  data.replace(14, 4, "\0\t1\xff"sv);  // the depth, columns 15-18
  const std::string source = Sources(Lines({Station511(), data}))[0];
  const TProcessResult result = RunConvert({"-y", source, Dir.Path("st.nc")});
  EXPECT_EQ(result.ExitStatus, 1);
  ExpectOneLinePerSource(LinesOf(result.Errors), {source}, "sondrix-convert: ");
  EXPECT_NE(result.Errors.find("(columns 15-18): '\\x00\\t1\\xff' "), std::string::npos)
      << result.Errors;
}

TEST_F(SondrixConvertShownNames, CheckTextIsOneLinePerProblemAndJsonStaysValid) {
  // The problem's own text holds a NUL, a tab and a byte of no character, in the field that the
  // check quotes.
  std::string source = WrongFormatSource511();
  const std::size_t type = source.rfind("513");
  ASSERT_NE(type, std::string::npos);
  source.replace(type, 3, "5\t\0"sv);
  source.insert(source.rfind("\r\n"), "\xff");
  const std::vector<std::string> sources = Sources(source);

  std::vector<std::string> text = {"--check"};
  text.insert(text.end(), sources.begin(), sources.end());
  const TProcessResult checked = RunConvert(text);
  EXPECT_EQ(checked.ExitStatus, 1) << checked.Errors;
  ExpectOneLinePerSource(LinesOf(checked.Output), sources, "");
  for (const std::string& line : LinesOf(checked.Output)) {
    EXPECT_NE(line.find(":3: "), std::string::npos) << line;
    EXPECT_NE(line.find("columns 6-8"), std::string::npos) << line;
  }
  ExpectOneLinePerSource(LinesOf(checked.Errors), sources, "sondrix-convert: ");

  std::vector<std::string> json = {"--check", "--format=json"};
  json.insert(json.end(), sources.begin(), sources.end());
  const TProcessResult jsonResult = RunConvert(json);
  EXPECT_EQ(jsonResult.ExitStatus, 1) << jsonResult.Errors;
  // One problem and one summary a source, each a strict JSON object (raw control characters and
  // invalid UTF-8 are refused) that names its source.
  const std::string lines = Dir.Path("check.jsonl");
  WriteFile(lines, jsonResult.Output);
  const std::string script =
      "import json, sys\n"
      "lines = open(sys.argv[1], 'rb').read().decode('utf-8').split('\\n')\n"
      "assert lines.pop() == ''\n"
      "objects = [json.loads(line) for line in lines]\n"
      "assert len(objects) == 2 * int(sys.argv[2]), len(objects)\n"
      "assert all('source' in o for o in objects)\n"
      "assert objects[0]['source'].endswith('/st.dat\\nx: Conversion successfully completed')\n"
      "assert objects[0]['text'] == '5\\t\\0'\n";
  WriteFile(Dir.Path("check.py"), script);
  const std::string command = "/usr/bin/python3 '" + Dir.Path("check.py") + "' '" + lines + "' " +
                              std::to_string(sources.size());
  EXPECT_EQ(::system(command.c_str()), 0) << jsonResult.Output;
}

}  // namespace
}  // namespace sondrix::test

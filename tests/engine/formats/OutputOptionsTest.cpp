#include <gtest/gtest.h>
#if SONDRIX_HAS_NETCDF
#include <netcdf.h>
#endif

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "formats/netcdf/ChunkCoder.h"
#include "sondrix/ConversionRun.h"
#include "sondrix/OutputCatalog.h"

namespace sondrix {
namespace {

using test::ReadFile;
using test::TRecordingHost;
using test::TTempDir;
using test::WriteFile;

const std::string Example = SONDRIX_EXAMPLES_DIR "/cruise-0042.dat";

// Each option a format takes is taken by any spelling of its name; a bad value or a name no
// format lists is refused, naming the option, with what it takes.
TEST(OutputOptionsRefusal, NamesTheOptionAndWhatItTakes) {
  const struct {
    TOutputOptions Options;
    std::string Refusal;  // English; empty: taken
  } cases[] = {
      {{}, ""},
      {{{"ATTRIBUTE", "title=Mine"}, {"attribute", "empty="}, {"Attribute", "a=b=c"}}, ""},
      {{{"STRICT_FIELDS", "YES"}, {"strict_fields", "no"}, {"STRICT_FIELDS", "Off"}}, ""},
      {{{"CHUNK_CODER", "libdeflate"}, {"DEFLATE_LEVEL", "1"}, {"DEFLATE_LEVEL", "9"}}, ""},
      {{{"COMPRESS", "DEFLATE"}}, "unknown output option COMPRESS"},
      {{{"", "x"}}, "unknown output option "},
      {{{"ATTRIBUTE", "no equals"}},
       "the output option ATTRIBUTE takes NAME=VALUE, not 'no equals'"},
      {{{"ATTRIBUTE", "=value"}}, "the output option ATTRIBUTE takes NAME=VALUE, not '=value'"},
      {{{"STRICT_FIELDS", "maybe"}},
       "the output option STRICT_FIELDS takes YES or NO, not 'maybe'"},
      {{{"DEFLATE_LEVEL", "0"}}, "the output option DEFLATE_LEVEL takes 1 to 9, not '0'"},
      {{{"DEFLATE_LEVEL", "10"}}, "the output option DEFLATE_LEVEL takes 1 to 9, not '10'"},
      {{{"DEFLATE_LEVEL", "5 "}}, "the output option DEFLATE_LEVEL takes 1 to 9, not '5 '"},
      {{{"DEFLATE_LEVEL", ""}}, "the output option DEFLATE_LEVEL takes 1 to 9, not ''"},
      // The coder by the names the command line's environment takes, letter for letter.
      {{{"CHUNK_CODER", "zlib"}},
       std::string("the output option CHUNK_CODER takes ") +
           (HasOwnChunkCoder ? "own or libdeflate" : "libdeflate") + ", not 'zlib'"},
      {{{"chunk_coder", "Libdeflate"}},
       std::string("the output option CHUNK_CODER takes ") +
           (HasOwnChunkCoder ? "own or libdeflate" : "libdeflate") + ", not 'Libdeflate'"},
      // The first refused one, after those taken.
      {{{"DEFLATE_LEVEL", "3"}, {"NOPE", ""}, {"DEFLATE_LEVEL", "x"}},
       "unknown output option NOPE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Refusal);
    EXPECT_EQ(OutputOptionsRefusal(c.Options).English(), c.Refusal);
  }
}

// The catalog lists each format's options; names are unique among the formats, so that an option
// says by its name alone whose it is.
TEST(OutputOptionsRefusal, EveryListedOptionIsOfOneFormat) {
  std::vector<std::string_view> names;
  for (const TOutputEntry& format : OutputFormats()) {
    for (const TOutputOptionEntry& option : format.Options) {
      EXPECT_EQ(std::ranges::count(names, option.Name), 0) << option.Name;
      names.push_back(option.Name);
      EXPECT_FALSE(option.Values.empty()) << option.Name;
      EXPECT_FALSE(option.Meaning.empty()) << option.Name;
    }
  }
  EXPECT_EQ(OutputEntry(TOutputKind::OdvSheet).Options.size(), 0U);
  // Without the NetCDF output no format lists an option.
  EXPECT_EQ(names.size(), SONDRIX_HAS_NETCDF ? 4U : 0U);
}

// A refused option stops the run before it asks or opens anything: an existing target as it was,
// a missing one not made, the host not called.
TEST(ConversionRunOptions, RefusedOptionStopsTheRunBeforeAnything) {
  const TTempDir dir;
  const std::string kept = dir.Path("kept.nc");
  WriteFile(kept, "an older target");
  for (const TOutputKind kind : {TOutputKind::OdvSheet, TOutputKind::NetCdf}) {
    for (const std::string& target : {kept, dir.Path("new.nc")}) {
      SCOPED_TRACE(target);
      TRunSettings settings;
      settings.Output = kind;
      settings.Options = {{"DEFLATE_LEVEL", "5"}, {"DEFLATE_LEVEL", "fast"}};
      TConversionRun run(settings);
      TRecordingHost host;
      try {
        run.Run(Example, target, TConversionRun::DetectLayout, host);
        ADD_FAILURE() << "no refusal";
      } catch (const std::invalid_argument& refusal) {
        EXPECT_EQ(std::string(refusal.what()),
                  "the output option DEFLATE_LEVEL takes 1 to 9, not 'fast'");
      }
      EXPECT_TRUE(host.Calls.empty());
      EXPECT_FALSE(run.TargetAsFound(target).has_value());
    }
  }
  EXPECT_EQ(ReadFile(kept), "an older target");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("new.nc")));
}

#if SONDRIX_HAS_NETCDF
std::string GlobalText(int file, const char* name) {
  std::size_t length = 0;
  if (nc_inq_attlen(file, NC_GLOBAL, name, &length) != NC_NOERR) return "<none>";
  std::string text(length, '\0');
  EXPECT_EQ(nc_get_att_text(file, NC_GLOBAL, name, text.data()), NC_NOERR);
  return text;
}
#endif

// The NetCDF target takes its options: attributes in order, a later one replacing an earlier
// one and the output's own by name, the deflate level of its variables.
TEST(ConversionRunOptions, NetCdfTargetTakesItsOptions) {
#if !SONDRIX_HAS_NETCDF
  GTEST_SKIP() << "built without the NetCDF output";
#else
  const TTempDir dir;
  const std::string target = dir.Path("st.nc");
  for (const int level : {1, 6, 9}) {
    SCOPED_TRACE(level);
    TRunSettings settings;
    settings.Options = {{"ATTRIBUTE", "title=First"},
                        {"ATTRIBUTE", "institution=Sondrix test"},
                        {"attribute", "title=Mine"},
                        {"DEFLATE_LEVEL", std::to_string(level)},
                        {"CHUNK_CODER", "libdeflate"}};
    TConversionRun run(settings);
    TRecordingHost host;
    ASSERT_EQ(run.Run(Example, target, TConversionRun::DetectLayout, host).Kind,
              TRunOutcomeKind::Converted);
    int file = 0;
    ASSERT_EQ(nc_open(target.c_str(), NC_NOWRITE, &file), NC_NOERR);
    EXPECT_EQ(GlobalText(file, "title"), "Mine");
    EXPECT_EQ(GlobalText(file, "institution"), "Sondrix test");
    int variable = 0;
    ASSERT_EQ(nc_inq_varid(file, "depth", &variable), NC_NOERR);
    int shuffle = 0;
    int deflate = 0;
    int deflateLevel = 0;
    ASSERT_EQ(nc_inq_var_deflate(file, variable, &shuffle, &deflate, &deflateLevel), NC_NOERR);
    EXPECT_EQ(deflate, 1);
    EXPECT_EQ(deflateLevel, level);
    nc_close(file);
  }
#endif
}

// A sheet leaves NetCDF's options alone: its target is the one it writes without them.
TEST(ConversionRunOptions, SheetLeavesTheOptionsOfAnotherFormatAlone) {
  const TTempDir dir;
  TRecordingHost host;
  TConversionRun plain;
  ASSERT_EQ(plain.Run(Example, dir.Path("plain.txt"), TConversionRun::DetectLayout, host).Kind,
            TRunOutcomeKind::Converted);
  TRunSettings settings;
  settings.Options = {
      {"ATTRIBUTE", "title=Mine"}, {"STRICT_FIELDS", "YES"}, {"DEFLATE_LEVEL", "9"}};
  TConversionRun withOptions(settings);
  ASSERT_EQ(
      withOptions.Run(Example, dir.Path("options.txt"), TConversionRun::DetectLayout, host).Kind,
      TRunOutcomeKind::Converted);
  EXPECT_EQ(ReadFile(dir.Path("options.txt")), ReadFile(dir.Path("plain.txt")));
}

}  // namespace
}  // namespace sondrix

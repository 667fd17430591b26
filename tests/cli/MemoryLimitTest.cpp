// sondrix-convert under a limit on its address space (RLIMIT_AS, as `ulimit -v` sets it): a run
// either converts or says "Out of memory." and leaves nothing, at any limit. HDF5 does not
// survive a failed allocation, so the NetCDF output must see to the room it needs beforehand.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ConvertProcess.h"
#include "SourceGenerator.h"
#include "TestSupport.h"

namespace sondrix::test {
namespace {

namespace fs = std::filesystem;
using gensource::TSourceLayout;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
// Under an emulator the limit falls on the emulator's own mappings, not on the program's.
#ifdef SONDRIX_TESTS_EMULATED
constexpr bool Emulated = true;
#else
constexpr bool Emulated = false;
#endif

constexpr unsigned MiB = 1024;  // ulimit -v counts KiB
// The generated sources: several blocks of the walk and of the sheet's writer, many chunks of
// every NetCDF variable.
constexpr std::size_t SourceBytes = std::size_t{6} << 20;

// Runs sondrix-convert with its address space limited to `kib` KiB.
TProcessResult RunLimited(unsigned kib, const std::vector<std::string>& arguments) {
  TProcessOptions options;
  options.Wrapper = {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$@\"", "sh"};
  return RunConvert(arguments, options);
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

class SondrixConvertMemoryLimit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Sources = std::make_unique<TTempDir>();
    for (const TSourceLayout layout : {TSourceLayout::Layout511, TSourceLayout::Layout31}) {
      gensource::TSourceGenerator generator({.Layout = layout, .CutInsideFields = false});
      std::string bytes;
      while (bytes.size() < SourceBytes)
        generator.AppendStation(bytes);
      WriteFile(SourcePath(layout), bytes);
    }
  }
  static void TearDownTestSuite() { Sources.reset(); }

  static std::string SourcePath(TSourceLayout layout) {
    return Sources->Path(layout == TSourceLayout::Layout511 ? "big511.dat" : "big31.dat");
  }

  static std::unique_ptr<TTempDir> Sources;
  TTempDir Dir;
};

std::unique_ptr<TTempDir> SondrixConvertMemoryLimit::Sources;

struct TLimitCase {
  const char* Name;
  TSourceLayout Layout;
  const char* Extension;
};

TEST_F(SondrixConvertMemoryLimit, EveryLimitConvertsOrFailsCleanly) {
  if (Sanitized) {
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a limit of the address space";
  }
  if (Emulated) GTEST_SKIP() << "the emulator's address space is not the program's";
  // The program's libraries alone take some 62 MiB of address space (libnetcdf brings ICU and
  // GnuTLS); below that the loader refuses it, and just above it their initialisers fail, before
  // any of the program's code runs. The sweep starts where it starts cleanly, at 48 MiB at the
  // least, and goes 48 MiB further.
  unsigned lowest = 48 * MiB;
  for (;;) {
    const TProcessResult version = RunLimited(lowest, {"--version"});
    if (version.ExitStatus == 0 && version.Errors.empty()) break;
    lowest += 4 * MiB;
    ASSERT_LT(lowest, 512 * MiB) << "sondrix-convert does not even start";
  }
  const TLimitCase cases[] = {
      {"sheet 511", TSourceLayout::Layout511, ".txt"},
      {"sheet 31", TSourceLayout::Layout31, ".txt"},
      {"netcdf 511", TSourceLayout::Layout511, ".nc"},
      {"netcdf 31", TSourceLayout::Layout31, ".nc"},
  };
  for (const TLimitCase& row : cases) {
    const std::string source = SourcePath(row.Layout);
    // What the run gives with no limit, for the sheet's bytes.
    const std::string whole = Dir.Path(std::string("whole") + row.Extension);
    ASSERT_EQ(RunConvert({"-q", "-y", source, whole}).ExitStatus, 0) << row.Name;
    bool failedOnce = false;
    for (unsigned limit = lowest; limit <= lowest + 48 * MiB; limit += 4 * MiB) {
      SCOPED_TRACE(std::string(row.Name) + ", limit " + std::to_string(limit / MiB) + " MiB");
      const fs::path folder =
          Dir.Root() / (std::to_string(&row - cases) + "-at" + std::to_string(limit / MiB));
      fs::create_directory(folder);
      const std::string target = (folder / (std::string("st") + row.Extension)).string();
      const TProcessResult result = RunLimited(limit, {"-q", source, target});
      // -1: a signal ended it.
      ASSERT_TRUE(result.ExitStatus == 0 || result.ExitStatus == 3)
          << result.ExitStatus << ": " << result.Errors;
      if (result.ExitStatus == 3) {
        failedOnce = true;
        EXPECT_EQ(result.Errors, "sondrix-convert: " + source +
                                     ": Out of memory. No file is left at " + target + ".\n");
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{});
        continue;
      }
      EXPECT_EQ(result.Errors, "");
      EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"st" + std::string(row.Extension)});
      if (std::string(row.Extension) == ".txt") {
        EXPECT_EQ(ReadFile(target), ReadFile(whole));
      }
    }
    // The lowest limits leave no room for a conversion: the failure's path has been taken.
    EXPECT_TRUE(failedOnce) << row.Name;
  }
}

}  // namespace
}  // namespace sondrix::test

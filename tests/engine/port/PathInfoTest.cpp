#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "port/PathInfo.h"

namespace sondrix {
namespace {

using TKind = TPathInfo::TKind;

TEST(PathInfo, TellsTheKindFollowingLinks) {
  if (!test::MakesSymlinks()) GTEST_SKIP() << "this system makes no symbolic links";
  test::TTempDir dir;
  const std::string file = dir.Path("file.dat");
  test::WriteFile(file, "31");
  std::filesystem::create_directory(dir.Path("folder"));
  std::filesystem::create_symlink(file, dir.Path("to-file"));
  std::filesystem::create_symlink(dir.Path("folder"), dir.Path("to-folder"));
  std::filesystem::create_symlink(dir.Path("gone"), dir.Path("dangling"));
  const struct {
    std::string Path;
    std::optional<TKind> Kind;
  } cases[] = {
      {file, TKind::RegularFile},           {dir.Path("to-file"), TKind::RegularFile},
      {dir.Path("folder"), TKind::Folder},  {dir.Path("to-folder"), TKind::Folder},
      {"/dev/null", TKind::Other},          {dir.Path("gone"), std::nullopt},
      {dir.Path("dangling"), std::nullopt}, {dir.Path("file.dat/below"), std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<TPathInfo> info = PathInfo(c.Path);
    ASSERT_EQ(info.has_value(), c.Kind.has_value()) << c.Path;
    if (info) {
      EXPECT_EQ(info->Kind, *c.Kind) << c.Path;
    }
  }
}

// Batches find a target named twice by its identity: every name of one file gives the same.
TEST(PathInfo, EveryNameOfAFileHasItsIdentityAndCount) {
  if (!test::MakesSymlinks()) GTEST_SKIP() << "this system makes no symbolic links";
  test::TTempDir dir;
  const std::string file = dir.Path("file.dat");
  test::WriteFile(file, "31");
  test::WriteFile(dir.Path("other.dat"), "31");
  std::filesystem::create_hard_link(file, dir.Path("second-name.dat"));
  std::filesystem::create_symlink(file, dir.Path("link.dat"));

  const std::optional<TPathInfo> info = PathInfo(file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Links, 2u);
  for (const std::string name : {"second-name.dat", "link.dat"}) {
    const std::optional<TPathInfo> same = PathInfo(dir.Path(name));
    ASSERT_TRUE(same) << name;
    EXPECT_EQ(same->Identity, info->Identity) << name;
  }
  const std::optional<TPathInfo> other = PathInfo(dir.Path("other.dat"));
  ASSERT_TRUE(other);
  EXPECT_NE(other->Identity, info->Identity);
  EXPECT_EQ(other->Links, 1u);
}

}  // namespace
}  // namespace sondrix

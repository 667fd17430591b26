#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SheetHeaders.h"
#include "TestSupport.h"
#include "formats/odv/OdvSheetWriter.h"
#include "layouts/tgm31/Layout31.h"
#include "layouts/tgm511/Layout511.h"
#include "port/SystemFileSystem.h"
#include "sondrix/IoError.h"

namespace sondrix {
namespace {

using test::Layout31Header;
using test::Layout511Header;

using test::ReadFile;
using test::TTempDir;

// The file's bytes must not depend on how the writer cuts them into blocks.
TEST(OdvSheetWriter, WritesTheSameBytesWithAnyBlockSize) {
  TTempDir dir;
  std::string expected = std::string(Layout31Header) + "\r\n";
  for (int row = 0; row < 50; ++row) {
    expected += "0123-17\t045-01\tB\t07/15/1987\t13:40\t34.212\t44.508\t1250\t" +
                std::to_string(row) + "\t1\r\n";
  }
  for (const std::size_t blockSize :
       {std::size_t{1}, std::size_t{5}, std::size_t{64}, TOdvSheetWriter::DefaultBlockSize}) {
    TSystemFileSystem files;
    const std::string path = dir.Path("out" + std::to_string(blockSize) + ".txt");
    TOdvSheetWriter writer(files, blockSize);
    writer.Open(path);
    writer.WriteHeader(Layout31Header);
    for (int row = 0; row < 50; ++row) {
      writer.WriteRow("0123-17\t", "045-01\tB\t07/15/1987\t13:40\t34.212\t44.508\t1250",
                      "\t" + std::to_string(row) + "\t1");
    }
    writer.Close();
    EXPECT_EQ(ReadFile(path), expected) << "block size " << blockSize;
  }
}

TEST(OdvSheetWriter, OpenEmptiesAnExistingFile) {
  TTempDir dir;
  const std::string path = dir.Path("old.txt");
  test::WriteFile(path, "old content that must go");
  TSystemFileSystem files;
  TOdvSheetWriter writer(files);
  writer.Open(path);
  writer.Close();
  EXPECT_EQ(ReadFile(path), "");
}

TEST(OdvSheetWriter, FullDiskFailsAtCloseWithIoError112) {
  TSystemFileSystem files;
  TOdvSheetWriter writer(files);
  writer.Open("/dev/full");
  writer.WriteHeader(Layout511Header);
  try {
    writer.Close();
    FAIL() << "Close on a full disk must fail";
  } catch (const TIoError& error) {
    EXPECT_EQ(error.Code, 112);
    EXPECT_STREQ(error.what(), "I/O error 112");
  }
  EXPECT_TRUE(writer.IsOpen()) << "kept open for Discard";
}

// A discarded target must not pass for a result; what was there before stays as it was.
TEST(OdvSheetWriter, DiscardLeavesNoTargetAndAnOldOneAsItWas) {
  TTempDir dir;
  TSystemFileSystem files;
  const std::string path = dir.Path("st.txt");
  TOdvSheetWriter writer(files, 16);
  writer.Open(path);
  writer.WriteHeader(Layout511Header);
  writer.Discard();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(path));

  // Put there behind the writer's back: someone else's file, left alone.
  writer.Open(path);
  test::WriteFile(path, "not ours");
  writer.Discard();
  EXPECT_EQ(ReadFile(path), "not ours");

  // Through a link the link and its file stay, the file's content too.
  if (!test::MakesSymlinks()) GTEST_SKIP() << "this system makes no symbolic links";
  test::WriteFile(dir.Path("real.txt"), "old");
  std::filesystem::create_symlink(dir.Path("real.txt"), dir.Path("link.txt"));
  writer.Open(dir.Path("link.txt"));
  writer.WriteHeader(Layout511Header);
  writer.Discard();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.txt")));
  EXPECT_EQ(ReadFile(dir.Path("real.txt")), "old");

  writer.Open("/dev/null");
  writer.Discard();
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace sondrix

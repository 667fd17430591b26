#include <gtest/gtest.h>

#include <string>

#include "FileSystem.h"
#include "IoError.h"
#include "OdvSheetWriter.h"
#include "TestSupport.h"

namespace sondrix {
namespace {

using test::ReadFile;
using test::TTempDir;

int CountTabs(std::string_view text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\t'));
}

TEST(OdvSheetHeaders, HaveTheirColumnCounts) {
  EXPECT_EQ(Layout511Header.size(), 402u);
  EXPECT_EQ(Layout31Header.size(), 156u);
  EXPECT_EQ(CountTabs(Layout511Header), 41);
  EXPECT_EQ(CountTabs(Layout31Header), 13);
  EXPECT_TRUE(Layout511Header.starts_with(Layout31Header));
  EXPECT_TRUE(Layout511Header.ends_with("\tOkisl [ml-g/l]\tQF"));
}

TEST(OdvSheetWriter, AppendCellWritesValueAndFlag) {
  std::string dataPart;
  TOdvSheetWriter::AppendCell(dataPart, TDecodedField{false, "15.23"});
  TOdvSheetWriter::AppendCell(dataPart, TDecodedField{true, ""});
  TOdvSheetWriter::AppendCell(dataPart, TDecodedField{false, " .12"});
  TOdvSheetWriter::AppendCell(dataPart, TDecodedField{false, ""});
  EXPECT_EQ(dataPart, "\t15.23\t1\t \t1\t .12\t1\t\t1");
}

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
    TPosixFileSystem files;
    const std::string path = dir.Path("out" + std::to_string(blockSize) + ".txt");
    TOdvSheetWriter writer(files, blockSize);
    writer.Open(path);
    writer.WriteHeader(Layout31Header);
    for (int row = 0; row < 50; ++row) {
      std::string dataPart;
      TOdvSheetWriter::AppendCell(dataPart, TDecodedField{false, std::to_string(row)});
      writer.WriteRow("0123-17\t", "045-01\tB\t07/15/1987\t13:40\t34.212\t44.508\t1250", dataPart);
    }
    writer.Close();
    EXPECT_EQ(ReadFile(path), expected) << "block size " << blockSize;
  }
}

TEST(OdvSheetWriter, OpenEmptiesAnExistingFile) {
  TTempDir dir;
  const std::string path = dir.Path("old.txt");
  test::WriteFile(path, "old content that must go");
  TPosixFileSystem files;
  TOdvSheetWriter writer(files);
  writer.Open(path);
  writer.Close();
  EXPECT_EQ(ReadFile(path), "");
}

TEST(OdvSheetWriter, FullDiskFailsAtCloseWithIoError112) {
  TPosixFileSystem files;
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
  EXPECT_FALSE(writer.IsOpen());
}

}  // namespace
}  // namespace sondrix

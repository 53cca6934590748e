/*
 * Checks mapping, moving and the errno results of Open on real files in a temporary folder.
 */
#include "os/mapped_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::TempDir;

TEST(MappedFileTest, MapsTheBytesOfAFileAndMovesThem) {
  TempDir dir;
  // The length 10 keeps the zero byte inside the text; the 10000 more make the mapping span
  // several 4 KiB pages.
  const std::string data = std::string("font\0bytes", 10) + std::string(10000, 'x');
  MappedFile file;
  ASSERT_EQ(file.Open(dir.Write("a.ttf", data)), 0);
  EXPECT_EQ(file.bytes(), data);
  MappedFile moved = std::move(file);
  EXPECT_EQ(moved.bytes(), data);
  EXPECT_TRUE(file.bytes().empty());
}

TEST(MappedFileTest, AnEmptyFileHasNoBytes) {
  TempDir dir;
  MappedFile file;
  ASSERT_EQ(file.Open(dir.Write("empty", "")), 0);
  EXPECT_TRUE(file.bytes().empty());
}

TEST(MappedFileTest, ReportsWhatIsNoRegularFileOrIsMissing) {
  TempDir dir;
  MappedFile file;
  EXPECT_EQ(file.Open(dir / "missing"), ENOENT);
  EXPECT_EQ(file.Open(dir.path()), EINVAL);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // No writer has the FIFO open, so a blocking open would hang here; Open must return and refuse
  // the type.
  EXPECT_EQ(file.Open(dir / "fifo"), EINVAL);
  EXPECT_TRUE(file.bytes().empty());
}

}  // namespace
}  // namespace vekpage

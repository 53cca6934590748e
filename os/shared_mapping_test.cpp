/*
 * Checks how long a mapping from MapShared lives and what a failed open reports. Two tests put a
 * second file under the same path and tell from the bytes which one the mapping shows.
 */
#include "os/shared_mapping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::TempDir;
using test_support::WriteFile;

TEST(SharedMappingTest, HoldersOfAPathShareOneMapping) {
  TempDir dir;
  const std::string path = dir.path() + "/face.ttf";
  WriteFile(path, "first bytes");
  int error = -1;
  const auto one = MapShared(path, error);
  ASSERT_NE(one, nullptr);
  // Replaced on disk: a holder keeps the bytes it has, and so does the
  // next one while the first still holds them.
  std::filesystem::remove(path);
  // A new file under the old name, since the first was removed: the mapping still refers to the
  // removed one.
  WriteFile(path, "other bytes, longer");
  const auto two = MapShared(path, error);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one.get(), two.get());
  EXPECT_EQ(two->bytes(), "first bytes");
}

TEST(SharedMappingTest, APathNobodyHoldsIsMappedAnew) {
  TempDir dir;
  const std::string path = dir.path() + "/face.ttf";
  WriteFile(path, "first bytes");
  int error = -1;
  // The returned pointer is a temporary, gone at the end of this statement, so nobody holds the
  // path when it is asked for again.
  EXPECT_EQ(MapShared(path, error)->bytes(), "first bytes");
  std::filesystem::remove(path);
  WriteFile(path, "other bytes");
  EXPECT_EQ(MapShared(path, error)->bytes(), "other bytes");
}

TEST(SharedMappingTest, AFailureSaysWhy) {
  TempDir dir;
  int error = 0;
  EXPECT_EQ(MapShared(dir.path() + "/missing.ttf", error), nullptr);
  EXPECT_EQ(error, ENOENT);
  // Cleared so that the next check can't pass on the ENOENT left from above.
  error = 0;
  EXPECT_EQ(MapShared(dir.path(), error), nullptr);
  EXPECT_EQ(error, EINVAL);
}

}  // namespace
}  // namespace vekpage

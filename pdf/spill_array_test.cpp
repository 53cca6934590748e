/*
 * Drives SpillArray past the blocks it holds in memory and checks that values survive the trip to
 * the file and back. Most tests write enough numbers to force evictions, then read them through
 * Get, which loads blocks again and may evict others. The file has no name to look for, so the
 * tests count this process's descriptors on the folder instead. Failure, shrinking, partly filled
 * blocks and the default folder each have a test.
 */
#include "pdf/spill_array.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "pdf/pdf_types.h"
#include "test_support/expect_throw.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::ScopedEnv;
using test_support::TempDir;

// The descriptors of this process open on a file in `folder`.
int OpenFilesIn(const std::string& folder) {
  // The link of an open file whose name is gone still begins with its folder, so unnamed and
  // removed files are both counted. The slash keeps out a sibling folder whose name merely starts
  // the same.
  int count = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    if (!error && target.rfind(folder + "/", 0) == 0) ++count;
  }
  return count;
}

// Nonzero for the indexes used here (index 0 gives 7), so a value lost to a zeroed block cannot
// pass for the right one.
std::uint64_t ValueOf(std::size_t i) { return i * 2654435761u + 7; }

// Seven full blocks and five values of an eighth, 57349 in all, while four blocks fit in memory.
constexpr std::size_t kMany =
    SpillArray::kBlockValues * (SpillArray::kBlocksInMemory + 3) + 5;

// Exactly four full blocks, 32768 values: one more would need a fifth block and so the file.
TEST(SpillArrayTest, AFewBlocksStayInMemory) {
  TempDir dir;
  SpillArray values(dir.path());
  for (std::size_t i = 0; i < SpillArray::kBlockValues * SpillArray::kBlocksInMemory; ++i)
    values.PushBack(ValueOf(i));
  EXPECT_FALSE(values.Spilled());
  EXPECT_EQ(OpenFilesIn(dir.path()), 0);
  EXPECT_EQ(values.Get(12345), ValueOf(12345));
}

// Each case makes the file its own way: unnamed, or under a name removed at
// once where unnamed files are turned off.
class SpillArrayFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SpillArrayFileTest, MoreGoToAFileThatHasNoName) {
  ScopedEnv unnamed("VEKPAGE_NO_UNNAMED_FILES", GetParam());
  TempDir dir;
  {
    SpillArray values(dir.path());
    for (std::size_t i = 0; i < kMany; ++i) values.PushBack(ValueOf(i));
    EXPECT_TRUE(values.Spilled());
    EXPECT_EQ(values.size(), kMany);
    EXPECT_EQ(OpenFilesIn(dir.path()), 1);
    EXPECT_TRUE(dir.Entries().empty());
    // Values set late, in blocks long gone to the file, and read back in
    // any order.
    values.Set(3, 33);
    values.Set(kMany - 1, 44);
    values.Set(SpillArray::kBlockValues + 1, 55);
    // Going backwards brings the blocks in against the order they were written, so evictions also
    // happen while reading and the late values must be written out first.
    for (std::size_t i = kMany; i-- > 0;) {
      const std::uint64_t want = i == 3                              ? 33
                                 : i == kMany - 1                    ? 44
                                 : i == SpillArray::kBlockValues + 1 ? 55
                                                                     : ValueOf(i);
      ASSERT_EQ(values.Get(i), want) << i;
    }
    values.Clear();
    EXPECT_EQ(values.size(), 0u);
    EXPECT_FALSE(values.Spilled());
    EXPECT_EQ(OpenFilesIn(dir.path()), 0);
  }
  EXPECT_TRUE(dir.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, SpillArrayFileTest, ::testing::Values("0", "1"));

TEST(SpillArrayTest, GrowthReadsAsZeroEvenAfterAShrink) {
  TempDir dir;
  SpillArray values(dir.path());
  // The low bit is set so that no value is zero and a leftover from before the shrink would show.
  for (std::size_t i = 0; i < kMany; ++i) values.PushBack(ValueOf(i) | 1);
  values.Resize(10);
  // Grows into a ninth block that was never written, beside the blocks that the shrink cleared.
  values.Resize(kMany + SpillArray::kBlockValues);
  EXPECT_EQ(values.Get(9), ValueOf(9) | 1);
  for (std::size_t i = 10; i < values.size(); ++i) ASSERT_EQ(values.Get(i), 0u) << i;
}

// Blocks set only in their first values go to the file and come back, each
// value where it was set and zeros around them, however often they leave.
TEST(SpillArrayTest, BlocksSetInPartComeBackWhole) {
  TempDir dir;
  SpillArray values(dir.path());
  constexpr std::size_t kBlocks = SpillArray::kBlocksInMemory + 3;
  values.Resize(kBlocks * SpillArray::kBlockValues);
  // Block 2 in round 1 gives 16384 + 1 * 3 * 97 = 16675. The largest step, 2 * 7 * 97 = 1358,
  // stays below 8192, so an index never leaves its block.
  const auto index = [](std::size_t block, std::size_t round) {
    return block * SpillArray::kBlockValues + round * (block + 1) * 97;
  };
  // Seven blocks taken in turn through four places, the least recently used leaving first, means
  // that each block has left again before its next round.
  for (std::size_t round = 0; round < 3; ++round) {
    for (std::size_t block = 0; block < kBlocks; ++block)
      values.Set(index(block, round), ValueOf(index(block, round)));
  }
  EXPECT_TRUE(values.Spilled());
  std::size_t set = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    bool expected = false;
    for (std::size_t round = 0; round < 3; ++round)
      expected = expected || i == index(i / SpillArray::kBlockValues, round);
    set += expected ? 1 : 0;
    ASSERT_EQ(values.Get(i), expected ? ValueOf(i) : 0u) << i;
  }
  // Proves that the scan met the 21 indexes set, and did not just compare zeros.
  EXPECT_EQ(set, 3 * kBlocks);
}

TEST(SpillArrayTest, AFolderWithNoRoomForTheFileIsSaid) {
  TempDir dir;
  const std::string missing = dir / "missing";
  SpillArray values(missing);
  EXPECT_THROW_MSG(
      {
        for (std::size_t i = 0; i < kMany; ++i) values.PushBack(i);
      },
      PdfError,
      "Cannot create a temporary file in " + missing + ": No such file or directory");
  // The failed push had already raised the size; Clear drops that state, and the single value
  // after it needs no file.
  values.Clear();
  values.PushBack(1);
  EXPECT_EQ(values.Get(0), 1u);
}

TEST(SpillArrayTest, TheTemporaryFolderServesWhenNoneIsGiven) {
  TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path());
  SpillArray values;
  for (std::size_t i = 0; i < kMany; ++i) values.PushBack(i);
  EXPECT_EQ(OpenFilesIn(dir.path()), 1);
}

}  // namespace
}  // namespace vekpage

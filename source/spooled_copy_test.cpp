/*
 * Checks that a one-shot input survives as a copy that can be read repeatedly, and that each way
 * of failing gives its exact message. Pipes are filled by FedPipe, read by SpooledCopy::Make and
 * compared with what ReadAll gets back from the readers. The last test covers PositionalByteSource
 * by itself, since the independence of the readers rests on it.
 */
#include "source/spooled_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "source/source_errors.h"
#include "test_support/expect_throw.h"
#include "test_support/file_size_limit.h"
#include "test_support/pipe_feeder.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::FedPipe;
using ::vekpage::test_support::ScopedFileSizeLimit;
using ::vekpage::test_support::TempDir;

// Collects pieces until Read returns 0, which counts as the end; a small chunk forces several
// calls.
std::string ReadAll(ByteSource& source, std::size_t chunk = 4096) {
  std::string out;
  std::vector<char> buffer(chunk);
  while (const std::size_t got = source.Read(buffer.data(), chunk)) {
    out.append(buffer.data(), got);
  }
  return out;
}

// Bytes that differ from offset to offset, so that a piece read twice or
// skipped shows.
std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  // Since 7 * 256 is a multiple of 256, i * 7 alone would repeat every 256 bytes. The i / 251 term
  // shifts that: offset 0 gives 0, offset 256 gives 1.
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return data;
}

TEST(SpooledCopyTest, APipeIsReadOnceAndCanBeReadAgainAndAgain) {
  TempDir dir;
  // Larger than the 64 KiB copy buffer and not a multiple of it, so the copy takes many rounds and
  // has an uneven tail.
  const std::string data = Pattern(3 * 1024 * 1024 + 17);
  FedPipe pipe(data);
  const auto copy = SpooledCopy::Make(pipe.ReadFd(), dir.path());
  EXPECT_EQ(copy->Size(), data.size());
  // The pipe is at its end: a second open of it would read nothing.
  char byte;
  EXPECT_EQ(::read(pipe.ReadFd(), &byte, 1), 0);
  for (int pass = 0; pass < 2; ++pass) {
    auto reader = copy->Reader();
    EXPECT_EQ(ReadAll(*reader), data) << "pass " << pass;
  }
  // Readers side by side do not move each other.
  auto first = copy->Reader();
  auto second = copy->Reader();
  std::vector<char> a(1000), b(1000);
  ASSERT_EQ(first->Read(a.data(), a.size()), a.size());
  // With a shared offset this read would start at byte 1000, whose value is 91 where byte 0 has 0,
  // and the comparison would fail.
  ASSERT_EQ(second->Read(b.data(), b.size()), b.size());
  EXPECT_EQ(a, b);
  // The copy has no name anywhere.
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(SpooledCopyTest, EmptyInput) {
  TempDir dir;
  FedPipe pipe("");
  const auto copy = SpooledCopy::Make(pipe.ReadFd(), dir.path());
  EXPECT_EQ(copy->Size(), 0u);
  EXPECT_EQ(ReadAll(*copy->Reader()), "");
}

TEST(SpooledCopyTest, FolderThatTakesNoFile) {
  TempDir dir;
  const std::string missing = dir / "missing";
  FedPipe pipe("data");
  EXPECT_THROW_MSG(SpooledCopy::Make(pipe.ReadFd(), missing), ECopyError,
                   "cannot keep a copy in " + missing + ": No such file or directory");
}

TEST(SpooledCopyTest, CopyThatCannotBeWritten) {
  TempDir dir;
  FedPipe pipe(Pattern(200000));
  {
    // The input is far larger than the limit, so the write must fail partway. The inner block
    // confines the limit to the copy.
    const ScopedFileSizeLimit limit(4096);
    EXPECT_THROW_MSG(SpooledCopy::Make(pipe.ReadFd(), dir.path()), ECopyError,
                     "cannot keep a copy in " + dir.path() + ": File too large");
  }
  // Drain the pipe so that its writer ends.
  char buffer[4096];
  while (::read(pipe.ReadFd(), buffer, sizeof buffer) > 0) {
  }
}

TEST(SpooledCopyTest, InputThatCannotBeRead) {
  TempDir dir;
  // A folder opens but cannot be read.
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // A read error carries the system's text alone, without the folder, as the fault lies with the
  // input.
  EXPECT_THROW_MSG(SpooledCopy::Make(fd, dir.path()), ECopyError, "Is a directory");
  ::close(fd);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(PositionalByteSourceTest, ReadsFromTheFirstByteWhateverTheOffset) {
  TempDir dir;
  const std::string file = dir.Write("f", "0123456789");
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Reading from the current offset would give only "56789".
  ASSERT_EQ(::lseek(fd, 5, SEEK_SET), 5);
  PositionalByteSource source(fd);
  // Pieces of 3, 3, 3 and 1 bytes, so the source must advance its own position between calls.
  EXPECT_EQ(ReadAll(source, 3), "0123456789");
  // The offset is still 5, which shows that the reads did not use it.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 5);
  // Close ends the descriptor passed in, so the test does not close it itself.
  source.Close();
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed
}

}  // namespace
}  // namespace vekpage

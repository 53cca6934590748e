/*
 * Checks the retry, end-of-data and full-file rules of the descriptor calls against real pipes,
 * files and devices. The binary defines its own read, pread and write, which come before the C
 * library's; each counts the call, asks Faked for a queued answer and otherwise goes on to the
 * system function found by Next. Queues and counters are per thread, and read and pread share one
 * of each. A test queues its fakes right before the call under test, since an earlier read or
 * write on that thread would take them.
 */
#include "os/file_io.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "test_support/temp_dir.h"

// The system's read, write and pread as this test binary's own calls see
// them: a call queued for the calling thread is answered by the fake (an
// interruption, a zero return, a short transfer) instead of the system, so
// that the loops' rules can be checked without waiting on signals or
// devices that take nothing. Every other call goes through.
namespace {

struct FakeCall {
  ssize_t result;  // > 0: the system's call, with at most this many bytes
  int error = 0;   // errno when result is -1
};

thread_local std::deque<FakeCall> t_fake_reads;
thread_local std::deque<FakeCall> t_fake_writes;
thread_local int t_read_calls = 0;
thread_local int t_write_calls = 0;

// RTLD_NEXT searches the objects loaded after this one, so it finds the library's function;
// calling it by plain name would come back to the fake without end.
template <typename Real>
Real Next(const char* name) {
  return reinterpret_cast<Real>(::dlsym(RTLD_NEXT, name));
}

// The fake's answer, or false when the system is to answer with at most `n`
// bytes.
bool Faked(std::deque<FakeCall>& queue, ssize_t& result, std::size_t& n) {
  if (queue.empty()) return false;
  const FakeCall call = queue.front();
  queue.pop_front();
  // A short transfer still moves real bytes: {2} on a 6-byte write lowers n to 2 and leaves the
  // call to the system. A count above n changes nothing.
  if (call.result > 0) {
    n = std::min(n, static_cast<std::size_t>(call.result));
    return false;
  }
  // A zero return is no failure, so errno keeps its value then.
  if (call.result < 0) errno = call.error;
  result = call.result;
  return true;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t n) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  ++t_read_calls;
  // Left unset unless Faked returns true, so it must not be read on the other path.
  ssize_t result;
  if (Faked(t_fake_reads, result, n)) return result;
  return real(fd, buffer, n);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t n, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  ++t_read_calls;
  ssize_t result;
  if (Faked(t_fake_reads, result, n)) return result;
  return real(fd, buffer, n, offset);
}

extern "C" ssize_t write(int fd, const void* data, size_t n) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  ++t_write_calls;
  ssize_t result;
  if (Faked(t_fake_writes, result, n)) return result;
  return real(fd, data, n);
}

namespace vekpage {
namespace {

using ::vekpage::test_support::TempDir;

constexpr FakeCall kInterrupted{-1, EINTR};
constexpr FakeCall kNoDataYet{-1, EAGAIN};

// A pipe whose ends close with the object.
struct TestPipe {
  UniqueFd read;
  UniqueFd write;
  TestPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    read.Reset(ends[0]);
    write.Reset(ends[1]);
  }
};

// Reads until the end or a failure. The pipe's write end must be closed first, or the last read
// would wait forever.
std::string Drain(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thread-local state outlives a test, so one that stopped early could otherwise leave its
    // fakes to the next.
    t_fake_reads.clear();
    t_fake_writes.clear();
    t_read_calls = 0;
    t_write_calls = 0;
  }
  // Every fake queued was met.
  void TearDown() override {
    // A fake left over means that the code made fewer calls than the test planned.
    EXPECT_TRUE(t_fake_reads.empty());
    EXPECT_TRUE(t_fake_writes.empty());
  }
  TempDir dir_;
};

TEST_F(FileIoTest, WriteAllGoesOnAfterInterruptionsAndShortWrites) {
  TestPipe pipe;
  // The transfers are "ab", then "c", then the unfaked "def": three writes and two interruptions
  // make the five calls.
  t_fake_writes = {kInterrupted, {2}, kInterrupted, {1}};
  EXPECT_EQ(WriteAll(pipe.write.Get(), "abcdef", 6), 0);
  EXPECT_EQ(t_write_calls, 5);  // the fakes, then the rest in one call
  pipe.write.Reset();
  EXPECT_EQ(Drain(pipe.read.Get()), "abcdef");
}

TEST_F(FileIoTest, AWriteThatTakesNothingIsAFullFile) {
  TestPipe pipe;
  // The first call takes "ab" for real and the second takes nothing, so just those two bytes reach
  // the pipe.
  t_fake_writes = {{2}, {0}};
  EXPECT_EQ(WriteAll(pipe.write.Get(), "abcdef", 6), ENOSPC);
  EXPECT_EQ(t_write_calls, 2);  // never tried again
  pipe.write.Reset();
  EXPECT_EQ(Drain(pipe.read.Get()), "ab");
}

TEST_F(FileIoTest, WriteAllReportsTheSystemsFailure) {
  // Linux's /dev/full refuses each write with ENOSPC, so this failure comes from the system and
  // not from a fake.
  const UniqueFd full = OpenFile("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_TRUE(full.Valid());
  EXPECT_EQ(WriteAll(full.Get(), "abc", 3), ENOSPC);

  // A pipe whose reader is gone, with SIGPIPE ignored as a run that writes
  // to a pipe may have it.
  struct sigaction ignore {
  }, saved{};
  // By default SIGPIPE would end the test process before write could return EPIPE. The old action
  // is put back below, as it holds for the whole process.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &saved), 0);
  TestPipe pipe;
  pipe.read.Reset();
  EXPECT_EQ(WriteAll(pipe.write.Get(), "abc", 3), EPIPE);
  ::sigaction(SIGPIPE, &saved, nullptr);

  EXPECT_EQ(WriteAll(-1, "abc", 3), EBADF);
  EXPECT_EQ(WriteAll(-1, "", 0), 0);  // nothing to write: no call
}

TEST_F(FileIoTest, WriteAllAtWritesInPlaceAndLeavesTheOffsetAlone) {
  const UniqueFd fd = OpenFile(dir_.Write("f", "0123456789"), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(fd.Valid());
  EXPECT_EQ(WriteAllAt(fd.Get(), "ab", 2, 3), 0);
  EXPECT_EQ(WriteAllAt(fd.Get(), "xy", 2, 12), 0);  // past the end: a hole before
  // Moving by 0 from the current place only reports the offset, still 0 after both writes.
  EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), 0);
  char buffer[16];
  const ReadResult got = ReadAllAt(fd.Get(), buffer, sizeof buffer, 0);
  // "ab" replaces bytes 3 and 4; bytes 10 and 11 are the hole, read as zeros. The length 14 is
  // given because the literal would otherwise end at the first zero.
  EXPECT_EQ(std::string(buffer, got.size), std::string("012ab56789\0\0xy", 14));

  const UniqueFd full = OpenFile("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_TRUE(full.Valid());
  EXPECT_EQ(WriteAllAt(full.Get(), "abc", 3, 0), ENOSPC);
  EXPECT_EQ(WriteAllAt(-1, "abc", 3, 0), EBADF);
}

TEST_F(FileIoTest, ReadSomeGoesOnAfterAnInterruption) {
  TestPipe pipe;
  // Four bytes fit in an empty pipe, so this cannot block although nobody reads yet.
  ASSERT_EQ(WriteAll(pipe.write.Get(), "data", 4), 0);
  char buffer[16];
  t_fake_reads = {kInterrupted, kInterrupted};
  const ReadResult got = ReadSome(pipe.read.Get(), buffer, sizeof buffer);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(std::string(buffer, got.size), "data");
  EXPECT_EQ(t_read_calls, 3);

  pipe.write.Reset();
  const ReadResult end = ReadSome(pipe.read.Get(), buffer, sizeof buffer);
  EXPECT_EQ(end.size, 0u);
  EXPECT_EQ(end.error, 0);
}

TEST_F(FileIoTest, ReadSomeWaitsForDataOnlyWhenAsked) {
  TestPipe pipe;
  // With the write end open, an empty pipe now gives EAGAIN; without the flag the first read would
  // block.
  ASSERT_EQ(::fcntl(pipe.read.Get(), F_SETFL, O_NONBLOCK), 0);
  char buffer[16];
  const ReadResult fails = ReadSome(pipe.read.Get(), buffer, sizeof buffer);
  EXPECT_EQ(fails.error, EAGAIN);

  // The pause lets the read most likely start on an empty pipe; the result is the same if it does
  // not. The thread has its own fake queues and uses the pipe by reference, so it is joined before
  // the pipe goes.
  std::thread writer([&pipe] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(WriteAll(pipe.write.Get(), "late", 4), 0);
  });
  const ReadResult waited =
      ReadSome(pipe.read.Get(), buffer, sizeof buffer, WhenNoData::kWait);
  writer.join();
  EXPECT_EQ(waited.error, 0);
  EXPECT_EQ(std::string(buffer, waited.size), "late");

  // The fake's EAGAIN is waited past too, then read.
  ASSERT_EQ(WriteAll(pipe.write.Get(), "more", 4), 0);
  // The data is already in the pipe, so the wait ends at once and the second read gets it.
  t_fake_reads = {kNoDataYet};
  const ReadResult again =
      ReadSome(pipe.read.Get(), buffer, sizeof buffer, WhenNoData::kWait);
  EXPECT_EQ(std::string(buffer, again.size), "more");
}

TEST_F(FileIoTest, ReadSomeAtLeavesTheOffsetAlone) {
  const UniqueFd fd = OpenFile(dir_.Write("f", "0123456789"), O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(fd.Valid());
  char buffer[4];
  t_fake_reads = {kInterrupted};
  // Offset 6 leaves exactly four bytes, "6789"; offset 10 below is the end of the file and gives
  // size 0.
  const ReadResult got = ReadSomeAt(fd.Get(), buffer, sizeof buffer, 6);
  EXPECT_EQ(std::string(buffer, got.size), "6789");
  EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), 0);
  EXPECT_EQ(ReadSomeAt(fd.Get(), buffer, sizeof buffer, 10).size, 0u);
  EXPECT_EQ(ReadSomeAt(-1, buffer, sizeof buffer, 0).error, EBADF);
}

TEST_F(FileIoTest, ReadAllFillsTheBufferUntilTheEnd) {
  const UniqueFd fd = OpenFile(dir_.Write("f", "0123456789"), O_RDONLY | O_CLOEXEC);
  char buffer[16];
  // Reads of 3 and 2 bytes leave 3 of the 8 for an unfaked call.
  t_fake_reads = {{3}, kInterrupted, {2}};
  const ReadResult first = ReadAll(fd.Get(), buffer, 8);
  EXPECT_EQ(first.error, 0);
  EXPECT_EQ(std::string(buffer, first.size), "01234567");
  // Goes on at offset 8, where two bytes remain; the 16-byte buffer is not filled and error stays
  // 0.
  const ReadResult rest = ReadAll(fd.Get(), buffer, sizeof buffer);
  EXPECT_EQ(rest.error, 0);
  EXPECT_EQ(std::string(buffer, rest.size), "89");

  // A failure after some data: what came before is counted.
  const UniqueFd again = OpenFile(dir_ / "f", O_RDONLY | O_CLOEXEC);
  // The 4 bytes are really read, then EIO ends the loop. A new descriptor is needed because the
  // first is at its end.
  t_fake_reads = {{4}, {-1, EIO}};
  const ReadResult failed = ReadAll(again.Get(), buffer, sizeof buffer);
  EXPECT_EQ(failed.error, EIO);
  EXPECT_EQ(failed.size, 4u);
}

TEST_F(FileIoTest, ReadAllAtFillsTheBufferFromTheOffset) {
  const UniqueFd fd = OpenFile(dir_.Write("f", "0123456789"), O_RDONLY | O_CLOEXEC);
  char buffer[16];
  // From offset 3 the pieces are "34", "5" and, unfaked, "67".
  t_fake_reads = {{2}, kInterrupted, {1}};
  const ReadResult middle = ReadAllAt(fd.Get(), buffer, 5, 3);
  EXPECT_EQ(middle.error, 0);
  EXPECT_EQ(std::string(buffer, middle.size), "34567");
  const ReadResult end = ReadAllAt(fd.Get(), buffer, sizeof buffer, 7);
  EXPECT_EQ(std::string(buffer, end.size), "789");
  EXPECT_EQ(end.error, 0);
  EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), 0);
  t_fake_reads = {{1}, {-1, EIO}};
  const ReadResult failed = ReadAllAt(fd.Get(), buffer, sizeof buffer, 0);
  EXPECT_EQ(failed.error, EIO);
  EXPECT_EQ(failed.size, 1u);
}

TEST_F(FileIoTest, ReadToEndStopsPastTheLimit) {
  const std::string data(10000, 'x');
  const std::string file = dir_.Write("f", data);
  {
    const UniqueFd fd = OpenFile(file, O_RDONLY | O_CLOEXEC);
    // Text already there must stay, as the data is appended.
    std::string out = "kept:";
    t_fake_reads = {kInterrupted};
    EXPECT_EQ(ReadToEnd(fd.Get(), out, 1 << 20), 0);
    EXPECT_EQ(out, "kept:" + data);
  }
  {
    const UniqueFd fd = OpenFile(file, O_RDONLY | O_CLOEXEC);
    std::string out;
    EXPECT_EQ(ReadToEnd(fd.Get(), out, 5000), 0);
    // The size may pass the limit by part of a chunk, so only bounds are checked: above 5000, yet
    // short of the 10000 in the file.
    EXPECT_GT(out.size(), 5000u);
    EXPECT_LT(out.size(), data.size());
  }
  // A folder can be opened for reading, but read(2) on it fails with EISDIR.
  const UniqueFd folder = OpenFile(dir_.path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string out;
  EXPECT_EQ(ReadToEnd(folder.Get(), out, 100), EISDIR);
}

TEST_F(FileIoTest, OpenFileLeavesErrnoOnFailure) {
  // Cleared so that ENOENT below can only come from this open.
  errno = 0;
  const UniqueFd missing = OpenFile(dir_ / "missing", O_RDONLY | O_CLOEXEC);
  EXPECT_FALSE(missing.Valid());
  EXPECT_EQ(errno, ENOENT);
  const UniqueFd made = OpenFile(dir_ / "new", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  EXPECT_TRUE(made.Valid());
  // The failed open without O_CREAT must have left no "missing" behind.
  EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"new"}));
}

}  // namespace
}  // namespace vekpage

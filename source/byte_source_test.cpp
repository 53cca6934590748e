/*
 * Tests the result codes and messages of EInOutError, then the memory and file sources that raise
 * it. The memory source is driven through short reads and forced failures; the file source meets
 * real files, folders, locks, leases and pipes in a temporary folder. A leaked descriptor shows as
 * a change in the lowest free descriptor number between two probes. Cases that could hang, or that
 * change a limit of the whole process, run in a forked child, which reports by its exit status: 0
 * for success, other numbers for failures.
 */
#include "source/byte_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "source/source_errors.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::TempDir;

// The lowest free descriptor number, to see that failed opens leak none.
int NextFreeFd() {
  // open gives the lowest unused number, and closing it at once frees it again, so two probes
  // agree unless something between them kept or released a lower one.
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

// Reads until the source gives 0 and joins the pieces. `chunk` must not be 0: a request for
// nothing also gives 0 and would look like the end.
std::string ReadAll(ByteSource& source, std::size_t chunk) {
  std::string out;
  std::vector<char> buffer(chunk);
  while (const std::size_t got = source.Read(buffer.data(), chunk)) {
    EXPECT_LE(got, chunk);
    out.append(buffer.data(), got);
  }
  return out;
}

// --- result codes and messages -------------------------------------------

TEST(InOutErrorTest, Messages) {
  // The first seven codes have a text of their own; the others, 0 among them, fall back to "I/O
  // error " and the number.
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {1, "I/O error 1"},
      {6, "I/O error 6"},
      {32, "I/O error 32"},
      {103, "I/O error 103"},
      {0, "I/O error 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InOutMessage(c.code), c.message) << c.code;
    const EInOutError e(c.code);
    // The std::string on one side makes this compare the characters; two char pointers would
    // compare as addresses.
    EXPECT_EQ(e.what(), std::string(c.message)) << c.code;
    EXPECT_EQ(e.code(), c.code);
  }
}

// ENOENT alone is ambiguous, so the path decides: 2 when the folder exists and only the file is
// missing, 3 when the folder is missing too. An empty path and a bare name count as 2.
// ENAMETOOLONG shows an errno value that passes through unchanged.
TEST(InOutErrorTest, CodesFromErrno) {
  TempDir dir;
  const std::string missing_in_existing = dir.path() + "/none.pas";
  const std::string missing_folder = dir.path() + "/nodir/none.pas";
  const struct {
    int err;
    std::string path;
    int code;
  } cases[] = {
      {ENOENT, missing_in_existing, 2},
      {ENOENT, missing_folder, 3},
      {ENOENT, "", 2},
      {ENOENT, "none.pas", 2},
      {ENOTDIR, "", 3},
      {EACCES, "", 5},
      {EPERM, "", 5},
      {EISDIR, "", 5},
      {EMFILE, "", 4},
      {ENFILE, "", 4},
      {ENOSPC, "", 101},
      {ENXIO, "", 6},
      {EIO, "", 30},
      {ENAMETOOLONG, "", ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InOutCodeFromErrno(c.err, c.path), c.code) << c.err << " " << c.path;
  }
  // Follows the whole chain once, from errno through the code to the message.
  EXPECT_EQ(EInOutError(InOutCodeFromErrno(ENXIO, "")).what(),
            std::string("I/O error 6"));
}

// --- MemoryByteSource ------------------------------------------------------

TEST(MemoryByteSourceTest, GivesAllBytesInChunksOfAtMostMaxChunk) {
  std::string data;
  // The cast keeps the low eight bits, so i = 37 gives 259 - 256 = 3. As 7 is odd, the first 256
  // steps give every byte value once, zero bytes included.
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
  // 0 means no limit and 5000 is more than the 1000 bytes there are. The requests lie on both
  // sides of the other limits, so either the request or the limit can be the smaller one.
  for (std::size_t max_chunk : {0u, 1u, 2u, 3u, 64u, 5000u}) {
    for (std::size_t request : {1u, 4u, 100u, 4096u}) {
      MemoryByteSource source(data, max_chunk);
      std::vector<char> buffer(request);
      std::string out;
      while (const std::size_t got = source.Read(buffer.data(), request)) {
        ASSERT_LE(got, request);
        if (max_chunk != 0) {
          ASSERT_LE(got, max_chunk);
        }
        out.append(buffer.data(), got);
      }
      EXPECT_EQ(out, data) << max_chunk << " " << request;
      EXPECT_EQ(source.Read(buffer.data(), request), 0u);  // the end stays
    }
  }
}

TEST(MemoryByteSourceTest, FailsAfterTheGivenBytes) {
  // Chunks of 3, failing after 5 bytes with code 5: the reads give "abc", then "de" as only 5 - 3
  // = 2 bytes are left before the failure, then raise. "fgh" is never given.
  MemoryByteSource source("abcdefgh", 3, 5, 5);
  char buffer[16];
  EXPECT_EQ(source.Read(buffer, 16), 3u);
  EXPECT_EQ(source.Read(buffer, 16), 2u);  // never past the failure point
  EXPECT_EQ(std::string(buffer, 2), "de");
  EXPECT_THROW_CODE_MSG(source.Read(buffer, 16), EInOutError, 5, "File access denied");
  EXPECT_THROW(source.Read(buffer, 16), EInOutError);  // and it stays failed
}

TEST(MemoryByteSourceTest, FailsAtOnceAndNotWithoutACode) {
  char buffer[4];
  // With a code set, a `fail_after` of 0 means that not even one byte is given.
  MemoryByteSource at_once("abc", 0, 0, 23);
  EXPECT_THROW_MSG(at_once.Read(buffer, 4), EInOutError, "I/O error 23");
  // With code 0 the `fail_after` of 1 has no effect, and all three bytes arrive.
  MemoryByteSource no_code("abc", 0, 1, 0);
  EXPECT_EQ(ReadAll(no_code, 4), "abc");
  MemoryByteSource empty("");
  EXPECT_EQ(empty.Read(buffer, 4), 0u);
}

// --- FileByteSource --------------------------------------------------------

TEST(FileByteSourceTest, ReadsTheWholeFile) {
  TempDir dir;
  std::string data;
  // The pattern repeats every 251 bytes, which does not divide 4096: a block lost or read twice
  // would shift the rest by 4096 % 251 = 80 and show in the comparison.
  for (int i = 0; i < 200000; ++i) data.push_back(static_cast<char>(i % 251));
  const std::string path = dir.Write("data.bin", data);
  // From one byte at a time up to a request larger than the 200000 bytes of the file.
  for (std::size_t chunk : {1u, 7u, 4096u, 1000000u}) {
    FileByteSource source(path);
    EXPECT_EQ(ReadAll(source, chunk), data) << chunk;
    source.Close();
  }
  FileByteSource empty(dir.Write("empty", ""));
  char buffer[8];
  EXPECT_EQ(empty.Read(buffer, 8), 0u);
}

// A read that gives the rest of a regular file, short of what was asked, is
// its end: what is appended then is not read, and no read is made to hear
// the end. A read that fills the buffer at the size looks once more.
TEST(FileByteSourceTest, AShortReadAtTheSizeIsTheEnd) {
  TempDir dir;
  const std::string path = dir.Write("grows", "0123456789");
  char buffer[64];
  {
    FileByteSource source(path);
    EXPECT_EQ(source.Read(buffer, sizeof buffer), 10u);
    std::FILE* append = std::fopen(path.c_str(), "ab");
    ASSERT_NE(append, nullptr);
    std::fputs("abcde", append);
    // Closing flushes the stdio buffer; until then the appended bytes need not be in the file, and
    // the next read would prove nothing.
    std::fclose(append);
    EXPECT_EQ(source.Read(buffer, sizeof buffer), 0u);
  }
  {
    FileByteSource source(path);  // 15 bytes now
    // Asking for exactly the 15 bytes there are fills the buffer, so this read is not short and
    // does not mark the end.
    EXPECT_EQ(source.Read(buffer, 15), 15u);
    std::FILE* append = std::fopen(path.c_str(), "ab");
    ASSERT_NE(append, nullptr);
    std::fputs("XY", append);
    std::fclose(append);
    // The source goes on at offset 15 and gets 2 of the 64 bytes asked, a short read past the old
    // size, which now is the end.
    EXPECT_EQ(source.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(std::string(buffer, 2), "XY");
    EXPECT_EQ(source.Read(buffer, sizeof buffer), 0u);
  }
  {
    // A file of the kernel's has no size: it is read until it gives nothing.
    FileByteSource source("/proc/self/status");
    std::string all;
    for (std::size_t got; (got = source.Read(buffer, sizeof buffer)) > 0;)
      all.append(buffer, got);
    // This line stands well beyond the first 64 bytes, so finding it shows that reading went on
    // after the first buffer, though the reported size is 0.
    EXPECT_NE(all.find("Threads:"), std::string::npos);
  }
}

TEST(FileByteSourceTest, FailedOpensGiveTheirCodesAndHoldNothing) {
  TempDir dir;
  const std::string file = dir.Write("unit1.pas", "x");
  ASSERT_EQ(::mkdir((dir.path() + "/folder").c_str(), 0755), 0);
  const struct {
    std::string path;
    int code;
    const char* message;
  } cases[] = {
      {dir.path() + "/none.pas", 2, "File not found"},
      {dir.path() + "/nodir/none.pas", 3, "Invalid filename"},
      {file + "/inside", 3, "Invalid filename"},
      {dir.path() + "/folder", 5, "File access denied"},
      {dir.path(), 5, "File access denied"},
      {"", 2, "File not found"},
  };
  // Taken after the files are set up, so that only the failed opens below can change it. The
  // folder cases matter most: Linux lets a folder be opened read-only, and a refusal after such an
  // open must still close the descriptor.
  const int next_fd = NextFreeFd();
  for (const auto& c : cases) {
    EXPECT_THROW_CODE_MSG(FileByteSource source(c.path), EInOutError, c.code, c.message)
        << c.path;
    EXPECT_EQ(NextFreeFd(), next_fd) << "descriptor left open for " << c.path;
  }
}

TEST(FileByteSourceTest, UnreadableFileIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const std::string file = dir.Write("secret.pas", "x");
  // Mode 0 takes the read permission from the owner too, so the open fails with EACCES, which is
  // code 5.
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  EXPECT_THROW_MSG(FileByteSource source(file), EInOutError, "File access denied");
}

TEST(FileByteSourceTest, FileLockedForWritingIsRefusedWithCode32) {
  TempDir dir;
  const std::string file = dir.Write("x.txt", "being written");
  // A second open file description conflicts with flock even in-process.
  const int writer = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // LOCK_NB makes a lock that cannot be had fail at once instead of hanging the test.
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  // Probed while `writer` is open, so its descriptor is already counted in the number.
  const int next_fd = NextFreeFd();
  EXPECT_THROW_CODE_MSG(FileByteSource source(file), EInOutError, 32, "I/O error 32")
      << "a file locked for writing";
  EXPECT_EQ(NextFreeFd(), next_fd);
  ::close(writer);
  // Once the writer is gone the file opens.
  FileByteSource source(file);
  char buffer[32];
  // "being written" is 13 characters long.
  EXPECT_EQ(source.Read(buffer, 32), 13u);
}

TEST(FileByteSourceTest, HoldsASharedLockUntilClosed) {
  TempDir dir;
  const std::string file = dir.Write("x.txt", "abc");
  const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  {
    FileByteSource source(file);
    // Other readers may go on; a writer taking its lock is held off.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // A shared lock goes together with the one that `source` holds.
    EXPECT_EQ(::flock(other, LOCK_SH | LOCK_NB), 0);
    FileByteSource second_reader(file);
    // `other` must drop its shared lock here, so that the exclusive attempts below start with no
    // lock of its own.
    ASSERT_EQ(::flock(other, LOCK_UN), 0);
    second_reader.Close();
    // Still refused after the second reader has closed: each source holds a lock of its own, and
    // closing one leaves the other's in place.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    source.Close();
    // Close itself releases the lock, while the object still exists.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::flock(other, LOCK_UN), 0);
  }
  {
    // The destructor releases an open source too.
    const int next_fd = NextFreeFd();
    { FileByteSource source(file); }
    EXPECT_EQ(NextFreeFd(), next_fd);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  }
  ::close(other);
}

TEST(FileByteSourceTest, CloseGivesTheDescriptorBack) {
  TempDir dir;
  const std::string file = dir.Write("x.txt", "abc");
  const int next_fd = NextFreeFd();
  FileByteSource source(file);
  // While the source is open it occupies the number that was free before.
  EXPECT_NE(NextFreeFd(), next_fd);
  source.Close();
  EXPECT_EQ(NextFreeFd(), next_fd);
}

TEST(FileByteSourceTest, NamedPipeWithoutWriterDoesNotHoldTheOpenUp) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The child leaves by _exit, so it runs neither the destructor of `dir` nor the rest of the
  // tests. Its status is 0 when the pipe reads as empty, 12 when bytes came and 13 when something
  // was raised.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A watchdog only: an open that waits for a writer never returns.
    ::alarm(30);
    try {
      FileByteSource source(fifo);
      char buffer[8];
      ::_exit(source.Read(buffer, sizeof buffer) == 0 ? 0 : 12);
    } catch (...) {
      ::_exit(13);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // If the open hangs, SIGALRM kills the child after 30 seconds; it has then not exited normally,
  // and the wait above still ends.
  ASSERT_TRUE(WIFEXITED(status)) << "open of a pipe with no writer did not return";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The descriptor holding a lease in LeasedFileOpensOnceTheLeaseIsGiven, for
// its signal handler.
int lease_fd = -1;

// Runs as a signal handler, where only async-signal-safe calls are allowed; fcntl is one.
// `lease_fd` has to be set before the handler is installed.
void GiveUpLease(int) { ::fcntl(lease_fd, F_SETLEASE, F_UNLCK); }

TEST(FileByteSourceTest, LeasedFileOpensOnceTheLeaseIsGiven) {
  TempDir dir;
  const std::string file = dir.Write("leased.txt", "abc");
  lease_fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lease_fd, 0);
  if (::fcntl(lease_fd, F_SETLEASE, F_WRLCK) != 0) {
    ::close(lease_fd);
    GTEST_SKIP() << "no leases on this file system";
  }
  // The holder is told when another program opens the file, and gives way.
  struct sigaction give_up {};
  give_up.sa_handler = GiveUpLease;
  struct sigaction old_action {};
  // Must be in place before the fork: the child's open makes the kernel send SIGIO to the lease
  // holder, and the default action of SIGIO ends the process.
  ASSERT_EQ(::sigaction(SIGIO, &give_up, &old_action), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);  // a watchdog only
    try {
      // Exit status 13 singles out code 11, which is EAGAIN on Linux: what a non-blocking open
      // gives while a lease is still being given up.
      FileByteSource source(file);
      char buffer[8];
      ::_exit(source.Read(buffer, sizeof buffer) == 3 ? 0 : 12);
    } catch (const EInOutError& e) {
      ::_exit(e.code() == 11 ? 13 : 14);
    }
  }
  int status = 0;
  pid_t waited;
  // The handler is installed without SA_RESTART, so the SIGIO of the lease can interrupt this wait
  // with EINTR; the child is then still to be waited for.
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  ::sigaction(SIGIO, &old_action, nullptr);
  ::close(lease_fd);
  // Checked only after the old handler is back and the descriptor closed, since a failed ASSERT
  // leaves the test at once.
  ASSERT_EQ(waited, child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileByteSourceTest, TooManyOpenFiles) {
  TempDir dir;
  const std::string file = dir.Write("x.txt", "abc");
  // The lowered limit and the used-up descriptors stay with the child and end with it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Lower the limit, then use up every descriptor below it.
    const rlimit limit{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(10);
    // The descriptors are kept open on purpose. With a limit of 64 the highest number is 63, and
    // the open after that fails with EMFILE, which errno table and source must turn into code 4.
    for (;;) {
      if (::open("/dev/null", O_RDONLY) >= 0) continue;
      if (errno == EMFILE) break;
      ::_exit(11);
    }
    try {
      FileByteSource source(file);
      ::_exit(13);
    } catch (const EInOutError& e) {
      ::_exit(e.code() == 4 && std::string(e.what()) == "Too many open files" ? 0 : 14);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vekpage

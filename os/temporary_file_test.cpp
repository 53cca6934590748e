/*
 * Runs the temporary file functions against a real folder and real descriptors and then looks at
 * what the system shows: the folder's entries, the name under /proc, open flags, mode and signal
 * mask. The functions take their settings from environment variables, so each table row sets them
 * through a ScopedEnv that has to live across the calls it is meant for. TempDir gives a test its
 * own folder, whose entries show what a call left behind. Failures are matched by errno, text and
 * name together.
 */
#include "os/temporary_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "os/file_io.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::ScopedEnv;
using ::vekpage::test_support::TempDir;

// The name the system gives an open descriptor: "/dir/#123 (deleted)" for
// an unnamed file, the removed name followed by " (deleted)" otherwise.
std::string DescriptorName(int fd) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink(2) writes no terminating zero, so the string is built from the length it returns.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

bool WriteFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  return fd >= 0 && ::close(fd) == 0;
}

std::string ReadFrom(int fd) {
  char buffer[64];
  // The last argument is the offset: reading starts at 0, so a descriptor that has just written 3
  // bytes gives them back without a seek. At most 64 bytes are read, which is ample for these
  // tests.
  const ReadResult got = ReadSomeAt(fd, buffer, sizeof buffer, 0);
  return std::string(buffer, got.size);
}

TEST(TemporaryFolderTest, TmpdirWhenSetAndNotEmpty) {
  const struct {
    const char* tmpdir;
    const char* folder;
  } cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/var/tmp", "/var/tmp"}};
  for (const auto& c : cases) {
    // A null value stands for a variable that is not set, which has to act like an empty one.
    const ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(TemporaryFolder(), c.folder) << (c.tmpdir ? c.tmpdir : "(unset)");
    EXPECT_EQ(TemporaryFolderFrom(c.tmpdir), c.folder);
  }
}

TEST(TemporaryFolderTest, AChildsScratchGoesToMemoryUnlessTmpdirSaysOtherwise) {
  TempDir memory;
  // A path that exists but is no folder: finding something at the path must not be enough to
  // choose it.
  const std::string file = memory.path() + "/plain";
  ASSERT_TRUE(WriteFile(file));
  const struct {
    const char* tmpdir;
    std::string memory;
    std::string folder;
  } cases[] = {
      {nullptr, memory.path(), memory.path()},       {"", memory.path(), memory.path()},
      {nullptr, memory.path() + "/missing", "/tmp"}, {nullptr, file, "/tmp"},
      {"/var/tmp", memory.path(), "/var/tmp"},
  };
  for (const auto& c : cases) {
    const ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(ScratchFolderForChildren(c.memory), c.folder)
        << (c.tmpdir ? c.tmpdir : "(unset)") << " " << c.memory;
  }
}

TEST(TemporaryFileTest, UnnamedFilesSwitch) {
  const struct {
    const char* value;
    bool disabled;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const auto& c : cases) {
    const ScopedEnv named_only("VEKPAGE_NO_UNNAMED_FILES", c.value);
    EXPECT_EQ(UnnamedFilesDisabled(), c.disabled) << (c.value ? c.value : "(unset)");
  }
}

TEST(TemporaryFileTest, UnnamedFileWithoutOTmpfileLeavesNothingBehind) {
  TempDir dir;
  const struct {
    bool use_o_tmpfile;
    const char* named_only;  // VEKPAGE_NO_UNNAMED_FILES
    bool named;
  } cases[] = {
      {true, nullptr, false}, {true, "0", false}, {true, "", false},
      {false, nullptr, true}, {true, "1", true},
  };
  // The last two rows reach the named way by different roads, the option and the environment;
  // either one is enough. The first three expect a file that never had a name, so the file system
  // under TempDir must offer O_TMPFILE.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.use_o_tmpfile) + " " +
                 (c.named_only ? c.named_only : "(unset)"));
    const ScopedEnv named_only("VEKPAGE_NO_UNNAMED_FILES", c.named_only);
    UnnamedFileOptions options;
    options.use_o_tmpfile = c.use_o_tmpfile;
    const UniqueFd fd = OpenUnnamedFile(dir.path(), options);
    ASSERT_TRUE(fd.Valid());
    // Checked while the descriptor is still open: the name has to be gone when the call returns,
    // not when the file is closed.
    EXPECT_TRUE(dir.Entries().empty());
    const std::string name = DescriptorName(fd.Get());
    // rfind with position 0 compares only at the start, so a result of 0 means that the name
    // begins with this prefix. What follows it, the random part or the number, differs from run to
    // run.
    EXPECT_EQ(name.rfind(dir.path() + (c.named ? "/.vekpage-" : "/#"), 0), 0u) << name;
    ASSERT_EQ(::write(fd.Get(), "abc", 3), 3);
    EXPECT_EQ(ReadFrom(fd.Get()), "abc");
    EXPECT_NE(::fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);
  }
}

TEST(TemporaryFileTest, AKeptNameIsToldAndStays) {
  TempDir dir;
  // Forces the named way although use_o_tmpfile keeps its default of true, so that there is a name
  // to tell.
  const ScopedEnv named_only("VEKPAGE_NO_UNNAMED_FILES", "1");
  std::vector<std::string> told;
  UnnamedFileOptions options;
  options.access = FileAccess::kWriteOnly;
  options.keep_name = [&told](const std::string& name) {
    // The ending signals wait while the caller takes the name over.
    sigset_t mask;
    // With a null new set the first argument is ignored: the call changes nothing and only fetches
    // the thread's mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 1);
    told.push_back(name);
  };
  const UniqueFd fd = OpenUnnamedFile(dir.path(), options);
  ASSERT_TRUE(fd.Valid());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_THAT(told[0], ::testing::MatchesRegex(".*/\\.vekpage-[a-z0-9]{10}"));
  EXPECT_EQ(told[0].rfind(dir.path() + "/", 0), 0u);
  // Cutting off the folder and its slash leaves the bare entry name. The set has this one element,
  // so no second name was left beside it.
  EXPECT_EQ(dir.Entries(),
            (std::set<std::string>{told[0].substr(dir.path().size() + 1)}));
  // F_GETFL also returns status flags; O_ACCMODE keeps just the access mode.
  EXPECT_EQ(::fcntl(fd.Get(), F_GETFL) & O_ACCMODE, O_WRONLY);
  struct stat st {};
  ASSERT_EQ(::stat(told[0].c_str(), &st), 0);
  // 0077 covers the bits of group and others: 0600 & 0077 is 0, while 0644 would leave 0044.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  // Signals are as they were after the call.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  // Expects SIGTERM not to have been held back before the test began, since the call restores the
  // earlier mask.
  EXPECT_EQ(sigismember(&mask, SIGTERM), 0);
}

TEST(TemporaryFileTest, AnUnnamedFileCanBeGivenAHiddenName) {
  TempDir dir;
  const UniqueFd fd = OpenUnnamedFile(dir.path());
  ASSERT_EQ(::write(fd.Get(), "abc", 3), 3);
  std::string told;
  // The content is written before the name exists. Opening the told name afterwards and finding
  // "abc" shows that it leads to the same file, not to a new empty one.
  EXPECT_EQ(NameUnnamedFile(fd.Get(), dir.path(),
                            [&told](const std::string& name) { told = name; }),
            0);
  EXPECT_THAT(told, ::testing::MatchesRegex(".*/\\.vekpage-[a-z0-9]{10}"));
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{told.substr(dir.path().size() + 1)}));
  const UniqueFd named = OpenFile(told, O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(ReadFrom(named.Get()), "abc");

  // Failure comes back as a value here, not as an exception. The handler is empty, and calling an
  // empty std::function throws, so the call must fail before it tells a name.
  EXPECT_EQ(NameUnnamedFile(fd.Get(), dir / "missing", nullptr), ENOENT);
}

TEST(TemporaryFileTest, HiddenNamesDiffer) {
  std::set<std::string> names;
  // The set drops duplicates, so 100 entries mean 100 different names. With 36 characters in 10
  // places there are about 3.7e15 names, so a chance clash is no practical concern.
  for (int i = 0; i < 100; ++i) names.insert(HiddenNameIn("/f"));
  EXPECT_EQ(names.size(), 100u);
  EXPECT_THAT(*names.begin(), ::testing::MatchesRegex("/f/\\.vekpage-[a-z0-9]{10}"));
}

// An ETemporaryFile for ENOENT whose name matches `name`.
::testing::Matcher<const ETemporaryFile&> NoSuchFile(
    ::testing::Matcher<const std::string&> name) {
  // what() has to be the bare system text; the path is found only through Name().
  return ::testing::AllOf(
      ::testing::Property(&ETemporaryFile::code,
                          std::error_code(ENOENT, std::generic_category())),
      ::testing::Property(&ETemporaryFile::what,
                          ::testing::StrEq("No such file or directory")),
      ::testing::Property(&ETemporaryFile::Name, name));
}

TEST(TemporaryFileTest, FolderThatTakesNoFile) {
  TempDir dir;
  const std::string missing = dir / "missing";
  // The unnamed way fails at the folder, the named way at a name in it.
  UnnamedFileOptions options;
  // Throws also checks the type: another exception, or none, fails the test.
  EXPECT_THAT([&] { OpenUnnamedFile(missing, options); },
              ::testing::Throws<ETemporaryFile>(NoSuchFile(::testing::Eq(missing))));
  options.use_o_tmpfile = false;
  EXPECT_THAT([&] { OpenUnnamedFile(missing, options); },
              ::testing::Throws<ETemporaryFile>(NoSuchFile(
                  ::testing::MatchesRegex(".*/missing/\\.vekpage-[a-z0-9]{10}"))));
  // Neither attempt may have made the missing folder on its way.
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace vekpage

/*
 * Checks how the default options file is found, read and refused. The first suite hands
 * FindOptionsFile a made-up environment, so the process's real variables play no part. The others
 * build files, folders, links and a FIFO in a temporary folder, call ReadOptionsFile on them and
 * compare its text, its UsageError or its warnings in full. The trust cases all start from the
 * same private tree, which each one's spoil step then changes.
 */
#include "cli/options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "test_support/child_run.h"
#include "test_support/expect_throw.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::TempDir;

// An environment and the location it must give. A name absent from the map is an unset variable,
// while one mapped to "" is set but empty.
struct FindCase {
  std::map<std::string, std::string> environment;
  std::string path;  // "" for none
  bool named;
  std::string config_home = "";
};

class FindOptionsFileTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindOptionsFileTest, Finds) {
  const FindCase& c = GetParam();
  const std::optional<OptionsFileLocation> found =
      FindOptionsFile([&c](const char* name) -> const char* {
        const auto it = c.environment.find(name);
        // The pointer leads into the case's own map, which outlives the call, so it stays valid
        // while FindOptionsFile reads it.
        return it == c.environment.end() ? nullptr : it->second.c_str();
      });
  // With no location expected, named and config_home are not compared.
  if (c.path.empty()) {
    EXPECT_FALSE(found);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, c.path);
  EXPECT_EQ(found->named, c.named);
  EXPECT_EQ(found->config_home, c.config_home);
}

// With HOME=/h and XDG_CONFIG_HOME=/x the path is /x/vekpage/options and config_home is /x. Adding
// VEKPAGE_OPTIONS_FILE=o gives "o" as it stands, relative though it is, and config_home stays
// empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindOptionsFileTest,
    ::testing::Values(
        FindCase{{}, "", false},
        FindCase{{{"HOME", "/h"}}, "/h/.config/vekpage/options", false, "/h/.config"},
        FindCase{{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}},
                 "/x/vekpage/options",
                 false,
                 "/x"},
        // A relative XDG_CONFIG_HOME is to be ignored.
        FindCase{{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "x"}},
                 "/h/.config/vekpage/options",
                 false,
                 "/h/.config"},
        FindCase{{{"HOME", "relative"}}, "", false},
        FindCase{
            {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}, {"VEKPAGE_OPTIONS_FILE", "o"}},
            "o",
            true},
        FindCase{{{"HOME", "/h"}, {"VEKPAGE_OPTIONS_FILE", ""}},
                 "/h/.config/vekpage/options",
                 false,
                 "/h/.config"}));

// Several calls in one test share this line, so the streamed path tells which of them failed.
void ExpectMessage(const OptionsFileLocation& location, const std::string& message) {
  EXPECT_THROW_MSG(ReadOptionsFile(location), UsageError, message) << location.path;
}

TEST(ReadOptionsFileTest, ReadsOrSaysWhyNot) {
  TempDir dir;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(dir.File("options")) << "-n\n--layout=3\n";
  const std::optional<OptionsFile> file = ReadOptionsFile({dir.File("options"), false});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path, dir.File("options"));
  EXPECT_EQ(file->text, "-n\n--layout=3\n");

  // Nothing at the default place is no options; at a named place an error.
  EXPECT_FALSE(ReadOptionsFile({dir.File("none"), false}));
  // The same absent name as above; only the named flag turns nullopt into an error.
  ExpectMessage({dir.File("none"), true},
                "options file " + dir.File("none") + ": No such file or directory");
  std::filesystem::create_directory(dir.File("folder"));
  // Something does exist here, so even the default place raises an error.
  ExpectMessage({dir.File("folder"), false},
                "options file " + dir.File("folder") + ": Is a directory");
  // 64 * 1024 + 1 = 65537 bytes, the smallest size that must be refused.
  std::ofstream(dir.File("big")) << std::string(64 * 1024 + 1, '#');
  ExpectMessage({dir.File("big"), false},
                "options file " + dir.File("big") + ": larger than 64 KiB");
  // A FIFO that nobody writes reads as empty rather than stopping the run.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  // A plain blocking open of a FIFO waits for a writer, so a reader that did that would hang this
  // test, not fail it.
  const std::optional<OptionsFile> fifo = ReadOptionsFile({dir.File("fifo"), true});
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->text, "");
  // Root may read a file whatever its mode, so mode 0 gives "Permission denied" to other users
  // only.
  if (::geteuid() != 0) {
    std::ofstream(dir.File("locked")) << "-n\n";
    ::chmod(dir.File("locked").c_str(), 0);
    ExpectMessage({dir.File("locked"), false},
                  "options file " + dir.File("locked") + ": Permission denied");
  }
}

// A config home, its vekpage folder and the options file in it, made as
// the test's user.
struct TrustCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::function<void(const TempDir& dir)> spoil;  // what another user could write
  std::string writable;     // what the warning names, relative; "" for trusted
  bool needs_root = false;  // to hand a file to another user
};

class OptionsFileTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(OptionsFileTrustTest, AFileOthersCouldWriteIsIgnoredWithAWarning) {
  const TrustCase& c = GetParam();
  if (c.needs_root && !test_support::CanActAsOtherUsers())
    GTEST_SKIP() << test_support::kNeedsRoot;
  TempDir dir;
  std::filesystem::create_directories(dir.File("config/vekpage"));
  // New folders and files take their modes from the umask, and one of 0002 would leave them
  // group-writable. Fixed modes here and on the file below make spoil's change the only thing that
  // can bring a warning.
  for (const char* folder : {"config", "config/vekpage"})
    ::chmod(dir.File(folder).c_str(), 0755);
  const std::string path = dir.File("config/vekpage/options");
  std::ofstream(path) << "-n\n";
  ::chmod(path.c_str(), 0644);
  // Runs after the modes are set, which would otherwise undo it. A failed ASSERT inside spoil ends
  // only that function, and the test goes on.
  c.spoil(dir);
  std::vector<std::string> warnings;
  const std::optional<OptionsFile> file =
      ReadOptionsFile({path, false, dir.File("config")},
                      [&warnings](const std::string& text) { warnings.push_back(text); });
  if (c.writable.empty()) {
    ASSERT_TRUE(file);
    EXPECT_EQ(file->text, "-n\n");
    EXPECT_EQ(warnings, std::vector<std::string>{});
    return;
  }
  EXPECT_FALSE(file);
  // Comparing the whole vector also demands exactly one warning. It starts with the path as given,
  // even when that is a link, and then names the file or folder at fault.
  EXPECT_EQ(warnings, std::vector<std::string>{"options file " + path +
                                               " ignored: " + dir.File(c.writable) +
                                               " is writable by another user"});
}

// ASSERT_EQ returns without a value when it fails, so this function and the spoil lambdas must
// return void.
void Chmod(const TempDir& dir, const char* name, mode_t mode) {
  ASSERT_EQ(::chmod(dir.File(name).c_str(), mode), 0) << name;
}

// Each mode adds write bits to the private ones: 0646 is 0644 with the others' bit 0002, and 0757
// is 0755 with the same bit.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsFileTrustTest,
    ::testing::Values(
        TrustCase{"Private", [](const TempDir&) {}, ""},
        TrustCase{"FileWritableByAll",
                  [](const TempDir& dir) { Chmod(dir, "config/vekpage/options", 0646); },
                  "config/vekpage/options"},
        TrustCase{"FolderWritableByAll",
                  [](const TempDir& dir) { Chmod(dir, "config/vekpage", 0777); },
                  "config/vekpage"},
        TrustCase{"ConfigHomeWritableByAll",
                  [](const TempDir& dir) { Chmod(dir, "config", 0757); }, "config"},
        // Others may add names to a sticky folder, not replace the owner's.
        TrustCase{"StickyConfigHome",
                  [](const TempDir& dir) { Chmod(dir, "config", 01777); }, ""},
        TrustCase{"LinkIntoAFolderWritableByAll",
                  [](const TempDir& dir) {
                    std::filesystem::create_directory(dir.File("shared"));
                    Chmod(dir, "shared", 0777);
                    // The file keeps its mode 0644 and both config folders stay private, so only
                    // the folder the link leads to can be named. The move also frees the name that
                    // the link then takes.
                    std::filesystem::rename(dir.File("config/vekpage/options"),
                                            dir.File("shared/options"));
                    std::filesystem::create_symlink(dir.File("shared/options"),
                                                    dir.File("config/vekpage/options"));
                  },
                  "shared"},
        TrustCase{"FileOfAnotherUser",
                  [](const TempDir& dir) {
                    // An id of -1 leaves that part unchanged: here the owner changes while the
                    // group and mode stay.
                    ASSERT_EQ(::chown(dir.File("config/vekpage/options").c_str(),
                                      test_support::kAttackerUid, static_cast<gid_t>(-1)),
                              0);
                  },
                  "config/vekpage/options", true},
        TrustCase{"FileWritableByAnotherGroup",
                  [](const TempDir& dir) {
                    ASSERT_EQ(::chown(dir.File("config/vekpage/options").c_str(),
                                      static_cast<uid_t>(-1), test_support::kAttackerUid),
                              0);
                    // 0664 adds the group's write bit 0020, which matters because the group is no
                    // longer the user's own.
                    Chmod(dir, "config/vekpage/options", 0664);
                  },
                  "config/vekpage/options", true},
        TrustCase{"FolderOfAnotherUser",
                  [](const TempDir& dir) {
                    // The file inside still belongs to the test's user, so the folder's owner
                    // alone must be enough.
                    ASSERT_EQ(::chown(dir.File("config/vekpage").c_str(),
                                      test_support::kAttackerUid, static_cast<gid_t>(-1)),
                              0);
                  },
                  "config/vekpage", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The null device, which the tests name as their options file, reads as
// nothing whoever writes to it.
TEST(OptionsFileTrustTest, TheNullDeviceIsNoFileOfAnyone) {
  std::vector<std::string> warnings;
  // The device is commonly writable by all, which in an ordinary file would bring the warning.
  const std::optional<OptionsFile> file =
      ReadOptionsFile({"/dev/null", true},
                      [&warnings](const std::string& text) { warnings.push_back(text); });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->text, "");
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace vekpage

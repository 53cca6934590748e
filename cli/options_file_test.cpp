#include "cli/options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::TempDir;

struct FindCase {
  std::map<std::string, std::string> environment;
  std::string path;  // "" for none
  bool named;
};

class FindOptionsFileTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindOptionsFileTest, Finds) {
  const FindCase& c = GetParam();
  const std::optional<OptionsFileLocation> found =
      FindOptionsFile([&c](const char* name) -> const char* {
        const auto it = c.environment.find(name);
        return it == c.environment.end() ? nullptr : it->second.c_str();
      });
  if (c.path.empty()) {
    EXPECT_FALSE(found);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, c.path);
  EXPECT_EQ(found->named, c.named);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindOptionsFileTest,
    ::testing::Values(
        FindCase{{}, "", false},
        FindCase{{{"HOME", "/h"}}, "/h/.config/vekpage/options", false},
        FindCase{
            {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}}, "/x/vekpage/options", false},
        // A relative XDG_CONFIG_HOME is to be ignored.
        FindCase{{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "x"}},
                 "/h/.config/vekpage/options",
                 false},
        FindCase{{{"HOME", "relative"}}, "", false},
        FindCase{
            {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}, {"VEKPAGE_OPTIONS_FILE", "o"}},
            "o",
            true},
        FindCase{{{"HOME", "/h"}, {"VEKPAGE_OPTIONS_FILE", ""}},
                 "/h/.config/vekpage/options",
                 false}));

void ExpectMessage(const OptionsFileLocation& location, const std::string& message) {
  try {
    ReadOptionsFile(location);
    ADD_FAILURE() << "read " << location.path;
  } catch (const UsageError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST(ReadOptionsFileTest, ReadsOrSaysWhyNot) {
  TempDir dir;
  std::ofstream(dir.File("options")) << "-n\n--layout=3\n";
  const std::optional<OptionsFile> file = ReadOptionsFile({dir.File("options"), false});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path, dir.File("options"));
  EXPECT_EQ(file->text, "-n\n--layout=3\n");

  // Nothing at the default place is no options; at a named place an error.
  EXPECT_FALSE(ReadOptionsFile({dir.File("none"), false}));
  ExpectMessage({dir.File("none"), true},
                "options file " + dir.File("none") + ": No such file or directory");
  std::filesystem::create_directory(dir.File("folder"));
  ExpectMessage({dir.File("folder"), false},
                "options file " + dir.File("folder") + ": Is a directory");
  std::ofstream(dir.File("big")) << std::string(64 * 1024 + 1, '#');
  ExpectMessage({dir.File("big"), false},
                "options file " + dir.File("big") + ": larger than 64 KiB");
  // A FIFO that nobody writes reads as empty rather than stopping the run.
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const std::optional<OptionsFile> fifo = ReadOptionsFile({dir.File("fifo"), true});
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->text, "");
  if (::geteuid() != 0) {
    std::ofstream(dir.File("locked")) << "-n\n";
    ::chmod(dir.File("locked").c_str(), 0);
    ExpectMessage({dir.File("locked"), false},
                  "options file " + dir.File("locked") + ": Permission denied");
  }
}

}  // namespace
}  // namespace vekpage

/*
 * Checks the choice between $PWD and the system's name for the current folder, and how names are
 * joined to a folder. The current folder belongs to the whole process, so tests that change it
 * save it first and put it back at the end.
 */
#include "cli/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::ScopedEnv;
using ::vekpage::test_support::TempDir;

TEST(LogicalCurrentDirTest, KeepsTheShellsNameThroughALink) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  std::filesystem::create_directory(dir.File("other"));
  std::filesystem::create_directory_symlink(dir.File("real"), dir.File("link"));
  const std::filesystem::path saved_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.File("real"));
  // Asked of the system, as the temporary folder's own path may run through a link.
  const std::string physical = std::filesystem::current_path().string();

  {
    const ScopedEnv pwd("PWD", dir.File("link"));
    EXPECT_EQ(LogicalCurrentDir(), dir.File("link"));
  }
  // A PWD that names another folder, or holds "..", is not believed.
  {
    const ScopedEnv pwd("PWD", dir.File("other"));
    EXPECT_EQ(LogicalCurrentDir(), physical);
  }
  {
    // This does lead to the current folder, so only the check for ".." can turn it down.
    const ScopedEnv pwd("PWD", dir.File("other") + "/../link");
    EXPECT_EQ(LogicalCurrentDir(), physical);
  }
  {
    const ScopedEnv pwd("PWD", nullptr);
    EXPECT_EQ(LogicalCurrentDir(), physical);
  }

  std::filesystem::current_path(saved_cwd);
}

TEST(AbsoluteArgumentTest, PutsRelativeNamesUnderTheFolderAndKeepsDotDot) {
  struct Case {
    const char* name;
    const char* current_dir;
    const char* absolute;
  };
  // "../a.c" in /w/x stays /w/x/../a.c, and an empty name gives the folder itself.
  const Case cases[] = {
      {"-", "/w", "-"},
      {"a.c", "/w", "/w/a.c"},
      {"./src//a.c", "/w/", "/w/src/a.c"},
      {"../a.c", "/w/x", "/w/x/../a.c"},
      {"/abs//./a.c", "/ignored", "/abs/a.c"},
      {"", "/w", "/w"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AbsoluteArgument(c.name, c.current_dir), c.absolute)
        << c.name << " in " << c.current_dir;
  }
}

TEST(AbsoluteArgumentTest, WithoutAFolderTakesTheShellsCurrentOne) {
  TempDir dir;
  const std::filesystem::path saved_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    // Makes the expected spelling certain even where getcwd() would name the folder differently.
    const ScopedEnv pwd("PWD", dir.path());
    EXPECT_EQ(AbsoluteArgument("a.c", ""), dir.path() + "/a.c");
    EXPECT_EQ(AbsoluteArgument("/x/a.c", ""), "/x/a.c");
  }
  std::filesystem::current_path(saved_cwd);
}

}  // namespace
}  // namespace vekpage

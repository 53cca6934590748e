/*
 * Checks where the highlighting module is looked for, and that it loads or is refused with the
 * right message. The path cases only work on text and need no such files on disk. The failure
 * cases give LoadLexerModule a file it must refuse and compare the whole ELexer text, so a change
 * of wording breaks them. The last test needs the test program and the module in their folders of
 * the build tree.
 */
#include "lexer/lexer_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "lexer/languages.h"
#include "test_support/child_run.h"
#include "test_support/expect_throw.h"
#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

// Written in the normalized form that LexerModuleFor returns, because the path cases compare the
// two as strings.
const std::string kBuildModule =
    std::string(VEKPAGE_BINARY_DIR) + "/lib/vekpage/vekpage-lexer.so";

struct ModulePathCase {
  const char* name;
  std::string program;
  std::string module;
};

class LexerModuleForTest : public ::testing::TestWithParam<ModulePathCase> {};

TEST_P(LexerModuleForTest, IsUnderTheProgramsPrefix) {
  EXPECT_EQ(LexerModuleFor(GetParam().program), GetParam().module);
}

// In /opt/v/libexec/vekpage the ending /libexec/vekpage is cut off, which leaves /opt/v; /usr/bin
// has no such ending, so its parent /usr is the prefix. At the root, the parent of / is / again.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LexerModuleForTest,
    ::testing::Values(
        ModulePathCase{"Installed", "/usr/bin/vekpage",
                       "/usr/lib/vekpage/vekpage-lexer.so"},
        ModulePathCase{"InstalledWindow", "/usr/libexec/vekpage/vekpage-window",
                       "/usr/lib/vekpage/vekpage-lexer.so"},
        ModulePathCase{"OtherPrefix", "/opt/v/libexec/vekpage/vekpage-window",
                       "/opt/v/lib/vekpage/vekpage-lexer.so"},
        ModulePathCase{"BuildTreeProgram",
                       std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage", kBuildModule},
        ModulePathCase{
            "BuildTreeWindow",
            std::string(VEKPAGE_BINARY_DIR) + "/libexec/vekpage/vekpage-window",
            kBuildModule},
        ModulePathCase{"TestProgram",
                       std::string(VEKPAGE_BINARY_DIR) + "/bin/lexer_tests",
                       kBuildModule},
        // Only the whole folder libexec/vekpage is the window's.
        ModulePathCase{"FolderNamedVekpage", "/srv/vekpage/vekpage",
                       "/srv/lib/vekpage/vekpage-lexer.so"},
        ModulePathCase{"FolderEndingInLibexec", "/srv/xlibexec/vekpage/vekpage",
                       "/srv/xlibexec/lib/vekpage/vekpage-lexer.so"},
        ModulePathCase{"AtTheRoot", "/vekpage", "/lib/vekpage/vekpage-lexer.so"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LoadFailureCase {
  const char* name;
  std::string file;
  std::string reason;
};

class LoadLexerModuleFailureTest : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(LoadLexerModuleFailureTest, NamesTheFileAndTheReason) {
  const LoadFailureCase& c = GetParam();
  EXPECT_THROW_MSG(LoadLexerModule(c.file), ELexer,
                   "Cannot load the highlighting module " + c.file + ": " + c.reason);
}

// DamagedReason is empty for the first two files, so the reason is dlopen's. The third loads, and
// dlsym gives the reason. The wording is the C library's.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadLexerModuleFailureTest,
    ::testing::Values(
        LoadFailureCase{"Missing", std::string(VEKPAGE_BINARY_DIR) + "/no/such-module.so",
                        "cannot open shared object file: No such file or directory"},
        LoadFailureCase{"NotAnObject", std::string(VEKPAGE_SOURCE_DIR) + "/lexer/lexer.h",
                        "invalid ELF header"},
        LoadFailureCase{"WithoutTheEntry", VEKPAGE_NOT_A_LEXER_MODULE,
                        "undefined symbol: vekpage_lexer_module_2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The build's module cut short, as a full disk or an interrupted copy
// leaves it: the loader would fault on the missing pages.
class CutLexerModuleTest : public ::testing::TestWithParam<double> {};

TEST_P(CutLexerModuleTest, IsDamaged) {
  const std::string whole = test_support::ReadFile(kBuildModule);
  // The smallest share kept, 0.0002, is then at least 20 bytes. Below the 4 bytes of ELF magic the
  // file would not count as an object, and the reason would be dlopen's instead of "damaged".
  ASSERT_GT(whole.size(), 100000u);
  const test_support::TempDir dir;
  const auto keep =
      static_cast<std::size_t>(static_cast<double>(whole.size()) * GetParam());
  // A share of 1.0 would keep the whole file, which loads, so its last byte is dropped.
  const std::string file = dir.Write(
      "vekpage-lexer.so",
      std::string_view(whole).substr(0, keep == whole.size() ? keep - 1 : keep));
  EXPECT_THROW_MSG(LoadLexerModule(file), ELexer,
                   "Cannot load the highlighting module " + file + ": damaged");
}

// Kept: the first bytes of the header, the header, the program's first
// pages, half, all but its last byte.
INSTANTIATE_TEST_SUITE_P(Kept, CutLexerModuleTest,
                         ::testing::Values(0.0002, 0.001, 0.05, 0.5, 1.0));

// A FIFO in the module's place would have the loader wait for a writer.
TEST(LexerModuleTest, AFifoIsNotLoaded) {
  const test_support::TempDir dir;
  const std::string file = dir / "vekpage-lexer.so";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  // Loaded in a child process, so that a load that blocks or crashes does so there. The child
  // returns 0 for the expected message, 2 for another ELexer and 1 when nothing is thrown.
  const test_support::ChildEnd end = test_support::RunInChild(
      [&file] {
        try {
          LoadLexerModule(file);
        } catch (const ELexer& e) {
          return std::string(e.what()) == "Cannot load the highlighting module " + file +
                                              ": not a regular file"
                     ? 0
                     : 2;
        }
        return 1;
      },
      std::nullopt, 20);
  EXPECT_EQ(end.code, 0) << end.Describe();
}

TEST(LexerModuleTest, TheProgramsModuleIsTheBuildsAndServesTheFunctions) {
  const LexerModule& own = TheLexerModule();
  // Compared by address: loading a file that is already loaded gives the same handle, and so the
  // same table.
  EXPECT_EQ(&LoadLexerModule(kBuildModule), &own);
  EXPECT_EQ(&TheLexerModule(), &own);
  // Every name of the module's is one of LanguageNames, which adds ours.
  EXPECT_THAT(LanguageNames(), ::testing::IsSupersetOf(own.language_names()));
  EXPECT_TRUE(own.is_language_name("cpp"));
  EXPECT_EQ(own.language_for_file("a.c", ""), "c");
}

}  // namespace
}  // namespace vekpage

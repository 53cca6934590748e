#include "lexer/lexer_module.h"

#include <gtest/gtest.h>

#include <string>

namespace vekpage {
namespace {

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
  try {
    LoadLexerModule(c.file);
    FAIL() << "loaded " << c.file;
  } catch (const ELexer& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot load the highlighting module " + c.file + ": " + c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadLexerModuleFailureTest,
    ::testing::Values(
        LoadFailureCase{"Missing", std::string(VEKPAGE_BINARY_DIR) + "/no/such-module.so",
                        "cannot open shared object file: No such file or directory"},
        LoadFailureCase{"NotAnObject", std::string(VEKPAGE_SOURCE_DIR) + "/lexer/lexer.h",
                        "invalid ELF header"},
        LoadFailureCase{"WithoutTheEntry", VEKPAGE_NOT_A_LEXER_MODULE,
                        "undefined symbol: vekpage_lexer_module_1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LexerModuleTest, TheProgramsModuleIsTheBuildsAndServesTheFunctions) {
  const LexerModule& own = TheLexerModule();
  EXPECT_EQ(&LoadLexerModule(kBuildModule), &own);
  EXPECT_EQ(&TheLexerModule(), &own);
  EXPECT_EQ(own.language_names(), LanguageNames());
  EXPECT_TRUE(own.is_language_name("cpp"));
  EXPECT_EQ(own.language_for_file("a.c", ""), "c");
}

}  // namespace
}  // namespace vekpage

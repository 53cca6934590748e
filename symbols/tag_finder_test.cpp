#include "symbols/tag_finder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "symbols/definition_ranges.h"
#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::TempDir;
using ::vekpage::test_support::WriteFile;

TEST(TagFinderTest, AskedOfAProgramThatIsNotThereSaysSo) {
  CtagsFinder finder("vekpage-no-such-ctags");
  const FileSymbols symbols = finder.Find("/etc/hostname");
  EXPECT_EQ(symbols.status, SymbolsStatus::kNoFinder);
  EXPECT_TRUE(symbols.definitions.empty());
}

TEST(TagFinderTest, AFinderThatFailsGivesItsFirstError) {
  TempDir dir;
  const std::string fake = WriteFile(dir.File("fake-ctags"),
                                     "#!/bin/sh\n"
                                     "echo 'ctags: Notice: No options will be read' >&2\n"
                                     "echo 'ctags: unknown output format' >&2\n"
                                     "exit 1\n");
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  CtagsFinder finder(fake);
  const FileSymbols symbols = finder.Find("/etc/hostname");
  EXPECT_EQ(symbols.status, SymbolsStatus::kFailed);
  EXPECT_EQ(symbols.message, "ctags: unknown output format");
}

TEST(TagFinderTest, AnOptionLikeNameIsGivenAsAPath) {
  const CtagsFinder finder;
  const std::vector<std::string> args = finder.Arguments({"-x.c", "src/x.c"});
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[args.size() - 2], "./-x.c");
  EXPECT_EQ(args.back(), "src/x.c");
}

TEST(TagFinderTest, FindsTheDefinitionsOfAFileWithCtags) {
  TempDir dir;
  const std::string c = WriteFile(dir.File("a.c"),
                                  "struct point { int x; };\n"
                                  "static int add(int a, int b) {\n"
                                  "  return a + b;\n"
                                  "}\n");
  CtagsFinder finder;
  const FileSymbols symbols = finder.Find(c);
  ASSERT_EQ(symbols.status, SymbolsStatus::kOk) << symbols.message;
  std::vector<std::string> found;
  for (const Definition& d : symbols.definitions) {
    found.push_back(d.name + " " + d.kind + " " + d.language + " " +
                    std::to_string(d.line) + "-" + std::to_string(d.end));
  }
  // In the file's order, not sorted by name.
  EXPECT_EQ(found, (std::vector<std::string>{"point struct C 1-1", "x member C 1-1",
                                             "add function C 2-4"}));
}

TEST(TagFinderTest, AScriptWithoutASuffixIsKnownByItsFirstLine) {
  TempDir dir;
  const std::string script =
      WriteFile(dir.File("build"), "#!/bin/sh\nhello() {\n  echo hi\n}\nhello\n");
  CtagsFinder finder;
  const FileSymbols symbols = finder.Find(script);
  ASSERT_EQ(symbols.definitions.size(), 1u);
  EXPECT_EQ(symbols.definitions[0].name, "hello");
  EXPECT_EQ(symbols.definitions[0].language, "Sh");
}

TEST(TagFinderTest, AFileCtagsCannotReadHasNoDefinitions) {
  TempDir dir;
  CtagsFinder finder;
  const std::string data = WriteFile(dir.File("data.xyz"), "\x01\x02\x03 not code\n");
  const FileSymbols unknown = finder.Find(data);
  EXPECT_EQ(unknown.status, SymbolsStatus::kOk);
  EXPECT_TRUE(unknown.definitions.empty());
  const FileSymbols missing = finder.Find(dir.File("missing.c"));
  EXPECT_EQ(missing.status, SymbolsStatus::kOk);
  EXPECT_TRUE(missing.definitions.empty());
}

TEST(TagFinderTest, OneRunServesManyFilesEachWithItsOwnDefinitions) {
  TempDir dir;
  const std::string a = WriteFile(dir.File("a.py"), "def one():\n    pass\n");
  const std::string b = WriteFile(dir.File("-b.sh"), "two() {\n  echo\n}\n");
  const std::string c = WriteFile(dir.File("c.txt"), "nothing here\n");
  CtagsFinder finder;
  const std::vector<FileSymbols> all = finder.FindAll({a, b, c, a});
  ASSERT_EQ(all.size(), 4u);
  const auto names = [](const FileSymbols& symbols) {
    std::string out;
    for (const Definition& d : symbols.definitions)
      out += d.name + "@" + std::to_string(d.line) + " ";
    return out;
  };
  EXPECT_EQ(names(all[0]), "one@1 ");
  EXPECT_EQ(names(all[1]), "two@1 ");
  EXPECT_EQ(names(all[2]), "");
  EXPECT_EQ(names(all[3]), "one@1 ");
  // The failures of the run are every file's.
  CtagsFinder missing("vekpage-no-such-ctags");
  for (const FileSymbols& symbols : missing.FindAll({a, b}))
    EXPECT_EQ(symbols.status, SymbolsStatus::kNoFinder);
}

}  // namespace
}  // namespace vekpage

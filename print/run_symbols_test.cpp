// The definitions of a run's files as the run uses them: found by a
// ctags started before the files are known, and what the run says when
// ctags gives no answer.
#include "print/run_symbols.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "os/thread_budget.h"
#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::TempDir;
using ::vekpage::test_support::WriteFile;

class Warnings : public PrintObserver {
 public:
  bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
  void Warning(const std::string& text) override { said.push_back(text); }
  std::vector<std::string> said;
};

RunEntries EntriesOf(const std::vector<std::string>& paths) {
  RunEntries entries;
  for (const std::string& path : paths) {
    FileToPrint file;
    file.name = path;
    entries.PushBack(RunEntry{path, path, false, file});
  }
  return entries;
}

TEST(RunSymbolsTest, ACtagsThatHangsOnAFileIsNamedOnceAndTheRunGoesOn) {
  TempDir dir;
  // Answers for every file but the one named slow, on which it hangs.
  const std::string fake = WriteFile(
      dir.File("ctags"),
      "#!/bin/sh\n"
      "term=''; for a; do case $a in --filter-terminator=*) term=${a#*=};; esac; done\n"
      "while IFS= read -r name; do\n"
      "  case $name in *slow*) exec sleep 300;; esac\n"
      "  printf '{\"_type\": \"tag\", \"name\": \"f\", \"path\": \"%s\", \"line\": 1, "
      "\"kind\": \"function\", \"end\": 2}\\n%s' \"$name\" \"$term\"\n"
      "done\n");
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  // Long enough for a busy machine's sh to answer the other files.
  CtagsFinder finder(fake, std::chrono::seconds(2));
  const std::vector<std::string> paths = {dir.File("a.c"), dir.File("slow.c"),
                                          dir.File("b.c"), dir.File("c.c")};
  const RunEntries entries = EntriesOf(paths);
  // One worker: the files go to it in their order.
  RunSymbols symbols(finder, 1, "guide words");
  symbols.Ask(entries);
  Warnings observer;
  EXPECT_TRUE(symbols.FinderRuns(observer));
  std::vector<std::size_t> found;
  for (const RunEntry& entry : entries)
    found.push_back(symbols.DefinitionsOf(entry, observer).size());
  EXPECT_EQ(found, (std::vector<std::size_t>{1, 0, 0, 0}));
  EXPECT_EQ(observer.said,
            (std::vector<std::string>{
                paths[1] +
                ": ctags failed (no answer in 2 s): printed without guide words"}));
}

TEST(RunSymbolsTest, WithoutCtagsTheRunKnowsItFromItsFirstFile) {
  TempDir dir;
  CtagsFinder missing("vekpage-no-such-ctags");
  RunSymbols symbols(missing, 2, "index");
  RunEntries entries = EntriesOf({dir.File("a.c"), dir.File("b.c")});
  symbols.Ask(entries);
  Warnings observer;
  EXPECT_FALSE(symbols.FinderRuns(observer));
  EXPECT_FALSE(symbols.FinderRuns(observer));
  EXPECT_EQ(observer.said,
            (std::vector<std::string>{"ctags not found: printing without index"}));
  // A run with no file of its own to ask has nothing to say against it.
  RunSymbols none(missing, 2, "index");
  none.Ask(RunEntries{});
  EXPECT_TRUE(none.FinderRuns(observer));
}

TEST(RunSymbolsTest, CtagsGetsHalfTheThreadsAndNoMoreThanTheFilesNamed) {
  TempDir dir;
  const std::string file = WriteFile(dir.File("a.c"), "int a;\n");
  std::vector<std::string> many;
  for (int i = 0; i < 12; ++i)
    many.push_back(WriteFile(dir.File(std::to_string(i) + ".c"), ""));
  const struct {
    int limit;
    std::vector<std::string> inputs;
    int threads;
  } cases[] = {
      {15, {}, 0},           {15, {"-"}, 0},
      {15, {file}, 1},       {15, {file, "-", file}, 2},
      {15, {dir.path()}, 7}, {15, many, 7},
      {32, many, 8},         {4, {dir.path()}, 2},
      {2, {file, file}, 1},  {1, {dir.path()}, 0},
  };
  for (const auto& c : cases) {
    const ScopedThreadLimit limit(c.limit);
    EXPECT_EQ(SymbolThreads(c.inputs), c.threads)
        << c.limit << " threads, " << c.inputs.size() << " inputs";
  }
}

}  // namespace
}  // namespace vekpage

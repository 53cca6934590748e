#include "symbols/tag_finder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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

std::string Names(const FileSymbols& symbols) {
  std::string out;
  for (const Definition& d : symbols.definitions)
    out += d.name + "@" + std::to_string(d.line) + " ";
  return out;
}

TEST(TagFinderTest, EveryNameReachesCtagsAsItStands) {
  // Names a list of lines would spoil (a line end, white space at either
  // end, a leading dash) and plain ones, in one call. Each file says its
  // language in its first line: "x.py " has no suffix ctags knows.
  TempDir dir;
  const std::vector<std::string> names = {"plain.py",      " lead.py",     "trail.py ",
                                          "-dash.py",      "new\nline.py", "sp ace.py",
                                          "back\\slash.py"};
  std::vector<std::string> paths;
  std::vector<std::string> relative;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string body =
        "#!/usr/bin/python3\ndef f" + std::to_string(i) + "():\n    pass\n";
    paths.push_back(WriteFile(dir.File(names[i]), body));
  }
  // The same names relative to the folder the run is in, where "./" must
  // keep them apart from options and from trimmed white space.
  TempDir here_dir;
  const std::vector<std::string> here = {"-dash.py", " lead.py", "trail.py "};
  for (const std::string& name : here) {
    WriteFile(here_dir.File(name), "#!/usr/bin/python3\ndef g():\n    pass\n");
    relative.push_back(name);
  }
  CtagsFinder finder;
  const std::vector<FileSymbols> all = finder.FindAll(paths);
  ASSERT_EQ(all.size(), paths.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(all[i].status, SymbolsStatus::kOk) << names[i];
    EXPECT_EQ(Names(all[i]), "f" + std::to_string(i) + "@2 ") << names[i];
  }
  const std::string before = std::filesystem::current_path();
  std::filesystem::current_path(here_dir.path());
  const std::vector<FileSymbols> near = finder.FindAll(relative);
  std::filesystem::current_path(before);
  for (std::size_t i = 0; i < relative.size(); ++i)
    EXPECT_EQ(Names(near[i]), "g@2 ") << relative[i];
}

// A ctags that fails on any file whose name holds "bad" and otherwise
// gives one function named after the file, as a filter or on its command
// line; each run is logged to LOG.
std::string FakeCtags(const TempDir& dir, const std::string& log) {
  const std::string fake = WriteFile(
      dir.File("fake-ctags"),
      "#!/bin/sh\n"
      "echo run >> '" +
          log +
          "'\n"
          "tag() { printf '{\"_type\": \"tag\", \"name\": \"%s\", \"path\": \"%s\", "
          "\"line\": 1, \"kind\": \"function\"}\\n' \"$(basename \"$1\")\" \"$1\"; }\n"
          "term=''; for a; do case $a in --filter-terminator=*) term=${a#*=};; esac; "
          "last=$a; done\n"
          "if [ -n \"$term\" ]; then\n"
          "  while IFS= read -r name; do\n"
          "    case $name in *bad*) echo \"ctags: cannot parse $name\" >&2; exit 2;; "
          "esac\n"
          "    tag \"$name\"; printf '%s' \"$term\"\n"
          "  done\n"
          "  exit 0\n"
          "fi\n"
          "case $last in *bad*) echo \"ctags: cannot parse $last\" >&2; exit 2;; esac\n"
          "tag \"$last\"\n");
  EXPECT_EQ(::chmod(fake.c_str(), 0755), 0);
  return fake;
}

TEST(TagFinderTest, AFileCtagsFailsOnCostsTheOthersNothing) {
  TempDir dir;
  const std::string log = dir.File("runs");
  CtagsFinder finder(FakeCtags(dir, log));
  const std::vector<FileSymbols> all =
      finder.FindAll({"a.c", "b.c", "bad.c", "c.c", "d.c", "another-bad.c", "e.c"});
  std::vector<std::string> got;
  for (const FileSymbols& symbols : all) {
    got.push_back(symbols.status == SymbolsStatus::kFailed ? "failed: " + symbols.message
                                                           : Names(symbols));
  }
  // The run stops at bad.c; the files after it are asked one run each.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "a.c@1 ", "b.c@1 ", "failed: ctags: cannot parse bad.c", "c.c@1 ",
                     "d.c@1 ", "failed: ctags: cannot parse another-bad.c", "e.c@1 "}));
  EXPECT_EQ(test_support::ReadFile(log), "run\nrun\nrun\nrun\nrun\nrun\n");
}

TEST(TagFinderTest, AStopEndsARunThatSaysNothing) {
  TempDir dir;
  const std::string fake =
      WriteFile(dir.File("hung-ctags"), "#!/bin/sh\nexec sleep 60\n");
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  CtagsFinder finder(fake);
  ProcessStop stop;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Stop();
  });
  const auto start = std::chrono::steady_clock::now();
  int handed = 0;
  finder.FindEach(
      {"a.c", "b.c"}, [&handed](std::size_t, FileSymbols) { ++handed; }, &stop);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(handed, 0);
}

// A ctags that answers as FakeCtags does, and never answers for a file
// whose name holds "slow": it writes its process id to PIDS and sleeps.
std::string SlowCtags(const TempDir& dir, const std::string& pids) {
  const std::string fake = WriteFile(
      dir.File("slow-ctags"),
      "#!/bin/sh\n"
      "tag() { printf '{\"_type\": \"tag\", \"name\": \"%s\", \"path\": \"%s\", "
      "\"line\": 1, \"kind\": \"function\"}\\n' \"$(basename \"$1\")\" \"$1\"; }\n"
      "hang() { echo $$ >> '" +
          pids +
          "'; exec sleep 300; }\n"
          "term=''; for a; do case $a in --filter-terminator=*) term=${a#*=};; esac; "
          "last=$a; done\n"
          "if [ -n \"$term\" ]; then\n"
          "  while IFS= read -r name; do\n"
          "    case $name in *slow*) hang;; esac\n"
          "    tag \"$name\"; printf '%s' \"$term\"\n"
          "  done\n"
          "  exit 0\n"
          "fi\n"
          "case $last in *slow*) hang;; esac\n"
          "tag \"$last\"\n");
  EXPECT_EQ(::chmod(fake.c_str(), 0755), 0);
  return fake;
}

// Whether a process whose id is in `pids` (one a line) is still there.
bool AnyLeft(const std::string& pids) {
  std::istringstream ids(test_support::ReadFile(pids));
  for (pid_t pid = 0; ids >> pid;) {
    if (::kill(pid, 0) == 0 || errno != ESRCH) return true;
  }
  return false;
}

TEST(TagFinderTest, ACtagsThatGivesNoAnswerIsEndedAndLeavesTheRestUnasked) {
  TempDir dir;
  const std::string pids = dir.File("pids");
  // Long enough for a busy machine's sh to answer the other files.
  CtagsFinder finder(SlowCtags(dir, pids), std::chrono::seconds(2));
  const std::vector<std::string> paths = {"a.c", "slow.c", "b.c", "c.c"};
  const std::vector<std::string> expected = {
      "a.c@1 ", "failed: no answer in 2 s",
      "failed: not asked after ctags gave no answer for slow.c",
      "failed: not asked after ctags gave no answer for slow.c"};
  const auto shown = [](const FileSymbols& symbols) {
    return symbols.status == SymbolsStatus::kFailed ? "failed: " + symbols.message
                                                    : Names(symbols);
  };
  // All files on one filter's list, and a file at a time as they are given.
  std::vector<std::string> got;
  for (const FileSymbols& symbols : finder.FindAll(paths)) got.push_back(shown(symbols));
  EXPECT_EQ(got, expected);
  std::vector<std::string> given(paths.size(), "never handed over");
  std::size_t next = 0;
  finder.FindGiven(
      [&]() -> std::optional<TagFinder::Asked> {
        if (next == paths.size()) return std::nullopt;
        ++next;
        return TagFinder::Asked{next - 1, paths[next - 1]};
      },
      [&](std::size_t i, FileSymbols symbols) { given.at(i) = shown(symbols); }, nullptr);
  EXPECT_EQ(given, expected);
  // Each ctags that hung was ended and reaped.
  EXPECT_FALSE(AnyLeft(pids)) << test_support::ReadFile(pids);
}

TEST(TagFinderTest, FilesGivenOneAtATimeKeepTheirNumbers) {
  TempDir dir;
  const std::string log = dir.File("runs");
  CtagsFinder finder(FakeCtags(dir, log));
  // A failing file costs a new filter for the rest: each file has its own
  // answer under its own number.
  const std::vector<std::string> paths = {"a.c", "b.c", "bad.c", "c.c", "d.c", "e.c"};
  std::vector<std::string> given(paths.size(), "never handed over");
  std::size_t next = 0;
  finder.FindGiven(
      [&]() -> std::optional<TagFinder::Asked> {
        if (next == paths.size()) return std::nullopt;
        ++next;
        // Numbered from 10 on: what is handed back is the number given.
        return TagFinder::Asked{next + 9, paths[next - 1]};
      },
      [&](std::size_t number, FileSymbols symbols) {
        given.at(number - 10) = symbols.status == SymbolsStatus::kFailed
                                    ? "failed: " + symbols.message
                                    : Names(symbols);
      },
      nullptr);
  EXPECT_EQ(given, (std::vector<std::string>{"a.c@1 ", "b.c@1 ",
                                             "failed: ctags: cannot parse bad.c",
                                             "c.c@1 ", "d.c@1 ", "e.c@1 "}));
  // A program that is not there says so for every file.
  CtagsFinder missing("vekpage-no-such-ctags");
  next = 0;
  int no_finder = 0;
  missing.FindGiven(
      [&]() -> std::optional<TagFinder::Asked> {
        if (next == paths.size()) return std::nullopt;
        ++next;
        return TagFinder::Asked{next - 1, paths[next - 1]};
      },
      [&](std::size_t, FileSymbols symbols) {
        if (symbols.status == SymbolsStatus::kNoFinder) ++no_finder;
      },
      nullptr);
  EXPECT_EQ(no_finder, static_cast<int>(paths.size()));
}

}  // namespace
}  // namespace vekpage

/*
 * Checks folder listing, glob matching and binary detection against real files in temporary
 * folders. The folder tests build a tree, set a FolderChoice, call FindFolderFiles and mostly
 * compare the relative paths with an exact ordered list, so a changed order fails just as a lost
 * file does. Its third argument receives warnings and its fourth receives notes about links; the
 * tests gather both in vectors through lambdas. Where git is hidden by replacing PATH, the trees
 * and the calls that need git come first, because the replacement lasts to the end of the test.
 */
#include "project/project_files.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "project/git_fixture.h"
#include "test_support/child_run.h"
#include "test_support/expect_throw.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::Git;
using test_support::MakeProjectTree;
using test_support::TempDir;
using test_support::Write;

// Keeps the order of `found`, so that comparing the result checks the sorting as well as the
// choice of files.
std::vector<std::string> Relatives(const std::vector<FoundFile>& found) {
  std::vector<std::string> names;
  for (const FoundFile& file : found) names.push_back(file.relative);
  return names;
}

// Byte order puts '.' (0x2E) before 'Z' (0x5A) and 'Z' before 'a' (0x61), so Z.c precedes a.c,
// which an order blind to case would turn round. Hidden files count here because git tracks them.
TEST(FolderFilesTest, InAWorkTreeTheFilesGitTracksInByteOrder) {
  TempDir dir;
  MakeProjectTree(dir.path(), /*git=*/true);
  const std::vector<FoundFile> found = FindFolderFiles(dir.path(), {});
  EXPECT_EQ(Relatives(found), (std::vector<std::string>{".gitignore", ".hidden.c", "Z.c",
                                                        "a.c", "b/deep/c.h", "bin.dat"}));
  EXPECT_EQ(found[2].path, dir.path() + "/Z.c");
}

TEST(FolderFilesTest, ASubfolderOfAWorkTreeListsItsOwnTrackedFiles) {
  TempDir dir;
  MakeProjectTree(dir.path(), /*git=*/true);
  // Not added to the index, so it must stay out although it lies in the folder asked for.
  Write(dir.path() + "/b/untracked.h", "x\n");
  // The closing slash is deliberate: it must not be doubled in `path`, and the relative names
  // start at b, not at the top of the work tree.
  const std::vector<FoundFile> found = FindFolderFiles(dir.path() + "/b/", {});
  EXPECT_EQ(Relatives(found), std::vector<std::string>{"deep/c.h"});
  EXPECT_EQ(found[0].path, dir.path() + "/b/deep/c.h");
}

TEST(FolderFilesTest, WithoutGitEveryFileButTheHiddenOnes) {
  // Both rounds must give the same list: a plain folder, and a work tree with all_files set.
  // Compared with the tracked files, the walk loses .gitignore and .hidden.c and gains ignored.log
  // and untracked.c.
  for (const bool git : {false, true}) {
    TempDir dir;
    MakeProjectTree(dir.path(), git);
    FolderChoice choice;
    choice.all_files = git;  // --all-files in a work tree walks the folder too
    EXPECT_EQ(Relatives(FindFolderFiles(dir.path(), choice)),
              (std::vector<std::string>{"Z.c", "a.c", "b/deep/c.h", "bin.dat",
                                        "ignored.log", "untracked.c"}))
        << "git " << git;
  }
}

TEST(FolderFilesTest, LinksCountOnlyToRegularFilesInsideTheFolder) {
  // A second temporary folder, so that links to it truly lead out of the one that is listed.
  TempDir outside;
  const std::string secret = outside.Write("secret.c", "secret\n");
  TempDir dir;
  Write(dir.path() + "/a.c", "a\n");
  std::filesystem::create_directory(dir.path() + "/sub");
  std::filesystem::create_symlink(dir.path() + "/a.c", dir.path() + "/inside.c");
  std::filesystem::create_symlink(secret, dir.path() + "/outside.c");
  std::filesystem::create_symlink(outside.path(), dir.path() + "/linked_folder");
  // Leads back to the folder above it; a walk that followed it would go round in circles.
  std::filesystem::create_symlink(dir.path(), dir.path() + "/sub/loop");
  std::filesystem::create_symlink(dir.path() + "/missing", dir.path() + "/dangling.c");
  // The pipe itself is passed over without a note; only the link to it, made next, gets one.
  ASSERT_EQ(::mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.path() + "/fifo", dir.path() + "/to_fifo");
  EXPECT_EQ(Relatives(FindFolderFiles(dir.path(), {})),
            (std::vector<std::string>{"a.c", "inside.c"}));

  // Each link left out is named, in path order, with the reason; the globs
  // choose which are worth a word.
  std::vector<std::string> notes;
  // Kept apart from the notes to show that links left out are not reported as warnings.
  std::vector<std::string> warnings;
  const auto note = [&notes](const std::string& text) { notes.push_back(text); };
  const auto warn = [&warnings](const std::string& text) { warnings.push_back(text); };
  EXPECT_EQ(Relatives(FindFolderFiles(dir.path(), {}, warn, note)),
            (std::vector<std::string>{"a.c", "inside.c"}));
  const std::string d = dir.path();
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                d + "/dangling.c: a symbolic link that leads nowhere, left out",
                d + "/linked_folder: a symbolic link to a folder, not followed",
                d + "/outside.c: a symbolic link to a file outside the folder, left out",
                d + "/sub/loop: a symbolic link to a folder, not followed",
                d + "/to_fifo: a symbolic link to no regular file, left out"}));
  EXPECT_EQ(warnings, std::vector<std::string>{});
  // The lambdas only append, so the vector is emptied before the next call.
  notes.clear();
  FolderChoice choice;
  // Excluding sub silences sub/loop, and the include silences linked_folder and to_fifo, whose
  // names do not end in .c. Of the five notes above, two remain.
  choice.exclude = {"sub"};
  choice.include = {"*.c"};
  FindFolderFiles(dir.path(), choice, warn, note);
  EXPECT_EQ(
      notes,
      (std::vector<std::string>{
          d + "/dangling.c: a symbolic link that leads nowhere, left out",
          d + "/outside.c: a symbolic link to a file outside the folder, left out"}));
}

TEST(FolderFilesTest, TrackedLinksLeftOutAreNamedToo) {
  TempDir outside;
  const std::string secret = outside.Write("secret.c", "secret\n");
  TempDir dir;
  MakeProjectTree(dir.path(), /*git=*/true);
  std::filesystem::create_symlink(secret, dir.path() + "/outside.c");
  std::filesystem::create_symlink(dir.path() + "/missing", dir.path() + "/dangling.c");
  // Without all_files a work tree lists what is in the index, so the links must be added to be met
  // at all. Git stores the link itself, which lets even the dangling one be added.
  test_support::Git(dir.path(), {"add", "outside.c", "dangling.c"});
  std::vector<std::string> notes;
  const std::vector<FoundFile> found = FindFolderFiles(
      dir.path(), {}, {}, [&notes](const std::string& text) { notes.push_back(text); });
  EXPECT_EQ(
      notes,
      (std::vector<std::string>{
          dir.path() + "/dangling.c: a symbolic link that leads nowhere, left out",
          dir.path() +
              "/outside.c: a symbolic link to a file outside the folder, left out"}));
  for (const FoundFile& file : found) EXPECT_NE(file.relative, "outside.c");
}

TEST(FolderFilesTest, IncludesAndExcludesChooseByRelativePath) {
  TempDir dir;
  MakeProjectTree(dir.path(), /*git=*/true);
  FolderChoice choice;
  choice.exclude = {"*.dat", "b/**"};
  EXPECT_EQ(Relatives(FindFolderFiles(dir.path(), choice)),
            (std::vector<std::string>{".gitignore", ".hidden.c", "Z.c", "a.c"}));
  // An exclude outweighs an include: a.c matches "*.c" and is still left out. The pattern "*.h"
  // has no slash and so reaches b/deep/c.h, while bin.dat now fails for want of a matching
  // include.
  choice.exclude = {"a.c"};
  choice.include = {"*.c", "*.h"};
  EXPECT_EQ(Relatives(FindFolderFiles(dir.path(), choice)),
            (std::vector<std::string>{".hidden.c", "Z.c", "b/deep/c.h"}));
}

TEST(FolderFilesTest, UnreadableFolderIsNamed) {
  TempDir dir;
  EXPECT_THROW_MSG(
      FindFolderFiles(dir.path() + "/missing", {}), EFolderError,
      "Cannot read folder " + dir.path() + "/missing: No such file or directory");
}

// An excluded folder is not read, so one that cannot be read is no
// failure. The walk runs as a user whom the folder's mode keeps out (root
// reads anything, and the suite runs as root in CI).
TEST(FolderFilesTest, AFolderExcludedWholeIsNotRead) {
  TempDir dir;
  Write(dir.path() + "/a.c", "x\n");
  Write(dir.path() + "/b/c.c", "x\n");
  Write(dir.path() + "/secret/x.c", "x\n");
  Write(dir.path() + "/b/secret/y.c", "x\n");
  // Decides where the walk runs: in a child under another user id, or in this process when the
  // user cannot be switched.
  const bool switch_user = test_support::CanActAsOtherUsers();
  if (switch_user) {
    // The child's user must own the tree, so that only the folders with mode 0 stop it and not the
    // ownership of the rest.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      ASSERT_EQ(::chown(entry.path().c_str(), test_support::kVictimUid,
                        test_support::kVictimUid),
                0);
    // The iterator yields what is under the folder but not the folder itself, which therefore
    // needs its own chown.
    ASSERT_EQ(
        ::chown(dir.path().c_str(), test_support::kVictimUid, test_support::kVictimUid),
        0);
  }
  // Mode 0 shuts out even the owner. It is set last, once the files are written and their owner is
  // changed.
  for (const char* secret : {"/secret", "/b/secret"})
    ASSERT_EQ(::chmod((dir.path() + secret).c_str(), 0), 0);
  struct Case {
    std::vector<std::string> exclude;
    std::vector<std::string> found;  // empty: the walk fails
  };
  const std::vector<Case> cases = {
      {{"secret"}, {"a.c", "b/c.c"}},
      {{"secret/"}, {"a.c", "b/c.c"}},
      {{"**/secret"}, {"a.c", "b/c.c"}},
      {{"secret/**", "b/secret/**"}, {"a.c", "b/c.c"}},
      {{"**/secret/**"}, {"a.c", "b/c.c"}},
      {{"*cret"}, {"a.c", "b/c.c"}},
      {{"b", "secret"}, {"a.c"}},
      // Not every file under it: the folder is read, and cannot be.
      {{"secret/*.c", "b/secret"}, {}},
      {{"b/secret/**"}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].exclude[0]);
    FolderChoice choice;
    choice.all_files = true;
    choice.exclude = cases[i].exclude;
    // The result is an int because it may have to come back as a child's exit code: 0 for the
    // expected outcome, 1 for a different list, 2 for an unexpected error. A walk that succeeds
    // where it should fail gives 1, since its list holds at least a.c and the expected one is
    // empty.
    const auto walk = [&]() -> int {
      try {
        return Relatives(FindFolderFiles(dir.path(), choice)) == cases[i].found ? 0 : 1;
      } catch (const EFolderError& e) {
        // Only a permission error in a case that expects failure passes; another EFolderError
        // gives 2.
        return cases[i].found.empty() && std::string(e.what()).find(
                                             ": Permission denied") != std::string::npos
                   ? 0
                   : 2;
      }
    };
    if (switch_user) {
      const test_support::ChildEnd end =
          test_support::RunInChild(walk, test_support::kVictimUid);
      EXPECT_EQ(end.code, 0) << end.Describe();
    } else {
      EXPECT_EQ(walk(), 0);
    }
  }
  // The modes are given back so that a user bound by them can read and remove the folders again.
  for (const char* secret : {"/secret", "/b/secret"})
    ASSERT_EQ(::chmod((dir.path() + secret).c_str(), 0755), 0);
}

// Without git, a work tree's folder prints every file under it, and says
// so once; a folder in no work tree says nothing.
TEST(FolderFilesTest, AWorkTreeWithoutGitSaysItPrintsEveryFile) {
  TempDir dir;
  MakeProjectTree(dir.path() + "/tree", /*git=*/true);
  MakeProjectTree(dir.path() + "/plain", /*git=*/false);
  FolderChoice every;
  every.all_files = true;
  // Listed while git can still be found, as the measure for the walk without git below: both must
  // give the same files.
  const std::vector<std::string> walked =
      Relatives(FindFolderFiles(dir.path() + "/tree", every));
  // Names a folder that this test does not create, so no program is found through PATH from here
  // on.
  const test_support::ScopedEnv path("PATH", dir.path() + "/no-programs");
  std::vector<std::string> warnings;
  const auto warn = [&warnings](const std::string& text) { warnings.push_back(text); };
  // Each of the two calls must add one warning, naming the folder it was asked for and not the top
  // of the work tree.
  EXPECT_EQ(Relatives(FindFolderFiles(dir.path() + "/tree/b", {}, warn)),
            std::vector<std::string>{"deep/c.h"});
  EXPECT_EQ(Relatives(FindFolderFiles(dir.path() + "/tree", {}, warn)), walked);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "git not found: printing every file under " + dir.path() + "/tree/b",
                "git not found: printing every file under " + dir.path() + "/tree"}));
  warnings.clear();
  // Still without git, but here no tracked list is being missed, so the same walk must stay
  // silent.
  FindFolderFiles(dir.path() + "/plain", {}, warn);
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

TEST(FolderFilesTest, ChangedSinceChoosesTheFilesThatDifferFromTheRevision) {
  TempDir dir;
  const std::string repo = dir.path() + "/repo";
  for (const char* name : {"a.c", "b.c", "old.c", "same.c", "sub/c.c", "sub/d.c"})
    Write(repo + "/" + name, std::string(name) + "\n");
  Git(repo, {"init", "-q"});
  Git(repo, {"add", "."});
  Git(repo, {"commit", "-q", "-m", "first"});
  // Differs from the first commit but not from the second, so d.c appears for HEAD~1 and not for
  // HEAD.
  Write(repo + "/sub/d.c", "d changed and committed\n");
  Git(repo, {"commit", "-q", "-am", "second"});
  // Nothing is committed from here on: HEAD stays the second commit and HEAD~1 the first, and the
  // edits below count against both.
  Write(repo + "/a.c", "a edited\n");         // changed, not staged
  Git(repo, {"rm", "-q", "b.c"});              // deleted: nothing to print
  Git(repo, {"mv", "old.c", "new.c"});         // renamed: under its new name
  Write(repo + "/added.c", "added\n");         // staged, never committed
  Git(repo, {"add", "added.c"});
  Write(repo + "/sub/c.c", "c staged\n");      // changed and staged
  Git(repo, {"add", "sub/c.c"});
  Write(repo + "/untracked.c", "u\n");         // never counts
  struct Case {
    std::string folder;
    std::string revision;
    std::vector<std::string> include;
    bool all_files;
    std::vector<std::string> want;
  };
  // The third case repeats the first with all_files set and must not gain untracked.c or same.c.
  // The last asks for a subfolder: its names lose "sub/", and changes elsewhere in the repository
  // stay out.
  const Case cases[] = {
      {repo, "HEAD", {}, false, {"a.c", "added.c", "new.c", "sub/c.c"}},
      {repo, "HEAD~1", {}, false, {"a.c", "added.c", "new.c", "sub/c.c", "sub/d.c"}},
      {repo, "HEAD", {}, true, {"a.c", "added.c", "new.c", "sub/c.c"}},
      {repo, "HEAD", {"sub/**"}, false, {"sub/c.c"}},
      {repo + "/sub", "HEAD~1", {}, false, {"c.c", "d.c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.revision);
    FolderChoice choice;
    choice.changed_since = c.revision;
    choice.include = c.include;
    choice.all_files = c.all_files;
    EXPECT_EQ(Relatives(FindFolderFiles(c.folder, choice)), c.want);
  }
}

TEST(FolderFilesTest, ChangedSinceNeedsGitAndAWorkTree) {
  TempDir dir;
  MakeProjectTree(dir.path() + "/tree", /*git=*/true);
  MakeProjectTree(dir.path() + "/plain", /*git=*/false);
  FolderChoice choice;
  choice.changed_since = "HEAD";
  // Git can be run here, but the folder has no revision to compare with, so an error is due and
  // not a plain walk.
  EXPECT_THROW_MSG(FindFolderFiles(dir.path() + "/plain", choice), EFolderError,
                   dir.path() + "/plain is not in a git work tree: cannot tell which of "
                                "its files differ from HEAD");
  choice.changed_since = "nosuch";
  // The reason after the folder is git's own message, passed on.
  EXPECT_THROW_MSG(FindFolderFiles(dir.path() + "/tree", choice), EFolderError,
                   "git diff failed in " + dir.path() +
                       "/tree: fatal: bad revision 'nosuch'");
  choice.changed_since = "HEAD";
  // Comes last because the two checks above need git to run.
  const test_support::ScopedEnv path("PATH", dir.path() + "/no-programs");
  // A plain listing falls back to a walk when git is missing; this one must fail, since a walk
  // cannot tell which files differ.
  EXPECT_THROW_MSG(FindFolderFiles(dir.path() + "/tree", choice), EFolderError,
                   "git not found: cannot tell which files of " + dir.path() +
                       "/tree differ from HEAD");
}

TEST(FolderFilesTest, ASubmoduleIsLeftOutWithAWarning) {
  TempDir dir;
  MakeProjectTree(dir.path(), /*git=*/true);
  std::filesystem::create_directory(dir.path() + "/sub");
  Write(dir.path() + "/sub/inner.c", "int inner;\n");
  // Writes a submodule entry straight into the index: mode 160000 marks a commit of another
  // repository, and git does not ask that the commit exist here. No second repository is needed.
  Git(dir.path(), {"update-index", "--add", "--cacheinfo",
                   "160000,1111111111111111111111111111111111111111,sub"});
  std::vector<std::string> warnings;
  const std::vector<FoundFile> found = FindFolderFiles(
      dir.path(), {}, [&warnings](const std::string& text) { warnings.push_back(text); });
  // sub/inner.c is on disk, yet neither it nor sub itself may be listed.
  EXPECT_EQ(Relatives(found), (std::vector<std::string>{".gitignore", ".hidden.c", "Z.c",
                                                        "a.c", "b/deep/c.h", "bin.dat"}));
  EXPECT_EQ(warnings,
            std::vector<std::string>{dir.path() +
                                     "/sub: a git submodule; its files are not printed"});
}

TEST(FolderFilesTest, BrokenRepositoryIsReported) {
  TempDir dir;
  MakeProjectTree(dir.path(), /*git=*/true);
  // Spoils the index after the tree is complete, so that git still finds a repository but cannot
  // list its files.
  Write(dir.path() + "/.git/index", "not an index");
  // Only the start of the message is compared, as the rest is git's own wording.
  EXPECT_THAT([&] { FindFolderFiles(dir.path(), {}); },
              ::testing::ThrowsMessage<EFolderError>(
                  ::testing::StartsWith("git ls-files failed in " + dir.path() + ": ")));
}

// One row of the table below: whether `pattern` is expected to match the relative path `path`.
struct GlobCase {
  const char* pattern;
  const char* path;
  bool matches;
};

class GlobTest : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, Matches) {
  const GlobCase& c = GetParam();
  // Pattern and path are printed on failure because the generated test names carry only a number.
  EXPECT_EQ(MatchesGlob(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobTest,
    ::testing::Values(
        GlobCase{"*.min.js", "app.min.js", true},
        GlobCase{"*.min.js", "web/lib/app.min.js", true},
        GlobCase{"*.min.js", "app.js", false},
        GlobCase{"vendor/**", "vendor/a/b.c", true},
        GlobCase{"vendor/**", "src/vendor/b.c", false},
        GlobCase{"vendor", "vendor/b.c", true},
        GlobCase{"vendor", "src/vendor/b.c", true}, GlobCase{"src/*.c", "src/a.c", true},
        GlobCase{"src/*.c", "src/x/a.c", false}, GlobCase{"src/**/*.c", "src/a.c", true},
        GlobCase{"src/**/*.c", "src/x/y/a.c", true},
        GlobCase{"**/gen/*", "a/gen/x.c", true}, GlobCase{"**/gen/*", "gen/x.c", true},
        GlobCase{"src/gen", "src/gen/x.c", true},
        GlobCase{"src/gen", "src/generated.c", false}, GlobCase{"?.c", "a.c", true},
        GlobCase{"?.c", "ab.c", false}, GlobCase{"a?c", "a/c", false},
        GlobCase{"", "a.c", false}));

TEST(LooksBinaryTest, ANulByteInTheFirst8KiB) {
  TempDir dir;
  // The length is given because a std::string made from the bare literal would end at the NUL.
  EXPECT_TRUE(LooksBinary(dir.Write("nul", std::string("ab\0c", 4))));
  EXPECT_FALSE(LooksBinary(dir.Write("text", "plain text\n")));
  // The NUL is at offset 8192, the first byte past the 8 KiB; in the next check it is at 8191, the
  // last byte within them.
  EXPECT_FALSE(
      LooksBinary(dir.Write("late", std::string(8192, 'x') + std::string(1, '\0'))));
  EXPECT_TRUE(
      LooksBinary(dir.Write("edge", std::string(8191, 'x') + std::string(1, '\0'))));
  EXPECT_FALSE(LooksBinary(dir.Write("empty", "")));
  // A file that cannot be opened gives false, not an exception.
  EXPECT_FALSE(LooksBinary(dir.File("missing")));
  // UTF-16 by its mark, either byte order; half a mark, or one further on,
  // is no mark.
  EXPECT_FALSE(LooksBinary(dir.Write("le", std::string("\xFF\xFE" "a\0b\0", 6))));
  EXPECT_FALSE(LooksBinary(dir.Write("be", std::string("\xFE\xFF\0a\0b", 6))));
  // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_TRUE(LooksBinary(dir.Write("half mark", std::string("\xFF" "a\0b\0", 5))));
  EXPECT_TRUE(LooksBinary(dir.Write("mark later", std::string("a\xFF\xFE\0", 4))));
}

// What a found file's look opened is told, for the run's check of it: a
// regular file's status as it was opened, none for what was not read.
TEST(LooksBinaryTest, AFoundFileTellsWhatItOpened) {
  TempDir dir;
  const std::string text = dir.Write("text", "plain text\n");
  struct stat named {};
  ASSERT_EQ(::stat(text.c_str(), &named), 0);
  struct stat opened {};
  EXPECT_FALSE(FoundFileLooksBinary(text, &opened));
  // Inode and device together identify a file, so these two checks show that the status belongs to
  // the file named.
  EXPECT_EQ(opened.st_ino, named.st_ino);
  EXPECT_EQ(opened.st_dev, named.st_dev);
  EXPECT_EQ(opened.st_size, 11);
  EXPECT_TRUE(S_ISREG(opened.st_mode));
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& none : {dir.File("missing"), fifo, dir.path()}) {
    // A value other than 0, so that the 0 expected below must come from the call and not from an
    // earlier round.
    opened.st_ino = 1;
    EXPECT_FALSE(FoundFileLooksBinary(none, &opened)) << none;
    EXPECT_EQ(opened.st_ino, 0u) << none;
  }
  // A binary one is judged as ever, whatever it tells.
  EXPECT_TRUE(FoundFileLooksBinary(dir.Write("nul", std::string("ab\0c", 4)), &opened));
}

TEST(LooksBinaryTest, AFifoIsNotReadForIt) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer holds it open with NULs in it; they must still be there after.
  const int writer_keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(writer_keep, 0);
  // The reading end has to be open already: opening a pipe for writing with O_NONBLOCK fails with
  // ENXIO while it has no reader.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "a\0b", 3), 3);
  EXPECT_FALSE(LooksBinary(fifo));
  char back[4] = {};
  // Reading a pipe uses up its bytes, so getting all three back shows that LooksBinary took none.
  EXPECT_EQ(::read(writer_keep, back, sizeof back), 3);
  EXPECT_EQ(std::string(back, 3), std::string("a\0b", 3));
  ::close(writer);
  ::close(writer_keep);
}

}  // namespace
}  // namespace vekpage

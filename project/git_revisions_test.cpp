/*
 * Tests FileRevisions and HeadOf on real repositories in temporary folders, comparing them with
 * hashes that git itself reports. A hash is read while its commit is still HEAD, so the order of
 * commits and reads matters. Two tests change PATH, one so that git cannot be found and one to put
 * a logging script in its place, which shows whether git was started at all.
 */
#include "project/git_revisions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "os/process.h"
#include "project/git_fixture.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::Git;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::Write;

// What git itself says `git -C DIR rev-parse --short REV` is.
std::string ShortHash(const std::string& dir, const std::string& revision) {
  // The hash is asked for and not written down, since it depends on the commit's time and its
  // length is git's choice. Dropping the two variables lets -C decide the repository.
  const ProcessResult result =
      RunProcess({"git", "-C", dir, "rev-parse", "--short", revision},
                 EnvironmentWithout({"GIT_DIR", "GIT_WORK_TREE"}));
  std::string out = result.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(FileRevisionsTest, EachFileGetsItsNewestCommitAndWhetherItDiffersFromHead) {
  TempDir dir;
  const std::string repo = dir.path() + "/repo";
  Write(repo + "/a.c", "a\n");
  Write(repo + "/d/b.c", "b\n");
  Write(repo + "/d/e/c.c", "c\n");
  // The space and the star check that names pass through the lists unquoted and are not read as
  // patterns.
  Write(repo + "/d/we ird*.c", "w\n");
  Write(repo + "/d/old.c", "o\n");
  Git(repo, {"init", "-q"});
  Git(repo, {"add", "."});
  Git(repo, {"commit", "-q", "-m", "first"});
  // Read now, because the next commit moves HEAD.
  const std::string first = ShortHash(repo, "HEAD");
  Write(repo + "/d/b.c", "b2\n");
  Write(repo + "/d/we ird*.c", "w2\n");
  Git(repo, {"commit", "-q", "-am", "second"});
  const std::string second = ShortHash(repo, "HEAD");
  Write(repo + "/d/old.c", "o2\n");
  Git(repo, {"commit", "-q", "-am", "third"});
  const std::string third = ShortHash(repo, "HEAD");
  // A renamed file's newest commit is the rename.
  Git(repo, {"mv", "d/old.c", "d/new.c"});
  Git(repo, {"commit", "-q", "-m", "fourth"});
  const std::string fourth = ShortHash(repo, "HEAD");
  Write(repo + "/a.c", "a edited\n");      // changed, not staged
  Write(repo + "/d/e/c.c", "c staged\n");  // changed and staged
  Git(repo, {"add", "d/e/c.c"});
  Write(repo + "/d/untracked.c", "u\n");
  Write(repo + "/d/added.c", "n\n");  // staged, never committed
  Git(repo, {"add", "d/added.c"});
  // A repository of its own inside the folder, and a file in none.
  Write(repo + "/inner/i.c", "i\n");
  // Its own .git means that the place of inner cannot be derived from the folder repo, so i.c must
  // get the inner commit.
  Git(repo + "/inner", {"init", "-q"});
  Git(repo + "/inner", {"add", "i.c"});
  Git(repo + "/inner", {"commit", "-q", "-m", "inner"});
  const std::string inner = ShortHash(repo + "/inner", "HEAD");
  Write(dir.path() + "/loose.c", "l\n");

  // With a.c first, repo is already known when d and d/e come up, so their places can be worked
  // out from it.
  const std::map<std::string, FileRevision> revisions = FileRevisions({
      repo + "/a.c",
      repo + "/d/b.c",
      repo + "/d/e/c.c",
      repo + "/d/we ird*.c",
      repo + "/d/new.c",
      repo + "/d/untracked.c",
      repo + "/d/added.c",
      repo + "/inner/i.c",
      dir.path() + "/loose.c",
  });
  // Six of the nine paths get an entry. The untracked file, the one only staged and the one
  // outside a repository are left out. Both a.c and c.c are dirty, as an edit counts whether
  // staged or not.
  const std::map<std::string, FileRevision> want{
      {repo + "/a.c", {first, true}},
      {repo + "/d/b.c", {second, false}},
      {repo + "/d/e/c.c", {first, true}},
      {repo + "/d/we ird*.c", {second, false}},
      {repo + "/d/new.c", {fourth, false}},
      {repo + "/inner/i.c", {inner, false}},
  };
  EXPECT_EQ(revisions, want);
  // If these two were equal, the entry for new.c could not tell the rename from the edit before
  // it.
  EXPECT_NE(third, fourth);
}

TEST(FileRevisionsTest, NoGitNoWorkTreeOrNoCommitNamesNoRevision) {
  TempDir dir;
  Write(dir.path() + "/repo/f.c", "f\n");
  Git(dir.path() + "/repo", {"init", "-q"});
  Git(dir.path() + "/repo", {"add", "f.c"});
  // The file is staged, but with no HEAD to list there is nothing to look up.
  EXPECT_TRUE(FileRevisions({dir.path() + "/repo/f.c"}).empty());  // no commit yet
  Git(dir.path() + "/repo", {"commit", "-q", "-m", "first"});
  // The same path now has a revision, which shows that the empty results around it come from the
  // missing commit and the missing git.
  EXPECT_EQ(FileRevisions({dir.path() + "/repo/f.c"}).size(), 1u);
  Write(dir.path() + "/loose.c", "l\n");
  EXPECT_TRUE(FileRevisions({dir.path() + "/loose.c"}).empty());
  // Set after the last fixture call, which also finds git through PATH. The folder does hold a
  // .git, so the lookup gets as far as trying to start it.
  const ScopedEnv no_git("PATH", dir.path() + "/nowhere");
  EXPECT_TRUE(FileRevisions({dir.path() + "/repo/f.c"}).empty());
}

// Outside every work tree git is not started at all: a run of many folders
// would pay for a process each. A .git above the folder makes it asked.
TEST(FileRevisionsTest, GitIsStartedOnlyBelowAGitEntry) {
  TempDir dir;
  const std::string asked = dir.path() + "/asked";
  // The script adds its arguments to the log file and fails with 128, as git does on a fatal
  // error. It needs nothing from PATH, since echo is built into the shell.
  Write(dir.path() + "/bin/git", "#!/bin/sh\necho \"$*\" >> '" + asked + "'\nexit 128\n");
  // A newly written file is not executable.
  std::filesystem::permissions(dir.path() + "/bin/git", std::filesystem::perms::owner_all);
  const ScopedEnv fake_git("PATH", dir.path() + "/bin");
  Write(dir.path() + "/loose/deep/f.c", "f\n");
  EXPECT_TRUE(FileRevisions({dir.path() + "/loose/deep/f.c"}).empty());
  EXPECT_EQ(HeadOf(dir.path() + "/loose/deep"), std::nullopt);
  // No log file means that neither call started the script. This needs the temporary folder to
  // have no .git above it.
  EXPECT_FALSE(std::filesystem::exists(asked));
  // An empty folder is enough, since only the presence of the entry is checked. It lies one level
  // above deep, so the search has to climb to it.
  std::filesystem::create_directory(dir.path() + "/loose/.git");
  EXPECT_TRUE(FileRevisions({dir.path() + "/loose/deep/f.c"}).empty());
  EXPECT_EQ(HeadOf(dir.path() + "/loose/deep"), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(asked));
}

TEST(HeadOfTest, NamesTheCommitAndTheBranch) {
  TempDir dir;
  const std::string repo = dir.path() + "/repo";
  Write(repo + "/src/f.c", "f\n");
  Git(repo, {"init", "-q"});
  EXPECT_EQ(HeadOf(repo), std::nullopt);  // no commit yet
  Git(repo, {"add", "."});
  Git(repo, {"commit", "-q", "-m", "first"});
  const std::string first = ShortHash(repo, "HEAD");
  // The branch is "main" because the fixture sets init.defaultBranch, whatever the machine's own
  // setting. Asking from src gives the HEAD of the whole work tree.
  EXPECT_EQ(HeadOf(repo + "/src"), (WorkTreeHead{first, "main"}));
  Git(repo, {"checkout", "-q", "-b", "topic/x"});
  // The short name keeps its slash; only the "refs/heads/" in front is dropped.
  EXPECT_EQ(HeadOf(repo), (WorkTreeHead{first, "topic/x"}));
  Git(repo, {"checkout", "-q", "--detach"});
  // A detached HEAD is no symbolic ref, so the branch lookup fails and leaves the name empty while
  // the commit stays.
  EXPECT_EQ(HeadOf(repo), (WorkTreeHead{first, ""}));
  Write(dir.path() + "/loose/g.c", "g\n");
  EXPECT_EQ(HeadOf(dir.path() + "/loose"), std::nullopt);
}

}  // namespace
}  // namespace vekpage

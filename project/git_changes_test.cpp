/*
 * Tests the hunk parser on diff text written out by hand, and the git side on real repositories
 * made in temporary folders. Those tests commit first and edit afterwards, so the expected line
 * numbers describe the edits alone. They need a git that can be run.
 */
#include "project/git_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "project/git_fixture.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::Git;
using test_support::TempDir;
using test_support::Write;

TEST(ParseZeroContextDiffTest, HunksGiveChangedLinesAndDeletionPoints) {
  struct Case {
    std::string diff;
    LineChanges want;
  };
  // The last case breaks the old range in one header and the new range in the other; both headers
  // are skipped without an error.
  const Case cases[] = {
      {"", {}},
      {"@@ -3 +3 @@\n-a\n+b\n", {{3}, {}}},
      {"@@ -6,0 +7,2 @@\n+x\n+y\n", {{7, 8}, {}}},
      {"@@ -9,3 +10,0 @@\n-a\n-b\n-c\n", {{}, {10}}},
      {"@@ -1 +0,0 @@\n-a\n", {{}, {0}}},
      {"@@ -2,2 +2,3 @@ int f()\n-a\n-b\n+c\n+d\n+e\n", {{2, 3, 4}, {}}},
      // A removed or added line that looks like a hunk header is no hunk.
      {"diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-@@ -5 +5 @@\n+x\n",
       {{1}, {}}},
      {"@@ -x +1 @@\n@@ -1 +y @@\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diff);
    EXPECT_EQ(ParseZeroContextDiff(c.diff), c.want);
  }
}

TEST(GitChangesTest, SaysHowAFileStandsAgainstARevision) {
  TempDir dir;
  Write(dir.path() + "/f.c", "a\nb\nc\n");
  Write(dir.path() + "/outside/g.c", "g\n");
  Git(dir.path() + "/outside", {"init", "-q"});  // a work tree of its own, nothing tracked
  Git(dir.path(), {"init", "-q"});
  Git(dir.path(), {"add", "f.c"});
  Git(dir.path(), {"commit", "-q", "-m", "first"});
  Write(dir.path() + "/f.c", "a\nB\nc\nd\n");
  Write(dir.path() + "/new.c", "n\n");
  const FileChanges tracked = SystemGitChanges().ChangesOf(dir.path() + "/f.c", "HEAD");
  EXPECT_EQ(tracked.status, ChangesStatus::kOk);
  EXPECT_EQ(tracked.lines, (LineChanges{{2, 4}, {}}));
  EXPECT_EQ(SystemGitChanges().ChangesOf(dir.path() + "/new.c", "HEAD").status,
            ChangesStatus::kNotTracked);
  EXPECT_EQ(CheckRevision(dir.path(), "HEAD"), RevisionStatus::kKnown);
  EXPECT_EQ(CheckRevision(dir.path(), "nosuch"), RevisionStatus::kUnknown);
  EXPECT_EQ(CheckRevision(dir.path(), "--all"), RevisionStatus::kUnknown);
  // Holds as long as the machine has no repository at its root folder.
  EXPECT_EQ(CheckRevision("/", "HEAD"), RevisionStatus::kNoWorkTree);
}

TEST(GitChangesTest, ARenamedFileIsComparedWithTheFileItWasRenamedFrom) {
  TempDir dir;
  // Five of six lines stay the same, which keeps the files similar enough for git to see a rename.
  Write(dir.path() + "/old.c", "one\ntwo\nthree\nfour\nfive\nsix\n");
  Write(dir.path() + "/*.c", "star\n");
  Git(dir.path(), {"init", "-q"});
  // No shell is involved: git itself expands "*.c", which matches both files.
  Git(dir.path(), {"add", "old.c", "*.c"});
  Git(dir.path(), {"commit", "-q", "-m", "first"});
  std::filesystem::create_directory(dir.path() + "/sub");
  Git(dir.path(), {"mv", "old.c", "sub/new.c"});
  Write(dir.path() + "/sub/new.c", "one\ntwo\nTHREE\nfour\nfive\nsix\n");
  Write(dir.path() + "/untracked.c", "u\n");
  const FileChanges renamed =
      SystemGitChanges().ChangesOf(dir.path() + "/sub/new.c", "HEAD");
  EXPECT_EQ(renamed.status, ChangesStatus::kOk);
  // Compared with nothing, all six lines would count as changed; against old.c only "THREE" does.
  EXPECT_EQ(renamed.lines, (LineChanges{{3}, {}}));
  // A name that is a glob names that file alone.
  const FileChanges star = SystemGitChanges().ChangesOf(dir.path() + "/*.c", "HEAD");
  EXPECT_EQ(star.status, ChangesStatus::kOk);
  // Read as a glob, "*.c" would also match sub/new.c and bring in its changes.
  EXPECT_EQ(star.lines, LineChanges{});
}

}  // namespace
}  // namespace vekpage

// The program run by one local user on what another local user has planted
// in a folder they share. Switching users needs root, as the suite runs in
// CI; elsewhere these tests skip with a note.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support/child_run.h"
#include "test_support/run_program.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::CanActAsOtherUsers;
using test_support::ChildEnd;
using test_support::kAttackerUid;
using test_support::kNeedsRoot;
using test_support::kVictimUid;
using test_support::ProgramResult;
using test_support::ReadFile;
using test_support::RunInChild;
using test_support::RunProgramAs;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

// A world-readable base with a shared folder like /tmp (sticky, writable by
// all, the test's user's own) and a home of the victim's with a file of
// theirs in it.
class OtherUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanActAsOtherUsers()) GTEST_SKIP() << kNeedsRoot;
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    shared_ = dir_ / "shared";
    home_ = dir_ / "victim";
    std::filesystem::create_directory(shared_);
    ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    std::filesystem::create_directory(home_);
    std::filesystem::create_directory(dir_ / "cache");
    notes_ = dir_.Write("victim/notes.txt", "the victim's notes\n");
    source_ = dir_.Write("victim/x.c", "int main(void) { return 0; }\n");
    for (const std::string& path : {home_, notes_, source_, dir_ / "cache"}) {
      ASSERT_EQ(::chown(path.c_str(), kVictimUid, kVictimUid), 0) << path;
    }
    home_env_.emplace("HOME", home_);
    cache_env_.emplace("XDG_CACHE_HOME", dir_ / "cache");
  }

  // A symbolic link `name` -> `target`, made by `uid`.
  void LinkAs(uid_t uid, const std::string& target, const std::string& name) {
    const ChildEnd end = RunInChild(
        [&] { return ::symlink(target.c_str(), name.c_str()) == 0 ? 0 : 1; }, uid);
    ASSERT_EQ(end.code, 0) << end.Describe();
  }

  std::set<std::string> Entries(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  test_support::TempDir dir_;
  std::string shared_;
  std::string home_;
  std::string notes_;
  std::string source_;
  std::optional<test_support::ScopedEnv> home_env_;
  std::optional<test_support::ScopedEnv> cache_env_;
};

// What the kernel's protected_symlinks rule does for an open: in a sticky
// folder that all can write, a link is followed only when it is the user's
// own or the folder owner's.
TEST_F(OtherUsersTest, AnOutputLinkOfAnotherUserInASharedFolderIsNotFollowed) {
  const std::string link = shared_ + "/listing.pdf";
  LinkAs(kAttackerUid, notes_, link);
  const ProgramResult run =
      RunProgramAs(kVictimUid, {kVekpage, "-o", link, source_}, dir_.path());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            "vekpage: " + link +
                ": a link owned by another user in a shared folder; not followed\n");
  EXPECT_EQ(ReadFile(notes_), "the victim's notes\n");
  EXPECT_EQ(Entries(shared_), std::set<std::string>{"listing.pdf"});
  EXPECT_EQ(Entries(home_), (std::set<std::string>{"notes.txt", "x.c"}));
}

TEST_F(OtherUsersTest, AnOutputLinkOfTheUserOrOfTheFoldersOwnerIsFollowed) {
  for (const uid_t owner : {kVictimUid, ::geteuid()}) {
    SCOPED_TRACE(owner);
    const std::string link = shared_ + "/listing.pdf";
    const std::string target = home_ + "/listing.pdf";
    LinkAs(owner, target, link);
    const ProgramResult run =
        RunProgramAs(kVictimUid, {kVekpage, "-o", link, source_}, dir_.path());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadFile(target).substr(0, 5), "%PDF-");
    std::filesystem::remove(link);
    std::filesystem::remove(target);
  }
}

}  // namespace
}  // namespace vekpage

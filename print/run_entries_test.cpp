/*
 * Checks RunEntries by putting a plain vector through the same changes and comparing the two entry
 * by entry. Fields turns an entry into one line of text, so that a failed comparison names the
 * field that differs, and Cases supplies entries that each fill a different set of fields. The
 * last test calls ListRunEntries on a real folder and looks at which entries carry an identity of
 * the file opened.
 */
#include "print/run_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

// Everything of an entry, a field a line, so that a difference shows.
std::string Fields(const RunEntry& entry) {
  // An optional value is added just when it is there, so an entry that lost its identity differs
  // from one whose identity is all zeros. Pointers count by presence, not by what they point to.
  std::string out = "path=" + entry.path + " shown=" + entry.shown +
                    " folder=" + entry.folder + " name=" + entry.file.name +
                    " revision=" + entry.file.revision;
  out += entry.contents ? " contents" : "";
  out += entry.index ? " index" : "";
  out += entry.file.form ? " form" : "";
  out += entry.file.undated ? " undated" : "";
  out += entry.file.copy ? " copy" : "";
  out += entry.file.links ? " links" : "";
  out += " year=" + std::to_string(entry.file.copy_time.year);
  if (entry.listed) {
    out += " listed=" + std::to_string(entry.listed->first) + ":" +
           std::to_string(entry.listed->second);
  }
  if (entry.file.identity) {
    const FileIdentity& id = *entry.file.identity;
    out += " identity=" + std::to_string(id.device) + ":" + std::to_string(id.inode) +
           ":" + std::to_string(id.size) + ":" + std::to_string(id.modified.tv_sec) +
           "." + std::to_string(id.modified.tv_nsec);
  }
  // The inode and size stand for the whole first side here; a difference in its device or time
  // would not show.
  if (entry.file.first_side) {
    out += " first_side=" + std::to_string(entry.file.first_side->inode) + ":" +
           std::to_string(entry.file.first_side->size);
  }
  return out;
}

// A copy of a pipe that held "x".
std::shared_ptr<const SpooledCopy> PipeCopy() {
  int ends[2];
  // One byte fits in an empty pipe, so the write does not wait for a reader.
  if (::pipe(ends) != 0 || ::write(ends[1], "x", 1) != 1) return nullptr;
  ::close(ends[1]);
  // The writing end is closed by now, so reading to the end stops after the one byte instead of
  // waiting for more.
  std::shared_ptr<const SpooledCopy> copy = SpooledCopy::Make(ends[0], "/tmp");
  ::close(ends[0]);
  return copy;
}

// An entry as a folder's walk would list it, on device 7: Found("/p/src", "a/x.c", 11) has the
// path "/p/src/a/x.c", is shown as "a/x.c" and is listed as 7:11.
RunEntry Found(const std::string& folder, const std::string& relative, ino_t inode) {
  RunEntry entry{folder + "/" + relative, relative, false,
                 NamedFile(folder + "/" + relative)};
  entry.folder = folder;
  entry.listed = std::make_pair(dev_t{7}, inode);
  return entry;
}

// The tests rely on this order: the pipe must stay at index 5, where its copy is checked for null.
std::vector<RunEntry> Cases() {
  std::vector<RunEntry> cases;
  cases.push_back(Found("/p/src", "a/x.c", 11));
  cases.push_back(Found("/p/src", "a/y.c", 12));  // the same folder part
  RunEntry checked = Found("/p/src", "b/z.c", 13);
  // Same inode as listed, but the first side below has size 121 against 120 here, so mixing up the
  // two identities would show.
  checked.file.identity = FileIdentity{7, 13, 120, {1700000000, 5}};
  checked.file.revision = "a1b2c3d+";
  checked.file.undated = true;
  checked.file.first_side = FileIdentity{7, 13, 121, {1700000001, 6}};
  cases.push_back(checked);
  RunEntry mounted = Found("/p/src", "b/w.c", 14);  // found as one inode, read as another
  // Listed as 7:14 but identified as 8:99, so neither can be worked out from the other.
  mounted.file.identity = FileIdentity{8, 99, 1, {2, 3}};
  cases.push_back(mounted);
  cases.push_back(RunEntry{"named.c", "named.c", false, NamedFile("named.c")});
  RunEntry pipe{"-", "-", false, NamedFile("-")};
  pipe.file.name = "stdin";
  pipe.file.copy = PipeCopy();
  pipe.file.copy_time.year = 2024;
  cases.push_back(pipe);
  RunEntry contents{"", "contents", true, NamedFile("contents")};
  // The map is empty but the pointer is not null, and that must survive: Fields tests the pointer.
  contents.file.links = std::make_shared<const std::map<long long, LineLink>>();
  cases.push_back(contents);
  RunEntry index{"", "index", false, FileToPrint{}};
  index.index = true;
  index.file.name = "index";
  cases.push_back(index);
  RunEntry form{"/p/src/u.dfm", "u.dfm", false, NamedFile("/p/src/u.dfm")};
  form.file.form = true;
  form.folder = "/p/src";
  cases.push_back(form);
  RunEntry nameless{"/odd/path.c", "shown elsewhere", false, FileToPrint{}};
  cases.push_back(nameless);  // a name of its own, empty
  return cases;
}

TEST(RunEntriesTest, EveryEntryReadsBackAsItWasGiven) {
  RunEntries entries;
  const std::vector<RunEntry> cases = Cases();
  // PipeCopy gives null when it fails; both sides would then lack a copy, compare equal and prove
  // nothing.
  ASSERT_NE(cases[5].file.copy, nullptr);
  for (const RunEntry& entry : cases) entries.PushBack(entry);
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Fields(entries[i]), Fields(cases[i]));
  // Picks the expected entry and, compared with the size afterwards, catches an iteration that
  // stops early.
  std::size_t seen = 0;
  for (const RunEntry& entry : entries) EXPECT_EQ(Fields(entry), Fields(cases[seen++]));
  EXPECT_EQ(seen, cases.size());
}

TEST(RunEntriesTest, SetPushFrontEraseAndKeepIfChangeOnlyWhatTheySay) {
  RunEntries entries;
  std::vector<RunEntry> cases = Cases();
  for (const RunEntry& entry : cases) entries.PushBack(entry);
  // Each entry changed in turn, as a run's checks change them.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Entries that had no revision or identity get one too, so Set must cope with fields that
    // appear as well as with ones that change.
    cases[i].file.revision = "r" + std::to_string(i);
    cases[i].file.identity = FileIdentity{7, static_cast<ino_t>(i), 1, {4, 5}};
    entries.Set(i, cases[i]);
  }
  RunEntry first{"", "contents", true, NamedFile("contents")};
  entries.PushFront(first);
  cases.insert(cases.begin(), first);
  // With the new first entry in place, index 3 is "b/z.c", which was at 2. Ten cases, one more in
  // front, this one gone and "named.c" dropped below leave nine.
  entries.Erase(3);
  cases.erase(cases.begin() + 3);
  entries.KeepIf([](const RunEntry& entry) { return entry.path != "named.c"; });
  std::erase_if(cases, [](const RunEntry& entry) { return entry.path == "named.c"; });
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Fields(entries[i]), Fields(cases[i]));
}

// More entries than the few blocks kept in memory: the rest go to the
// records' file and come back the same, through every change.
TEST(RunEntriesTest, ThousandsOfEntriesComeBackFromTheRecordsFile) {
  RunEntries entries;
  std::vector<RunEntry> cases;
  // A new folder part every hundred files: 250 gives "d2/f250.c" with inode 1250.
  for (int i = 0; i < 9000; ++i) {
    RunEntry entry =
        Found("/p/tree", "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".c",
              static_cast<ino_t>(1000 + i));
    entry.file.identity = FileIdentity{7, static_cast<ino_t>(1000 + i), i, {i, 0}};
    cases.push_back(entry);
    entries.PushBack(entry);
  }
  // Every seventh entry is changed, so each changed one lies among others that must stay as they
  // were.
  for (std::size_t i = 0; i < cases.size(); i += 7) {
    cases[i].file.revision = "c" + std::to_string(i);
    entries.Set(i, cases[i]);
  }
  RunEntry first{"", "contents", true, NamedFile("contents")};
  entries.PushFront(first);
  cases.insert(cases.begin(), first);
  // After the push to the front this is f4499.c, well inside the list.
  entries.Erase(4500);
  cases.erase(cases.begin() + 4500);
  // Drops f3.c, f13.c and so on, one in ten. Of 9000 entries, one added and one erased, 8100
  // remain; the contents entry has an empty path and stays.
  entries.KeepIf([](const RunEntry& entry) { return !entry.path.ends_with("3.c"); });
  std::erase_if(cases, [](const RunEntry& entry) { return entry.path.ends_with("3.c"); });
  ASSERT_EQ(entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Stops at the first difference, since one shifted record could make thousands of entries
    // fail.
    ASSERT_EQ(Fields(entries[i]), Fields(cases[i])) << i;
  }
}

class Listener : public PrintObserver {
 public:
  bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
};

// A found file's look opened it: what it opened stands as the run's check
// of it, but not once the observer was told anything while the entries
// were listed, since it may have taken its time and the files changed.
TEST(ListRunEntriesTest, AFoundFileCarriesWhatItsLookOpenedUntilTheObserverIsTold) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir.File("tree"));
  const std::string a = test_support::WriteFile(dir.File("tree/a.c"), "a\n");
  const std::string b = test_support::WriteFile(dir.File("tree/b.c"), "bb\n");
  const std::string named = test_support::WriteFile(dir.File("named.c"), "n\n");
  Listener listener;
  FileList files = {dir.File("tree"), named};
  RunEntries entries = ListRunEntries(files, RunOptions{}, listener);
  ASSERT_EQ(entries.size(), 3u);
  for (const std::string& path : {a, b}) {
    SCOPED_TRACE(path);
    // The folder's files are expected first, in the order of their names, and the file named by
    // itself after them.
    const std::size_t i = path == a ? 0 : 1;
    const RunEntry entry = entries[i];
    EXPECT_EQ(entry.path, path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_TRUE(entry.file.identity);
    EXPECT_TRUE(entry.file.identity->SameContent(FileIdentity::Of(st)));
  }
  // A file named by itself is checked by the run as ever.
  EXPECT_EQ(entries[2].path, named);
  EXPECT_FALSE(entries[2].file.identity);

  // The length is given because the text starts with a zero byte, at which a plain literal would
  // end. This file gets no entry, so two are expected below.
  test_support::WriteFile(dir.File("tree/c.bin"), std::string("\0\1", 2));
  files = {dir.File("tree")};
  entries = ListRunEntries(files, RunOptions{}, listener);
  ASSERT_EQ(entries.size(), 2u);
  for (const RunEntry& entry : entries) {
    // Where the walk found the file is still known; just the identity from opening it is dropped.
    EXPECT_TRUE(entry.listed) << entry.path;
    EXPECT_FALSE(entry.file.identity) << entry.path;
  }
}

}  // namespace
}  // namespace vekpage

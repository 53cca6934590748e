/*
 * Tests the face cache on real files, with a fontconfig configuration loaded from a temporary
 * folder that each test gets afresh. The usual course is to store an answer, change one thing that
 * the file records or the file itself, and read the cache anew to see whether it still answers.
 * Because the checks run in the constructor, the helpers make a new FaceCache for each step. The
 * last tests go through ListingFonts and count its fontconfig lookups to see when the recorded
 * faces are used.
 */
#include "fonts/face_cache.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "fonts/listing_fonts.h"
#include "test_support/child_run.h"
#include "test_support/files.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

namespace fs = std::filesystem;
using ::vekpage::test_support::ChildEnd;
using ::vekpage::test_support::ReadFile;
using ::vekpage::test_support::RunInChild;
using ::vekpage::test_support::ScopedEnv;
using ::vekpage::test_support::WriteFile;

// Sets a file's or folder's mtime to a time long past, so that a change made
// within the same clock tick as the file's making still shows.
void SetOldTime(const std::string& path, long seconds = 1000000000) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // The nofollow flag stamps a symlink itself, not its target. A failed ASSERT leaves just this
  // helper: the calling test goes on with the failure recorded.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A private fontconfig configuration that includes the system's, in a
// folder of the test's own, so that its files can be touched safely; the
// cache in the same folder, with HOME there too.
class FaceCacheTest : public testing::Test {
 protected:
  // Also called by hand, after TearDown, by a test that needs a fresh folder for each of its
  // cases, so it must set every fixture member that hangs on the folder's name except face_.
  void SetUp() override {
    char name[] = "/tmp/vekpage-face-cache-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    fs::create_directories(root_ + "/conf/conf.d");
    fs::create_directories(root_ + "/home");
    WriteFile(root_ + "/conf/fonts.conf",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
              "<fontconfig>\n  <include>/etc/fonts/fonts.conf</include>\n"
              "  <include ignore_missing=\"yes\">" +
                  root_ + "/conf/conf.d</include>\n</fontconfig>\n");
    WriteFile(root_ + "/conf/conf.d/50-extra.conf",
              "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    WriteFile(root_ + "/face.ttf", "a face");
    // Stamped after all the writing, since making a file in a folder renews the folder's mtime.
    // Stamping a file inside does not, so the order within the list is free.
    for (const char* path : {"/conf/fonts.conf", "/conf/conf.d/50-extra.conf",
                             "/conf/conf.d", "/conf", "/face.ttf", "/home"})
      SetOldTime(root_ + path);
    // Both variables must be in place before the configuration is parsed and DefaultFile is
    // called, as both read the environment. They stay set through the test, because the cache file
    // records their values.
    home_.emplace("HOME", root_ + "/home");
    cache_home_.emplace("XDG_CACHE_HOME", root_ + "/cache");
    // A configuration object of the fixture's own, not fontconfig's current one, so TearDown must
    // destroy it.
    config_ = FcConfigCreate();
    ASSERT_TRUE(FcConfigParseAndLoad(
        config_, reinterpret_cast<const FcChar8*>((root_ + "/conf/fonts.conf").c_str()),
        FcTrue));
    ASSERT_TRUE(FcConfigBuildFonts(config_));
    file_ = FaceCache::DefaultFile();
  }
  // Must stand being followed by another SetUp, or by a second TearDown if that SetUp stops early:
  // the pointer is cleared so that the configuration is not destroyed twice.
  void TearDown() override {
    if (config_) FcConfigDestroy(config_);
    config_ = nullptr;
    cache_home_.reset();
    home_.reset();
    fs::remove_all(root_);
  }

  // A cache read now, with the regular face of "Courier New" stored in it.
  void StoreFace() {
    // The constructor reads the file first, so answers that are still valid are written back
    // beside the new one, while those of a stale file are dropped.
    FaceCache cache(file_);
    cache.Store("Courier New", false, false, face_, config_);
  }
  // Reads and checks the file again at each call, so a change made since the last call shows. The
  // answer is returned by value and outlives the temporary cache.
  std::optional<FaceCache::Face> LookUp() const {
    return FaceCache(file_).Lookup("Courier New", false, false);
  }
  // The path is the last field of its line, and tabs within it are escaped, so the text after the
  // last tab is the whole path. It is returned still escaped, which makes no difference to paths
  // without a percent sign, tab or newline.
  std::set<std::string> RecordedPaths() const {
    std::set<std::string> paths;
    std::istringstream in(ReadFile(file_));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("path\t", 0) == 0) paths.insert(line.substr(line.rfind('\t') + 1));
    }
    return paths;
  }

  std::string root_;
  std::optional<ScopedEnv> home_;
  std::optional<ScopedEnv> cache_home_;
  // Owned by the fixture; null outside SetUp and TearDown.
  FcConfig* config_ = nullptr;
  std::string file_;
  // Filled in by the tests that call StoreFace, since its path lies under root_, which is new
  // after each SetUp.
  FaceCache::Face face_{"", 0};
};

TEST_F(FaceCacheTest, TheFileIsTheUsersAndPrivate) {
  EXPECT_EQ(file_, root_ + "/cache/vekpage/fonts");
  {
    // A relative XDG_CACHE_HOME is passed over, and the name is built from HOME instead.
    ScopedEnv relative("XDG_CACHE_HOME", "cache");
    EXPECT_EQ(FaceCache::DefaultFile(), root_ + "/home/.cache/vekpage/fonts");
  }
  {
    ScopedEnv none("XDG_CACHE_HOME", nullptr);
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(FaceCache::DefaultFile(), "");
  }
  face_ = {root_ + "/face.ttf", 2};
  // Before the first store the cache's folder does not exist, which counts as no answer and not as
  // an error.
  EXPECT_EQ(LookUp(), std::nullopt);
  StoreFace();
  struct stat st;
  ASSERT_EQ(lstat((root_ + "/cache/vekpage").c_str(), &st), 0);
  // The mask takes in the setuid, setgid and sticky bits as well, so the mode must be exactly
  // 0700. The file's 0600 below comes from mkostemp, and rename keeps it.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(lstat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/cache/vekpage"),
                          fs::directory_iterator()),
            1);
  EXPECT_EQ(LookUp(), face_);
  // Family, weight and slant must all match exactly: the bold style is not answered by the regular
  // one, nor "Courier" by "Courier New".
  EXPECT_EQ(FaceCache(file_).Lookup("Courier New", true, false), std::nullopt);
  EXPECT_EQ(FaceCache(file_).Lookup("Courier", false, false), std::nullopt);
  EXPECT_EQ(FaceCache("").Lookup("Courier New", false, false), std::nullopt);
}

TEST_F(FaceCacheTest, AnswersAccumulateAndAreReplaced) {
  // Holds the separators of the file format and text that looks like an escape. It is written as
  // "Odd%09Name %2509%0A"; reading it back in one pass turns %25 into a percent sign and leaves
  // the 09 after it as text.
  const std::string tab_name = "Odd\tName %09\n";
  {
    FaceCache cache(file_);
    cache.Store("Courier New", false, false, {root_ + "/face.ttf", 0}, config_);
    cache.Store("Courier New", true, false, {root_ + "/face.ttf", 1}, config_);
  }
  {
    // A second cache object has to pick up the first one's two answers from the file, or its own
    // stores would wipe them out.
    FaceCache cache(file_);
    cache.Store("Courier New", false, true, {root_ + "/face.ttf", 2}, config_);
    cache.Store(tab_name, true, true, {root_ + "/face.ttf", 3}, config_);
    // The same family and style again: the old entry with index 1 is erased before the new one is
    // added, so 4 is what the file holds.
    cache.Store("Courier New", true, false, {root_ + "/face.ttf", 4}, config_);
  }
  const FaceCache cache(file_);
  EXPECT_EQ(cache.Lookup("Courier New", false, false)->index, 0);
  EXPECT_EQ(cache.Lookup("Courier New", true, false)->index, 4);
  EXPECT_EQ(cache.Lookup("Courier New", false, true)->index, 2);
  EXPECT_EQ(cache.Lookup(tab_name, true, true)->index, 3);
  EXPECT_EQ(cache.Lookup("Courier New", true, true), std::nullopt);
}

// What the answer depends on is what fontconfig names, plus the user's
// locations that do not exist yet.
TEST_F(FaceCacheTest, RecordsWhatFontconfigLoaded) {
  face_ = {root_ + "/face.ttf", 0};
  StoreFace();
  const std::set<std::string> paths = RecordedPaths();
  // Folders such as /etc/fonts are here because the parent of each loaded configuration file is
  // recorded too. The locations under home are recorded although they do not exist, as "none"
  // lines.
  std::set<std::string> expected = {root_ + "/conf/fonts.conf",
                                    root_ + "/conf",
                                    root_ + "/conf/conf.d/50-extra.conf",
                                    root_ + "/conf/conf.d",
                                    "/etc/fonts/fonts.conf",
                                    "/etc/fonts",
                                    "/etc/fonts/conf.d",
                                    root_ + "/home/.config/fontconfig",
                                    root_ + "/home/.config/fontconfig/fonts.conf",
                                    root_ + "/home/.config/fontconfig/conf.d",
                                    root_ + "/home/.fonts.conf",
                                    root_ + "/home/.fonts",
                                    root_ + "/home/.local/share/fonts",
                                    root_ + "/face.ttf"};
  // These folders depend on the machine, so they are asked of the same configuration that Store
  // was given. The names are copied into the set before FcStrListDone frees the list.
  for (auto* list : {FcConfigGetFontDirs(config_), FcConfigGetCacheDirs(config_)}) {
    while (FcChar8* dir = FcStrListNext(list))
      expected.insert(reinterpret_cast<char*>(dir));
    FcStrListDone(list);
  }
  // Shows that the loop above did yield the system's font folders; with empty lists it would prove
  // nothing.
  EXPECT_TRUE(expected.count("/usr/share/fonts/truetype/liberation2"));
  // One-way on purpose: further recorded paths, such as the system's other configuration files,
  // are no failure.
  for (const std::string& path : expected) EXPECT_TRUE(paths.count(path)) << path;
}

// Every change that could alter fontconfig's answer makes the cache give
// none; storing the answer again makes it valid again.
TEST_F(FaceCacheTest, AnyChangeItDependsOnMakesItGiveNoAnswer) {
  struct Case {
    const char* what;
    // Takes the root as an argument because the table is built once, while root_ changes with each
    // case.
    std::function<void(const std::string& root)> change;
  };
  const Case cases[] = {
      {"a configuration file touched",
       [](const std::string& root) {
         // Content, size and inode stay as they were; the mtime alone gives the change away.
         SetOldTime(root + "/conf/conf.d/50-extra.conf", 5);
       }},
      {"a configuration file rewritten",
       [](const std::string& root) {
         // One byte is added and the mtime then set back to the recorded value, so the size has to
         // show the change.
         WriteFile(root + "/conf/fonts.conf", ReadFile(root + "/conf/fonts.conf") + " ");
         SetOldTime(root + "/conf/fonts.conf");
       }},
      {"a file added to a configuration folder",
       [](const std::string& root) { WriteFile(root + "/conf/conf.d/60-new.conf", ""); }},
      {"a file added beside the configuration file",
       [](const std::string& root) { WriteFile(root + "/conf/other.conf", ""); }},
      {"the user's font folder made",
       [](const std::string& root) { fs::create_directory(root + "/home/.fonts"); }},
      {"the user's fonts.conf made",
       [](const std::string& root) {
         fs::create_directories(root + "/home/.config/fontconfig");
         WriteFile(root + "/home/.config/fontconfig/fonts.conf", "");
       }},
      {"the face file replaced",
       [](const std::string& root) {
         // Same six bytes and same mtime as the old face. Both files exist at once, so their
         // inodes differ, and rename brings the new inode to the old name.
         WriteFile(root + "/new.ttf", "a face");
         SetOldTime(root + "/new.ttf");
         fs::rename(root + "/new.ttf", root + "/face.ttf");
       }},
      {"the face file removed",
       [](const std::string& root) { fs::remove(root + "/face.ttf"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    face_ = {root_ + "/face.ttf", 0};
    StoreFace();
    // Without this check, the missing answer after the change could have had another cause.
    ASSERT_EQ(LookUp(), face_);
    c.change(root_);
    EXPECT_EQ(LookUp(), std::nullopt);
    // A store after the change (fontconfig loaded anew) holds this
    // answer alone.
    FaceCache cache(file_);
    // Stores the bold style, so that the regular answer, if it came back, could only be the
    // outdated one. Where the face file was removed, its path is now recorded as "none", and the
    // bold answer holds as long as that stays true.
    cache.Store("Courier New", true, false, face_, config_);
    EXPECT_EQ(LookUp(), std::nullopt);
    EXPECT_EQ(FaceCache(file_).Lookup("Courier New", true, false), face_);
    // Undoes the change by starting over in a new folder; gtest's own TearDown later takes care of
    // the last one.
    TearDown();
    SetUp();
  }
}

// The variables are compared as text, not by effect. XDG_CONFIG_HOME is set to the very folder
// that HOME already implies, and FONTCONFIG_PATH goes from unset to empty, recorded as "-" and
// "=".
TEST_F(FaceCacheTest, AnEnvironmentChangeMakesItGiveNoAnswer) {
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"FONTCONFIG_FILE", "/etc/fonts/fonts.conf"},
      {"FONTCONFIG_PATH", ""},
      {"FONTCONFIG_SYSROOT", "/"},
      {"HOME", "/"},
      {"XDG_CONFIG_HOME", root_ + "/home/.config"},
      {"XDG_DATA_HOME", root_ + "/home/.local/share"},
  };
  face_ = {root_ + "/face.ttf", 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner block, so that the variable stays unset from the store through
    // the last lookup of the case.
    std::optional<ScopedEnv> before;
    // Each variable starts unset, except HOME, which is the test's.
    if (std::string(c.name) != "HOME") before.emplace(c.name, nullptr);
    StoreFace();
    ASSERT_EQ(LookUp(), face_);
    {
      ScopedEnv changed(c.name, c.value);
      // file_ was fixed in SetUp, so the same file is read even with another HOME; it is the
      // recorded line that no longer matches.
      EXPECT_EQ(LookUp(), std::nullopt);
    }
    // A lookup does not write, so the rejected file is untouched and valid again once the variable
    // is back.
    EXPECT_EQ(LookUp(), face_);
  }
  // The cache's own location is part of it too.
  StoreFace();
  const std::string file = file_;
  // The trailing slash names the same folder, yet the recorded text differs.
  ScopedEnv moved("XDG_CACHE_HOME", root_ + "/cache/");
  EXPECT_EQ(FaceCache(file).Lookup("Courier New", false, false), std::nullopt);
}

TEST_F(FaceCacheTest, ABrokenFileGivesNoAnswerAndIsRewritten) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string& text)> spoil;
  };
  const Case cases[] = {
      {"empty", [](const std::string&) { return std::string(); }},
      {"garbage", [](const std::string&) { return std::string("garbage\n"); }},
      {"cut in half",
       [](const std::string& text) { return text.substr(0, text.size() / 2); }},
      {"without its last line",
       [](const std::string& text) {
         // The search starts before the final newline and so finds the one that ends the line
         // before. "a\nb\nend\t2\n" has 10 characters; searching back from 8 finds the newline at
         // 3 and keeps "a\nb\n". What is left has whole lines but no end line.
         return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
       }},
      {"without its last newline",
       [](const std::string& text) { return text.substr(0, text.size() - 1); }},
      {"another header",
       [](const std::string& text) {
         return "vekpage face cache 0" + text.substr(text.find('\n'));
       }},
      {"another key",
       [](const std::string& text) {
         std::string spoilt = text;
         // Replaces "key", the tab and the first character of the program's version, so the line
         // count still fits the end line.
         spoilt.replace(spoilt.find("key\t"), 5, "key\t9");
         return spoilt;
       }},
      {"a bad answer",
       [](const std::string& text) {
         std::string spoilt = text;
         // The last such match is the index field that closes the face line, as the end line after
         // it carries a count above zero.
         spoilt.replace(spoilt.rfind("\t0\n"), 3, "\tx\n");
         return spoilt;
       }},
      {"a bad escape",
       [](const std::string& text) {
         std::string spoilt = text;
         // The family now starts with "%4C", which is none of the three known escapes.
         spoilt.insert(spoilt.find("Courier New"), "%4");
         return spoilt;
       }},
      {"a path changed",
       [](const std::string& text) {
         std::string spoilt = text;
         const size_t at = spoilt.find("path\tdir\t");
         // The prefix is 9 characters long, so the search finds the tab after the device number
         // and the digit goes in front of the inode: 123 would become 1123.
         spoilt.insert(spoilt.find('\t', at + 9) + 1, "1");
         return spoilt;
       }},
  };
  face_ = {root_ + "/face.ttf", 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreFace();
    ASSERT_EQ(LookUp(), face_);
    WriteFile(file_, c.spoil(ReadFile(file_)));
    EXPECT_EQ(LookUp(), std::nullopt);
    // A broken file is still a regular one of the user's, so the store may replace it.
    StoreFace();
    EXPECT_EQ(LookUp(), face_);
  }
}

// A file or folder that is not a plain one of the user's is neither read
// nor written.
TEST_F(FaceCacheTest, AFileNotTheUsersOwnIsIgnoredAndLeftAlone) {
  face_ = {root_ + "/face.ttf", 0};
  StoreFace();
  const std::string valid = ReadFile(file_);
  struct stat st;

  // The content stays valid behind the link, so it is the symlink itself that makes the cache
  // refuse.
  fs::rename(file_, root_ + "/elsewhere");
  fs::create_symlink(root_ + "/elsewhere", file_);
  EXPECT_EQ(LookUp(), std::nullopt);
  StoreFace();
  ASSERT_EQ(lstat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  fs::remove(file_);

  fs::rename(root_ + "/cache/vekpage", root_ + "/folder");
  fs::create_directory_symlink(root_ + "/folder", root_ + "/cache/vekpage");
  EXPECT_EQ(LookUp(), std::nullopt);
  // mkdir fails on the existing name and leaves the link there; the lstat check then stops the
  // write.
  StoreFace();
  ASSERT_EQ(lstat((root_ + "/cache/vekpage").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  fs::remove(root_ + "/cache/vekpage");
  fs::rename(root_ + "/folder", root_ + "/cache/vekpage");
  // The old text is accepted in a newly written file, since the cache file's own identity is not
  // among the things recorded.
  WriteFile(file_, valid);
  ASSERT_EQ(LookUp(), face_);

  // What comes before has already been checked for any user; the skip affects the ownership cases
  // alone.
  if (geteuid() != 0) GTEST_SKIP() << "handing a file to another user needs root";
  ASSERT_EQ(chown(file_.c_str(), 65534, 65534), 0);
  // Root can open the file whoever owns it, so the refusal comes from comparing the owner with the
  // effective user.
  EXPECT_EQ(LookUp(), std::nullopt);
  FaceCache cache(file_);
  cache.Store("Courier New", true, false, face_, config_);
  ASSERT_EQ(lstat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(ReadFile(file_), valid);
  // The file is given back first, so that in the last check the folder's owner is the one thing
  // wrong.
  ASSERT_EQ(chown(file_.c_str(), 0, 0), 0);
  ASSERT_EQ(chown((root_ + "/cache/vekpage").c_str(), 65534, 65534), 0);
  EXPECT_EQ(LookUp(), std::nullopt);
}

// A FIFO in the cache's place, with no writer, neither holds up the run nor
// passes for the cache, and is left as it is. The reading is done in a child
// with a deadline, so that a wait for a writer fails the test.
TEST_F(FaceCacheTest, AFifoInItsPlaceIsIgnoredWithoutWaitingForAWriter) {
  face_ = {root_ + "/face.ttf", 0};
  StoreFace();
  ASSERT_EQ(LookUp(), face_);
  fs::remove(file_);
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  const ChildEnd end = RunInChild(
      [this] {
        // The nonblocking open returns at once without a writer; fstat then shows that it is no
        // regular file, and nothing is read from it.
        if (LookUp() != std::nullopt) return 1;
        // Writing has to refuse as well: a rename over the FIFO would replace it.
        StoreFace();
        return 0;
      },
      std::nullopt, 20);
  EXPECT_EQ(end.code, 0) << end.Describe();
  struct stat st;
  ASSERT_EQ(lstat(file_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// With the cache, the listing fonts open the faces that fontconfig chose,
// without asking it again.
TEST_F(FaceCacheTest, ListingFontsTakeFontconfigsFacesFromIt) {
  for (const char* family : {"Courier New", "monospace", "No Such Family"}) {
    SCOPED_TRACE(family);
    // Drops the answers of the family before, so that each round starts with a lookup.
    fs::remove_all(root_ + "/cache");
    ListingFonts first(family);
    EXPECT_EQ(first.fontconfig_lookups(), 1);
    ASSERT_TRUE(fs::is_regular_file(file_));
    first.Face(true, false);
    EXPECT_EQ(first.fontconfig_lookups(), 2);

    ListingFonts second(family);
    // The regular and bold faces were stored by the first object, so neither opening them nor
    // asking for bold again needs fontconfig.
    EXPECT_EQ(second.fontconfig_lookups(), 0);
    EXPECT_EQ(second.Face(true, false).file(), first.Face(true, false).file());
    EXPECT_EQ(second.fontconfig_lookups(), 0);
    second.Face(false, true);
    second.Face(true, true);
    // The two italic styles were not in the file yet: one lookup each, and their answers are
    // stored for the third object.
    EXPECT_EQ(second.fontconfig_lookups(), 2);

    ListingFonts third(family);
    for (int style = 0; style < 4; ++style) {
      // Bit 0 is bold and bit 1 italic, so 3 stands for both.
      const bool bold = (style & 1) != 0, italic = (style & 2) != 0;
      EXPECT_EQ(third.Face(bold, italic).file(), second.Face(bold, italic).file());
      EXPECT_EQ(third.Face(bold, italic).index(), second.Face(bold, italic).index());
      EXPECT_EQ(third.Face(bold, italic).postscript_name(),
                second.Face(bold, italic).postscript_name());
    }
    EXPECT_EQ(third.fontconfig_lookups(), 0);
    // A fallback still comes from fontconfig, the same one.
    const ListingFonts::Choice cached = third.Find(U'\u65e5', false, false);
    const ListingFonts::Choice found = first.Find(U'\u65e5', false, false);
    EXPECT_TRUE(cached.fallback);
    EXPECT_EQ(cached.font->file(), found.font->file());
    EXPECT_EQ(cached.glyph, found.glyph);
  }
  EXPECT_EQ(ListingFonts("Courier New").Face(false, false).postscript_name(),
            "LiberationMono");
}

TEST_F(FaceCacheTest, AFaceFileGoneIsLookedUpAgain) {
  // A copy under a path of its own, so that the file name shows whether the face came from the
  // cache or from fontconfig.
  fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                root_ + "/mono.ttf");
  {
    FaceCache cache(file_);
    cache.Store("Courier New", false, false, {root_ + "/mono.ttf", 0}, config_);
  }
  {
    ListingFonts fonts("Courier New");
    EXPECT_EQ(fonts.fontconfig_lookups(), 0);
    EXPECT_EQ(fonts.Face(false, false).file(), root_ + "/mono.ttf");
  }
  // Not a font the cache could have been made with: FreeType cannot open it.
  WriteFile(root_ + "/mono.ttf", "not a font");
  {
    // Stored again after the overwriting, so the recorded identity fits the bad file. The cache
    // therefore gives the answer, and the failure comes when the face is opened.
    FaceCache cache(file_);
    cache.Store("Courier New", false, false, {root_ + "/mono.ttf", 0}, config_);
  }
  ListingFonts fonts("Courier New");
  EXPECT_EQ(fonts.fontconfig_lookups(), 1);
  EXPECT_EQ(fonts.Face(false, false).postscript_name(), "LiberationMono");
  // The lookup before replaced the unusable answer in the file, so the next run needs none.
  EXPECT_EQ(ListingFonts("Courier New").fontconfig_lookups(), 0);
}

}  // namespace
}  // namespace vekpage

/*
 * Runs the form conversion on real files and compares the text, the exact error messages, the file
 * modes and the descriptors left open. The folder rule is tested by itself with made-up
 * environment values; the other tests share a fixture that points the environment at a folder of
 * the test's own and makes the run's folder first, so that a test knows the scratch file's name
 * and can plant something there before it converts. The run's folder is state of the whole
 * process: it outlives a single conversion and changes when a test ends the run, moves the folder
 * or switches the private folder. Several tests therefore ask for the current name again instead
 * of using the one the fixture stored.
 */
#include "forms/form_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "forms/form_fixture.h"
#include "forms/form_scratch.h"
#include "forms/source_file.h"
#include "source/source_errors.h"
#include "source/source_line_stream.h"
#include "test_support/expect_throw.h"
#include "test_support/file_size_limit.h"
#include "test_support/files.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::ReadFile;
using ::vekpage::test_support::ScopedEnv;
using ::vekpage::test_support::ScopedFileSizeLimit;
using ::vekpage::test_support::WriteFile;

// Uses lstat, so a link counts as existing even when it leads nowhere.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The count includes ".", ".." and the descriptor opendir itself uses. They are the same in each
// call, so only the difference between two counts means anything.
int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

// The entries of `folder` but "." and "..".
int EntryCount(const std::string& folder) {
  // A folder that cannot be opened gives 0 as well, so the caller must know that it exists.
  int count = 0;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") ++count;
    }
    ::closedir(dir);
  }
  return count;
}

std::string SimpleForm() {
  FormBuilder body;
  // Each object needs an End for its properties and another for its children. The End after Width
  // closes Form1's properties; the three after Left close Button1's properties, Button1's children
  // and Form1's children.
  body.Object("TForm1", "Form1").Property("Caption").String("Hello").Property("Width");
  body.Int16(320).End();
  body.Object("TButton", "Button1").Property("Left").Int8(8).End().End().End();
  return FormResource(body);
}

// The text of SimpleForm: two spaces for each level, CR LF at each line end, 111 bytes in all. The
// width of a stored integer does not show, so the Int16 320 and the Int8 8 are printed alike.
constexpr char kSimpleText[] =
    "object Form1: TForm1\r\n"
    "  Caption = 'Hello'\r\n"
    "  Width = 320\r\n"
    "  object Button1: TButton\r\n"
    "    Left = 8\r\n"
    "  end\r\n"
    "end\r\n";

// ScratchFolderFor takes the environment's values and the user id as arguments, so the cases need
// neither a changed environment nor a real user 1234. The runtime folder must really exist,
// because the function looks it up; TMPDIR is used without a look, so "/no/such/folder" is a valid
// case.
TEST(ScratchFolderTest, Rule) {
  char folder[] = "/tmp/vekpage-scratch-name-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string runtime = folder;
  const std::string missing = runtime + "/missing";
  const std::string file = runtime + "/file";
  WriteFile(file, "x");
  using Name = std::optional<std::string>;
  // Becomes a null pointer in the call below, which stands for a variable that is not set; ""
  // stands for one that is set but empty. Both lead to the next choice.
  const auto unset = std::nullopt;
  struct Case {
    Name xdg;
    Name tmpdir;
    std::string folder;
  };
  // Trailing slashes are stripped down to a single character before one separator is added:
  // "dir//" gives "dir/vekpage", while "/" keeps its only slash and gives "/vekpage".
  const std::vector<Case> cases = {
      {runtime, "/var/tmp/me", runtime + "/vekpage"},
      {runtime + "/", unset, runtime + "/vekpage"},
      {runtime + "//", unset, runtime + "/vekpage"},
      {"/", unset, "/vekpage"},
      // A runtime folder that is missing, empty or no folder: the temporary
      // folder.
      {missing, "/var/tmp/me", "/var/tmp/me/vekpage-1234"},
      {file, "/var/tmp/me", "/var/tmp/me/vekpage-1234"},
      {"", "/var/tmp/me", "/var/tmp/me/vekpage-1234"},
      {unset, "/var/tmp/me", "/var/tmp/me/vekpage-1234"},
      {unset, "/var/tmp/me/", "/var/tmp/me/vekpage-1234"},
      {unset, "/var/tmp/me//", "/var/tmp/me/vekpage-1234"},
      {unset, "/", "/vekpage-1234"},
      {unset, "//", "/vekpage-1234"},
      {unset, "relative", "relative/vekpage-1234"},
      {unset, "/no/such/folder", "/no/such/folder/vekpage-1234"},
      {unset, "", "/tmp/vekpage-1234"},
      {unset, unset, "/tmp/vekpage-1234"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScratchFolderFor(c.xdg ? c.xdg->c_str() : nullptr,
                               c.tmpdir ? c.tmpdir->c_str() : nullptr, 1234),
              c.folder)
        << c.xdg.value_or("(unset)") << " " << c.tmpdir.value_or("(unset)");
  }
  ::unlink(file.c_str());
  ::rmdir(folder);
}

// Every test gets a folder of its own, with TMPDIR pointing to "tmp" in it
// and no runtime folder, so that the scratch file is
// tmp/vekpage-UID/run-PID-XXXXXX/X.TXT; the private folder and the run's
// folder are made beforehand.
class FormFileTest : public ::testing::Test {
 protected:
  // The environment must be set before CheckScratchFolder, which works out the private folder from
  // it, and the run folder's name can be read only after that call, since mkdtemp chooses its last
  // letters.
  void SetUp() override {
    char folder[] = "/tmp/vekpage-form-file-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
    tmp_ = dir_ + "/tmp";
    ASSERT_EQ(::mkdir(tmp_.c_str(), 0700), 0);
    tmpdir_.emplace("TMPDIR", tmp_);
    // A runtime folder of the user who runs the tests would win over TMPDIR, and the tests would
    // then work in the user's real private folder.
    no_runtime_dir_.emplace("XDG_RUNTIME_DIR", nullptr);
    scratch_folder_ = tmp_ + "/vekpage-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(scratch_folder_.c_str(), 0700), 0);
    // Makes the run's folder but no scratch file, so a test can put a file, link or folder at
    // scratch_ first. Later conversions stay in this folder as long as its device and inode are
    // unchanged.
    CheckScratchFolder();
    run_folder_ = RunScratchFolderName();
    ASSERT_FALSE(run_folder_.empty());
    scratch_ = run_folder_ + "/X.TXT";
  }
  void TearDown() override {
    // Works from the path the process has stored, not from the environment, and forgets it, so the
    // next test gets a new run folder.
    EndRunScratch();
    tmpdir_.reset();
    no_runtime_dir_.reset();
    // Also takes away what a test planted or left behind, such as a run folder that was moved or
    // was not empty.
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Writes beside tmp_, not in it, so form files never mix with the scratch folders. The same name
  // again replaces the earlier form.
  std::string Form(const std::string& name, const std::string& data) {
    const std::string path = dir_ + "/" + name;
    WriteFile(path, data);
    return path;
  }

  // Runs the conversion that must fail with an Error of exactly `message`,
  // and checks that no descriptor stays open.
  template <typename Error>
  void ExpectFails(const std::string& form, const std::string& message) {
    // Covers the descriptors of the form file, the private folder, the run's folder and the
    // scratch file, whichever were open when the error came. A source or sink whose constructor
    // throws gets no destructor call, so its descriptor is closed by its UniqueFd member.
    const int before = OpenDescriptorCount();
    EXPECT_THROW_MSG(ConvertFormFile(form), Error, message) << form;
    EXPECT_EQ(OpenDescriptorCount(), before) << form;
  }

  std::string dir_;
  std::string tmp_;
  std::string scratch_folder_;
  // The run folder as SetUp found it. Once a test ends the run or changes the private folder, this
  // and scratch_ name the old place, which is how the tests check that it is gone.
  std::string run_folder_;
  std::string scratch_;
  // Optional, because the value to set is known only in SetUp and the old one is to come back in
  // TearDown.
  std::optional<ScopedEnv> tmpdir_;
  std::optional<ScopedEnv> no_runtime_dir_;
};

TEST_F(FormFileTest, ConvertsIntoAPrivateScratchFile) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  const int before = OpenDescriptorCount();
  EXPECT_EQ(ConvertFormFile(form), scratch_);
  EXPECT_EQ(OpenDescriptorCount(), before);
  EXPECT_EQ(ReadFile(scratch_), kSimpleText);
  struct stat st;
  ASSERT_EQ(::stat(scratch_.c_str(), &st), 0);
  // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0600.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // No lock is left behind.
  const int fd = ::open(scratch_.c_str(), O_RDONLY);
  // flock locks belong to the open file, not to the process, so a descriptor left open by the
  // conversion would make this fail even here.
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

TEST_F(FormFileTest, EveryCallConvertsAnewAndEmptiesTheOldText) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  // Far longer than the 111 bytes of the new text: without the truncation a tail of z would remain
  // after it.
  WriteFile(scratch_, std::string(10000, 'z'));
  EXPECT_EQ(ConvertFormFile(form), scratch_);
  EXPECT_EQ(ReadFile(scratch_), kSimpleText);
  // The form file is unchanged here, so only a conversion that really runs again can bring the
  // text back.
  WriteFile(scratch_, "changed");
  EXPECT_EQ(ConvertFormFile(form), scratch_);
  EXPECT_EQ(ReadFile(scratch_), kSimpleText);
  // A changed form gives its new text.
  FormBuilder body;
  // An object with an empty name is printed without name and colon.
  body.Object("TForm2", "").End().End();
  Form("Unit1.DFM", FormResource(body));
  EXPECT_EQ(ConvertFormFile(form), scratch_);
  EXPECT_EQ(ReadFile(scratch_), "object TForm2\r\nend\r\n");
}

TEST_F(FormFileTest, ConversionFailuresAndTheScratchFileAfterThem) {
  const std::string good = SimpleForm();
  const std::string good_text = kSimpleText;
  FormBuilder bad_item;
  bad_item.Object("TForm1", "Form1").Property("Items").Collection().Item(0).End();
  // A string stands where the next item's list should begin. The word "item" is written before the
  // value's kind is looked at, so it is the last line of the expected text. The form needs no
  // closing Ends, as reading stops here.
  bad_item.String("x");
  struct Case {
    const char* name;
    std::string data;
    // Tells the two error types apart where the message does not: "Invalid stream format" is
    // EInvalidImage for a bad resource header but EReadError for a bad signature after a good
    // header.
    bool invalid_image;
    std::string message;
    std::string scratch;
  };
  // Dropping 8 bytes removes the three Ends, the kind and value of Left and the last three letters
  // of its name. The line's indent is written before the name is read, so the text ends in four
  // spaces.
  const std::vector<Case> cases = {
      {"a form stored as text", "object Form1: TForm1\r\nend\r\n", true,
       "Invalid stream format", ""},
      {"an empty file", "", true, "Invalid stream format", ""},
      {"no signature", good.substr(0, FormResourceHeader("TFORM1", 0).size()) + "TPF9",
       false, "Invalid stream format", ""},
      {"cut short", good.substr(0, good.size() - 8), false, "Stream read error",
       "object Form1: TForm1\r\n  Caption = 'Hello'\r\n  Width = 320\r\n"
       "  object Button1: TButton\r\n    "},
      {"an item that is no list", FormResource(bad_item), false, "Invalid property value",
       "object Form1: TForm1\r\n  Items = <\r\n    item [0]\r\n    end\r\n"
       "    item\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scratch file is emptied when the sink is made, before the form is read, so this text
    // must go even when the conversion fails at the first byte.
    WriteFile(scratch_, "old text that must go");
    const std::string form = Form("Unit1.DFM", c.data);
    if (c.invalid_image) {
      ExpectFails<EInvalidImage>(form, c.message);
    } else {
      ExpectFails<EReadError>(form, c.message);
    }
    // What was still in the sink's buffer at the failure is flushed before the error goes on;
    // without that these short texts would be lost.
    EXPECT_EQ(ReadFile(scratch_), c.scratch) << c.name;
  }
}

TEST_F(FormFileTest, FormFileThatCannotBeOpenedLeavesTheScratchFileAlone) {
  // The form file is opened before the private folder is even looked at, so a missing form leaves
  // no trace there.
  const std::string missing = dir_ + "/Missing.DFM";
  ExpectFails<EFOpenError>(missing, "Cannot open file " + missing);
  EXPECT_FALSE(Exists(scratch_));

  WriteFile(scratch_, "kept");
  ExpectFails<EFOpenError>(missing, "Cannot open file " + missing);
  const std::string folder = dir_ + "/Folder.DFM";
  // A folder can be opened for reading, so it is the check of the file's type that refuses it.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ExpectFails<EFOpenError>(folder, "Cannot open file " + folder);
  EXPECT_EQ(ReadFile(scratch_), "kept");

  // A form file that is being written under an exclusive lock, as the
  // scratch file is by a converting vekpage.
  const std::string busy = Form("Busy.DFM", SimpleForm());
  const int fd = ::open(busy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The conversion asks for a shared lock without waiting, so the exclusive one held here makes it
  // fail at once instead of hanging the test.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ExpectFails<EFOpenError>(busy, "Cannot open file " + busy);
  EXPECT_EQ(ReadFile(scratch_), "kept");
  ::close(fd);
  EXPECT_EQ(ConvertFormFile(busy), scratch_);
}

TEST_F(FormFileTest, ScratchFileThatCannotBeCreated) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  const std::string message = "Cannot create file " + scratch_;

  // A link planted at the scratch name is not followed.
  const std::string target = dir_ + "/victim";
  WriteFile(target, "precious");
  // The exclusive create meets an existing name and gives EEXIST; the second open, without
  // O_CREAT, then fails with ELOOP because of O_NOFOLLOW, which becomes "it is a link".
  ASSERT_EQ(::symlink(target.c_str(), scratch_.c_str()), 0);
  ExpectFails<EFCreateError>(form, message + ": it is a link");
  EXPECT_EQ(ReadFile(target), "precious");
  ::unlink(scratch_.c_str());
  // Nor a dangling one.
  ASSERT_EQ(::symlink((dir_ + "/nothing").c_str(), scratch_.c_str()), 0);
  ExpectFails<EFCreateError>(form, message + ": it is a link");
  // O_CREAT with O_EXCL does not follow a link, so the file it names is not made.
  EXPECT_FALSE(Exists(dir_ + "/nothing"));
  ::unlink(scratch_.c_str());

  // A folder, and a FIFO (which must not make the conversion wait).
  ASSERT_EQ(::mkdir(scratch_.c_str(), 0700), 0);
  // Opening a folder for writing fails with EISDIR, so this reason is the system's own text,
  // unlike the reasons worded by the sink.
  ExpectFails<EFCreateError>(form, message + ": Is a directory");
  ::rmdir(scratch_.c_str());
  ASSERT_EQ(::mkfifo(scratch_.c_str(), 0600), 0);
  ExpectFails<EFCreateError>(form, message + ": not a regular file");
  ::unlink(scratch_.c_str());

  // A file of another user.
  WriteFile(scratch_, "theirs");
  // Only root can give a file away, so other users skip this part. Root could also open and write
  // the foreign file, which leaves the owner check alone to refuse it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(scratch_.c_str(), 4321, 4321), 0);
    ExpectFails<EFCreateError>(form, message + ": owned by another user");
    EXPECT_EQ(ReadFile(scratch_), "theirs");
  }
  ::unlink(scratch_.c_str());

  // A second name of another file (a hard link) would carry the text there.
  WriteFile(target, "precious");
  // The file now has a link count of 2. That is checked before the file is emptied, so the text
  // under the other name survives.
  ASSERT_EQ(::link(target.c_str(), scratch_.c_str()), 0);
  ExpectFails<EFCreateError>(form, message + ": it has a second name (a hard link)");
  EXPECT_EQ(ReadFile(target), "precious");
  ::unlink(scratch_.c_str());

  // A temporary folder that does not exist.
  const std::string missing = dir_ + "/no-such-folder";
  // With another TMPDIR the run folder made in SetUp no longer counts, so the message shows the
  // name with the letters still open. The private folder is made with a single mkdir, which cannot
  // make the missing parent.
  const ScopedEnv missing_tmp("TMPDIR", missing);
  ExpectFails<EFCreateError>(form, "Cannot create file " + missing + "/vekpage-" +
                                       std::to_string(::geteuid()) + "/run-" +
                                       std::to_string(::getpid()) +
                                       "-XXXXXX/X.TXT: No such file or directory");
  EXPECT_FALSE(Exists(missing));
}

TEST_F(FormFileTest, ScratchFolderIsMadeForTheUserAlone) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  // The run's folder must go first: the rmdir of the private folder below works only when it is
  // empty.
  EndRunScratch();
  EXPECT_FALSE(Exists(run_folder_));
  ASSERT_EQ(::rmdir(scratch_folder_.c_str()), 0);
  // With no mask, the modes seen below are those the code itself asks for; a usual mask could hide
  // a mode that is too wide.
  const mode_t old_mask = ::umask(0);
  const std::string name = ConvertFormFile(form);
  ::umask(old_mask);
  const std::string run = RunScratchFolderName();
  EXPECT_EQ(name, run + "/X.TXT");
  const std::string prefix = scratch_folder_ + "/run-" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(run.substr(0, prefix.size()), prefix);
  EXPECT_EQ(run.size(), prefix.size() + 6);
  for (const std::string& folder : {scratch_folder_, run}) {
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    EXPECT_EQ(st.st_uid, ::geteuid()) << folder;
  }
  EXPECT_EQ(ReadFile(name), kSimpleText);
}

TEST_F(FormFileTest, TheRunsFolderGoesWhenTheRunEnds) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  EXPECT_EQ(ConvertFormFile(form), scratch_);
  // The second conversion reopens the file the first one made, since the exclusive create finds it
  // there.
  EXPECT_EQ(ConvertFormFile(form), scratch_);  // one folder for the whole run
  EndRunScratch();
  EXPECT_FALSE(Exists(scratch_));
  EXPECT_FALSE(Exists(run_folder_));
  EXPECT_EQ(RunScratchFolderName(), "");
  // The name it will have, mkdtemp's letters still to come.
  EXPECT_EQ(ScratchFileName(),
            scratch_folder_ + "/run-" + std::to_string(::getpid()) + "-XXXXXX/X.TXT");
  // The next run makes a folder of its own again.
  const std::string next = ConvertFormFile(form);
  EXPECT_NE(next, scratch_);
  EXPECT_EQ(next, RunScratchFolderName() + "/X.TXT");
  EXPECT_EQ(ReadFile(next), kSimpleText);
  // A file put beside the scratch file is not the run's: the folder stays.
  WriteFile(RunScratchFolderName() + "/other", "x");
  // Must be read before the run ends, as the name is empty afterwards. Only X.TXT is unlinked, so
  // the rmdir fails on the folder that still holds "other".
  const std::string kept = RunScratchFolderName();
  EndRunScratch();
  EXPECT_FALSE(Exists(next));
  EXPECT_TRUE(Exists(kept + "/other"));
}

TEST_F(FormFileTest, TheRunsFolderIsForTheUserAlone) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  const std::string message = "Cannot create file " + scratch_ + ": " + run_folder_;
  // Any bit for group or others is refused: 0750 leaves 050 under the mask 077, and 0707 leaves
  // 07.
  ASSERT_EQ(::chmod(run_folder_.c_str(), 0750), 0);
  ExpectFails<EFCreateError>(form, message + " is open to others");
  ASSERT_EQ(::chmod(run_folder_.c_str(), 0707), 0);
  ExpectFails<EFCreateError>(form, message + " is open to others");
  ASSERT_EQ(::chmod(run_folder_.c_str(), 0700), 0);
  if (::geteuid() == 0) {
    // The folder keeps its device and inode, so it still counts as the run's own and is refused
    // for its owner instead of being replaced by a new one.
    ASSERT_EQ(::chown(run_folder_.c_str(), 4321, 4321), 0);
    ExpectFails<EFCreateError>(form, message + " is owned by another user");
    ASSERT_EQ(::chown(run_folder_.c_str(), 0, 0), 0);
  }
  EXPECT_FALSE(Exists(scratch_));
  EXPECT_EQ(ConvertFormFile(form), scratch_);
  // A folder put in the run's place is not used: the run makes another.
  const std::string moved = dir_ + "/moved";
  // The folder is moved, not removed, so its inode stays taken and the new folder at the old name
  // must get another. That difference makes the run forget the old place and call mkdtemp again.
  ASSERT_EQ(::rename(run_folder_.c_str(), moved.c_str()), 0);
  ASSERT_EQ(::mkdir(run_folder_.c_str(), 0700), 0);
  const std::string next = ConvertFormFile(form);
  EXPECT_NE(next, scratch_);
  EXPECT_FALSE(Exists(scratch_));
  EndRunScratch();
  EXPECT_TRUE(Exists(run_folder_));  // not the run's to remove
}

// A child made by fork converts in a folder of its own, which goes when it
// exits or is ended by a signal; the parent's stays.
TEST_F(FormFileTest, AForkedChildHasAFolderOfItsOwn) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  EXPECT_EQ(ConvertFormFile(form), scratch_);
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "exit");
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      // Stays empty when the child wrongly takes over the parent's folder or its conversion
      // throws; the prefix check in the parent then fails.
      std::string name;
      try {
        // The child has a copy of the parent's record, but the process id stored in it is not the
        // child's, so no folder is reported.
        if (RunScratchFolderName().empty()) {
          std::unique_ptr<ByteSource> text = OpenConvertedFormFile(form);
          name = RunScratchFolderName();
        }
      } catch (...) {
      }
      if (::write(pipe_fds[1], name.data(), name.size()) < 0) ::_exit(3);
      ::close(pipe_fds[1]);
      if (by_signal) ::raise(SIGTERM);
      // std::exit runs the destructors of statics, and that of the run folder's holder removes the
      // folder; _exit would leave it behind.
      std::exit(0);
    }
    ::close(pipe_fds[1]);
    std::string child_folder;
    char buffer[256];
    // Ends when the child's side of the pipe is closed. The parent has to close its own write end
    // first, or read would wait forever.
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      child_folder.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    // The folder may be looked for only after the child has ended, since it is removed on the way
    // out.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (by_signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string prefix = scratch_folder_ + "/run-" + std::to_string(pid) + "-";
    EXPECT_EQ(child_folder.substr(0, prefix.size()), prefix);
    EXPECT_FALSE(Exists(child_folder));
    // Dropping the copied record in the child deletes nothing, because the files belong to another
    // process id.
    EXPECT_EQ(ReadFile(scratch_), kSimpleText);
  }
}

TEST_F(FormFileTest, ScratchFolderInTheRuntimeFolder) {
  const std::string runtime = dir_ + "/run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  // Set while TMPDIR is still set, so this also shows that the runtime folder goes first. It is
  // undone at the end of the test body, before TearDown.
  const ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime);
  const std::string form = Form("Unit1.DFM", SimpleForm());
  const std::string name = ConvertFormFile(form);
  const std::string prefix = runtime + "/vekpage/run-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(name.substr(0, prefix.size()), prefix);
  EXPECT_EQ(name, RunScratchFolderName() + "/X.TXT");
  EXPECT_EQ(ReadFile(name), kSimpleText);
  // The private folder has changed, so the conversion first removes the run folder made in SetUp.
  EXPECT_FALSE(Exists(scratch_));
}

TEST_F(FormFileTest, ScratchFolderThatIsNotTheUsersOwn) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  EndRunScratch();
  // Taken once the run has ended, so it holds the letters XXXXXX. It fits each case, as the
  // private folder is refused before a run folder could be made.
  const std::string message = "Cannot create file " + ScratchFileName();
  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(::rmdir(scratch_folder_.c_str()), 0);
  struct Case {
    const char* name;
    // Called inside the loop, because the cases all plant something at the same name and can only
    // exist one at a time.
    std::function<void()> plant;
    bool needs_root;
    std::string reason;  // after the folder's name
  };
  const std::vector<Case> cases = {
      {"a link to a folder",
       [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), scratch_folder_.c_str()), 0); },
       false, " is a link"},
      {"a file", [&] { WriteFile(scratch_folder_, "x"); }, false, " is not a folder"},
      {"writable by the group",
       [&] {
         ASSERT_EQ(::mkdir(scratch_folder_.c_str(), 0700), 0);
         // A separate chmod, since the process's mask could take the group's write bit from the
         // mode given to mkdir.
         ASSERT_EQ(::chmod(scratch_folder_.c_str(), 0770), 0);
       },
       false, " is writable by others"},
      {"writable by everyone",
       [&] {
         ASSERT_EQ(::mkdir(scratch_folder_.c_str(), 0700), 0);
         // The mode usual for /tmp: the sticky bit does not make up for the write bits of group
         // and others.
         ASSERT_EQ(::chmod(scratch_folder_.c_str(), 01777), 0);
       },
       false, " is writable by others"},
      {"another user's",
       [&] {
         ASSERT_EQ(::mkdir(scratch_folder_.c_str(), 0700), 0);
         ASSERT_EQ(::chown(scratch_folder_.c_str(), 4321, 4321), 0);
       },
       true, " is owned by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    c.plant();
    ExpectFails<EFCreateError>(form, message + ": " + scratch_folder_ + c.reason);
    EXPECT_FALSE(Exists(elsewhere + "/X.TXT"));
    EXPECT_EQ(EntryCount(elsewhere), 0) << "no run folder where the link leads";
    // Removes a planted link itself, not the folder it leads to, so the next case starts with
    // nothing at that name.
    std::system(("rm -rf '" + scratch_folder_ + "'").c_str());
  }
}

TEST_F(FormFileTest, ScratchFileInUseByAnotherReaderOrWriter) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  WriteFile(scratch_, "being printed");
  // The conversion wants an exclusive lock, which a mere reader's shared lock stops as well.
  for (int lock : {LOCK_SH, LOCK_EX}) {
    // Another open file description, as another vekpage would have.
    const int fd = ::open(scratch_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, lock | LOCK_NB), 0);
    ExpectFails<EFCreateError>(
        form, "Cannot create file " + scratch_ + ": it is in use by another vekpage run");
    // The lock is asked for before the file is emptied, so a refused conversion leaves the text
    // whole.
    EXPECT_EQ(ReadFile(scratch_), "being printed");
    ::close(fd);
  }
  EXPECT_EQ(ConvertFormFile(form), scratch_);
  EXPECT_EQ(ReadFile(scratch_), kSimpleText);
}

TEST_F(FormFileTest, TextBeingReadCannotBeReplacedByAnotherRun) {
  const std::string form = Form("Unit1.DFM", SimpleForm());
  // The source takes over the sink's descriptor, and with it the lock, which therefore lasts
  // beyond the conversion.
  std::unique_ptr<ByteSource> text = OpenConvertedFormFile(form);
  // Another run converting meanwhile is told why it cannot.
  ExpectFails<EFCreateError>(
      form, "Cannot create file " + scratch_ + ": it is in use by another vekpage run");
  std::string read;
  // Much smaller than the text, so it is put together from many reads, until one returns 0.
  char buffer[7];
  while (const std::size_t got = text->Read(buffer, sizeof buffer))
    read.append(buffer, got);
  EXPECT_EQ(read, kSimpleText);
  // Closing gives up the lock even though the source object still exists, so the next conversion
  // succeeds.
  text->Close();
  EXPECT_EQ(ConvertFormFile(form), scratch_);
}

TEST_F(FormFileTest, FormFileThatIsTheScratchFile) {
  // A form name that leads to the scratch file itself is not emptied while
  // it is read.
  WriteFile(scratch_, SimpleForm());
  const std::string form = dir_ + "/Loop.DFM";
  ASSERT_EQ(::symlink(scratch_.c_str(), form.c_str()), 0);
  // The form's own shared lock would also stop the exclusive one, but device and inode are
  // compared before that, so the message names the real reason and not another run.
  ExpectFails<EFCreateError>(form,
                             "Cannot create file " + scratch_ + ": it is the form file");
  EXPECT_EQ(ReadFile(scratch_), SimpleForm());
}

TEST_F(FormFileTest, ScratchFileThatCannotBeWritten) {
  // Enough text to fill several write buffers, and a file size limit far
  // below it: writes fail as on a full disk.
  FormBuilder body;
  body.Object("TForm1", "Form1");
  // 3000 lines of 100 letters make over 300,000 bytes, more than four times the sink's 64 KiB
  // buffer, so writing starts long before the form ends.
  for (int i = 0; i < 3000; ++i)
    body.Property("Line" + std::to_string(i)).LString(std::string(100, 'w'));
  body.End().End();
  const std::string form = Form("Big.DFM", FormResource(body));

  {
    // Set after the form file is written and lifted at the end of the block, so that it hits the
    // scratch file alone.
    const ScopedFileSizeLimit limit(4096);
    ExpectFails<EWriteError>(form, "Stream write error");
  }
  EXPECT_LE(ReadFile(scratch_).size(), 4096u);
}

// Reads through OpenSourceFile, which decides from the name whether to convert, and returns the
// lines without their CR LF.
std::vector<std::string> ReadLines(const std::string& file_name) {
  SourceLineStream stream;
  OpenSourceFile(stream, file_name);
  std::vector<std::string> lines;
  while (!stream.AtEnd()) lines.push_back(stream.ReadLine());
  stream.Close();
  return lines;
}

TEST_F(FormFileTest, OnlyTheCapitalExtensionIsConvertedWhenOpened) {
  const std::string data = SimpleForm();
  const std::vector<std::string> text_lines = {"object Form1: TForm1",
                                               "  Caption = 'Hello'",
                                               "  Width = 320",
                                               "  object Button1: TButton",
                                               "    Left = 8",
                                               "  end",
                                               "end"};
  EXPECT_EQ(ReadLines(Form("unit1.DFM", data)), text_lines);
  EXPECT_EQ(ReadFile(scratch_), kSimpleText);

  // Read as they are stored, and the scratch file stays as it is.
  WriteFile(scratch_, "untouched");
  const std::string raw = "line one\r\nline two\r\n";
  // One lower-case letter in the extension is enough to have the file read as it is.
  for (const char* name : {"unit1.dfm", "Unit1.Dfm", "unit1.DFm"}) {
    EXPECT_EQ(ReadLines(Form(name, raw)),
              (std::vector<std::string>{"line one", "line two"}))
        << name;
    EXPECT_EQ(ReadFile(scratch_), "untouched") << name;
  }
  // A binary form under a lower-case name is read raw too: no conversion.
  const std::vector<std::string> raw_lines = ReadLines(Form("binary.dfm", data));
  // Stops the test here when there is no line, since the next check looks at the first one.
  ASSERT_FALSE(raw_lines.empty());
  EXPECT_EQ(raw_lines[0][0], '\xff');
  EXPECT_EQ(ReadFile(scratch_), "untouched");

  // A failed conversion leaves the stream closed.
  SourceLineStream stream;
  // The capital extension asks for a conversion, and "text" is no resource header, so the error
  // comes before the stream has anything to read.
  EXPECT_THROW(OpenSourceFile(stream, Form("bad.DFM", "text")), EInvalidImage);
  EXPECT_FALSE(stream.IsOpen());
}

}  // namespace
}  // namespace vekpage

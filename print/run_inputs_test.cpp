/*
 * Tests the checks that a print run makes on its inputs and its output before the document begins.
 * Many of them run PrintListings against a RecordingDevice, whose log and drawing tell whether a
 * document was begun and what was printed; others call CheckRunInputs and CheckOutputIsNoInput
 * directly. An input that can be read once, such as a pipe, is held to the drawing of a regular
 * file with the same data. Some tests put another file in place of the process's standard input or
 * output, and must put the saved descriptor back before they end, or later tests would inherit it.
 */
#include "print/run_inputs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/recording_device.h"
#include "forms/form_file.h"
#include "forms/form_fixture.h"
#include "print/date_stamp.h"
#include "print/print_run.h"
#include "print/test_support.h"
#include "source/source_errors.h"
#include "test_support/expect_throw.h"
#include "test_support/pipe_feeder.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

using test_support::FedFifo;
using test_support::FedPipe;
using test_support::LocalTime;
using test_support::Lower;
using test_support::NumberedLines;
using test_support::ReadFile;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::WriteDatedFile;

// Agrees whenever the run asks about the second side, so that no run here ends for want of an
// answer.
class AlwaysOk : public PrintObserver {
 public:
  bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
};

// The date settings belong to the process, not to the fixture, so they are set to their defaults
// both before and after each test. A stamp made with settings left over from another test would
// not match the expected one.
class RunInputsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDateSettings(DateSettings{}); }
  void TearDown() override { SetDateSettings(DateSettings{}); }

  // The run over `files` that must fail before its document, with an Error
  // of exactly `message`.
  template <typename Error>
  void ExpectFailsBeforeTheDocument(FileList files, const std::string& message) {
    // The list is taken by value because PrintListings may change the list it is given; callers
    // can then pass a literal one.
    EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), Error, message);
    // rfind with position 0 matches just at the start of the call, so this looks for calls that
    // begin with "begindoc". A test that has already printed with device_ must clear its log
    // first, or the earlier document is found here.
    for (const std::string& call : device_.Calls()) {
      EXPECT_NE(call.rfind("begindoc", 0), 0u) << "the document was begun";
    }
    EXPECT_EQ(device_.Drawing(), "");
    EXPECT_FALSE(device_.Printing());
  }

  TempDir dir_;
  RecordingDevice device_;
  AlwaysOk observer_;
};

// Makes a socket file at `path` and gives its descriptor to the caller, who closes it. Nothing
// listens on it: the tests need a name that exists but that open refuses.
std::string BindSocket(const std::string& path, int& fd) {
  fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return path;
}

TEST_F(RunInputsTest, EveryFileIsCheckedBeforeTheDocumentBegins) {
  // A good file stands before and after each bad name below, so a run that printed as it checked
  // would have begun with this one.
  const std::string good = WriteDatedFile(dir_ / "good.c", NumberedLines(300));
  const std::string text = WriteDatedFile(dir_ / "text", "x\n");
  ASSERT_EQ(::mkdir((dir_ / "folder").c_str(), 0700), 0);
  int socket_fd = -1;
  const std::string socket_path = BindSocket(dir_ / "sock", socket_fd);
  struct Case {
    std::string name;
    std::string reason;
  };
  // The reasons come from different steps of the check: a name that does not exist fails at stat,
  // the socket at open with ENXIO, and the two devices after they are opened, as character devices
  // that are no terminal.
  const std::vector<Case> cases = {
      {dir_ / "missing.c", "No such file or directory"},
      {dir_ / "gone/missing.c", "No such file or directory"},
      {text + "/x.c", "Not a directory"},
      {"/dev/zero", "is a device, not a file"},
      {"/dev/null", "is a device, not a file"},
      {socket_path, "No such device or address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round must see the calls of its own run alone.
    device_.ClearLog();
    ExpectFailsBeforeTheDocument<EInputFile>({good, c.name, good},
                                             c.name + ": " + c.reason);
  }
  ::close(socket_fd);
  // A folder stands for the files under it: an empty one prints nothing of
  // its own, and the run goes on.
  device_.ClearLog();
  // A variable, not a literal, since the list is looked at after the run: the empty folder must be
  // gone from it and the good file left.
  FileList with_folder{good, dir_ / "folder"};
  EXPECT_EQ(PrintListings(with_folder, 2, device_, observer_), RunOutcome::kEnded);
  EXPECT_EQ(with_folder, FileList{good});
  // The run above did begin a document, and its calls would fail the next check.
  device_.ClearLog();
  // The first name that fails is the one reported.
  ExpectFailsBeforeTheDocument<EInputFile>({good, dir_ / "one", dir_ / "two"},
                                           dir_ / "one" + ": No such file or directory");
  // So is a file that cannot be dated, with the stamp's own message.
  const std::string old =
      WriteDatedFile(dir_ / "old.c", "x\n", LocalTime(1979, 12, 31, 12, 0, 0));
  // The error raised is EUndatableInput, caught here by its base class. Noon on the last day of
  // 1979 is twelve hours before the first year that can be stamped.
  ExpectFailsBeforeTheDocument<EConvertError>({good, old}, kInvalidDateEncode);
}

TEST_F(RunInputsTest, BlockDeviceIsRefused) {
  std::string device;
  // Takes the first of these names that exists as a block device. A named one is refused from its
  // stat, before any open, so the user needs no right to read it.
  for (const char* name :
       {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1", "/dev/ram0"}) {
    struct stat st;
    if (::stat(name, &st) == 0 && S_ISBLK(st.st_mode)) {
      device = name;
      break;
    }
  }
  if (device.empty()) GTEST_SKIP() << "no block device to name";
  ExpectFailsBeforeTheDocument<EInputFile>({device}, device + ": " + kIsADevice);
}

// The reason for a file that the user may not read. As root every file can
// be read, so the check runs in a child that has become nobody.
TEST_F(RunInputsTest, UnreadableFilesAreCheckedBeforeTheDocumentBegins) {
  // The child may run as another user, who must be able to enter this folder and read good.c;
  // otherwise the good file would be refused first and the test would report the wrong name.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string good = WriteDatedFile(dir_ / "good.c", "x\n");
  ASSERT_EQ(::chmod(good.c_str(), 0644), 0);
  const std::string secret = WriteDatedFile(dir_ / "secret.c", "x\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
  // The second way to be denied: the file's own mode would do, but the folder it lies in cannot be
  // entered, so stat fails already.
  const std::string closed = dir_ / "closed";
  ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
  const std::string inside = WriteDatedFile(closed + "/inside.c", "x\n");
  // Run by root, the folder belongs to root and mode 0700 already shuts the child out. Any other
  // user owns the folder and is shut out just by mode 0.
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  }

  for (const std::string& name : {secret, inside}) {
    SCOPED_TRACE(name);
    // Carries the child's result back, since an expectation that failed in the child would not
    // count in the parent.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(report[0]);
      // The group goes first: once the user is changed, the process may no longer change its
      // group. Exit codes 3 and 4 tell a failure here from one of the write below.
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
      // Stays as it is when nothing is raised, so a run that wrongly succeeds shows up as
      // "printed" in the parent's comparison.
      std::string message = "printed";
      RecordingDevice device;
      AlwaysOk observer;
      FileList files{good, name};
      try {
        PrintListings(files, 2, device, observer);
      } catch (const EInputFile& e) {
        message = e.what();
      } catch (const std::exception& e) {
        message = std::string("other: ") + e.what();
      }
      // Anything drawn before the refusal changes the message and so fails the comparison too.
      if (!device.Drawing().empty()) message += " (drawn)";
      if (::write(report[1], message.data(), message.size()) < 0) _exit(4);
      // Leaves without running destructors or exit handlers: the child holds a copy of the
      // fixture, and its cleanup is the parent's to do.
      _exit(0);
    }
    ::close(report[1]);
    std::string message;
    char buffer[512];
    // Ends when the child exits, since the parent has closed its own writing end. Reading comes
    // before waitpid, so the child cannot hang on a full pipe while the parent waits for it.
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
      message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(message, name + ": Permission denied");
  }
  ::chmod(closed.c_str(), 0700);
}

// What a regular file with `data` prints, its name and stamp then replaced
// by `name` and `stamp`: the pages that an input of another kind must give.
std::string DrawingAsFile(const TempDir& dir, const std::string& data,
                          const std::string& name, const std::string& stamp) {
  const std::string file = WriteDatedFile(dir / "reference.c", data);
  RecordingDevice device;
  AlwaysOk observer;
  FileList files{file};
  PrintListings(files, 2, device, observer);
  std::string drawing = device.Drawing();
  // The header's text as the device records it: name, " @ " and the stamp in small letters, which
  // is why the new stamp goes through Lower.
  const std::string from = file + " @ " + test_support::kDefaultStamp;
  const std::string to = name + " @ " + Lower(stamp);
  // The header comes again on later pages, so each occurrence is replaced. The search goes on
  // behind the text just put in, which keeps it from matching its own replacement.
  for (std::size_t at = drawing.find(from); at != std::string::npos;
       at = drawing.find(from, at + to.size())) {
    drawing.replace(at, from.size(), to);
  }
  ::unlink(file.c_str());
  // The reference file is removed by now; the FIFO test lists the folder afterwards and expects to
  // find the FIFO alone.
  return drawing;
}

// The file must exist and have a time that can be stamped, as the result is used unchecked. For a
// FIFO this is called after the run: its time is that of the last write, which the run took after
// reading to the end.
std::string StampOf(const std::string& path) {
  return FormatDateStamp(*FileDosTime(path), CurrentDateSettings());
}

TEST_F(RunInputsTest, ANamedPipeIsReadOnceAndPrintedOnBothSides) {
  // Copies are made in this folder, so one left behind under a name would show up in the listing
  // at the end.
  const ScopedEnv tmpdir("TMPDIR", dir_.path());
  const std::string data = NumberedLines(2000);
  const std::string fifo = dir_ / "listing.fifo";
  {
    FedFifo feeder(fifo, data);
    FileList files{fifo};
    EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kEnded);
  }
  const std::string drawing = device_.Drawing();
  // Finding the last line first makes sure that the comparison below is not between two drawings
  // that were both cut short.
  EXPECT_NE(drawing.find("\"line 2000\""), std::string::npos);
  EXPECT_EQ(drawing, DrawingAsFile(dir_, data, fifo, StampOf(fifo)));
  // The copy had no name: the folder holds the FIFO alone.
  EXPECT_EQ(dir_.Entries(), std::set<std::string>{"listing.fifo"});
}

TEST_F(RunInputsTest, AProcessSubstitutionIsReadOnceAndPrintedOnBothSides) {
  // What "<(cat f.c)" hands over: a pipe that the program reaches by the
  // name /dev/fd/N.
  const std::string data = NumberedLines(1500) + "last line without an end";
  // The last line has no line end, so the copy must keep the data exactly as it came for the
  // drawings to match.
  FedPipe pipe(data);
  FileList files{pipe.Name()};
  EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kEnded);
  // The pipe's own time of last write, read through the descriptor that is still open, is what the
  // run must have stamped the pages with.
  struct stat st;
  ASSERT_EQ(::fstat(pipe.ReadFd(), &st), 0);
  const std::string stamp =
      FormatDateStamp(*DosTimeAt(st.st_mtime), CurrentDateSettings());
  EXPECT_EQ(device_.Drawing(), DrawingAsFile(dir_, data, pipe.Name(), stamp));
}

TEST_F(RunInputsTest, StandardInputIsStdinStampedWithTheStartOfTheRun) {
  const std::string data = NumberedLines(700);
  FedPipe pipe(data);
  // Kept so that the real standard input can be put back after the run.
  const int saved_stdin = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(pipe.ReadFd(), STDIN_FILENO), STDIN_FILENO);
  // The run takes its start time somewhere between this moment and `after`, and the test cannot
  // know the exact second.
  const std::time_t before = std::time(nullptr);
  FileList files{"-"};
  EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kEnded);
  const std::time_t after = std::time(nullptr);
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
  bool matched = false;
  // Tries each second in that span. If the clock goes from 10 to 11 during the run, the drawing
  // may carry either stamp and both are accepted.
  for (std::time_t when = before; when <= after && !matched; ++when) {
    const std::string stamp = FormatDateStamp(*DosTimeAt(when), CurrentDateSettings());
    matched = device_.Drawing() == DrawingAsFile(dir_, data, "stdin", stamp);
  }
  EXPECT_TRUE(matched) << device_.Drawing().substr(0, 300);
}

TEST_F(RunInputsTest, APipeNamedTwiceIsPrintedTwiceFromOneCopy) {
  const std::string data = NumberedLines(30);
  FedPipe pipe(data);
  const int saved_stdin = ::dup(STDIN_FILENO);
  ASSERT_EQ(::dup2(pipe.ReadFd(), STDIN_FILENO), STDIN_FILENO);
  // "-" twice, and the same pipe by its /dev/fd name.
  FileList files{"-", pipe.Name(), "-"};
  // The outcome is kept, not checked on the spot, so that standard input is restored whatever the
  // result.
  const RunOutcome outcome = PrintListings(files, 2, device_, observer_);
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
  EXPECT_EQ(outcome, RunOutcome::kEnded);
  const std::string drawing = device_.Drawing();
  std::size_t lasts = 0;
  for (std::size_t at = drawing.find("\"line 30\""); at != std::string::npos;
       at = drawing.find("\"line 30\"", at + 1)) {
    ++lasts;
  }
  EXPECT_EQ(lasts, 3u) << drawing;
}

TEST_F(RunInputsTest, StandardInputThatIsADeviceIsRefused) {
  const int saved_stdin = ::dup(STDIN_FILENO);
  const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zero, 0);
  ::dup2(zero, STDIN_FILENO);
  ::close(zero);
  // The refusal rests on the kind of the descriptor, before anything is read, so the endless zeros
  // do no harm. The message says "stdin", not the "-" of the list.
  ExpectFailsBeforeTheDocument<EInputFile>({"-"}, std::string("stdin: ") + kIsADevice);
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
}

TEST_F(RunInputsTest, AFormFileFromAPipeIsConverted) {
  const ScopedEnv tmpdir("TMPDIR", dir_.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  FormBuilder body;
  // Stored in binary as a 16-bit number, which the converter must write out as the text "  Left =
  // 10" looked for below.
  body.Object("TForm1", "Form1").Property("Left").Int16(10).End().End();
  const std::string fifo = dir_ / "Unit1.DFM";
  {
    FedFifo feeder(fifo, FormResource(body));
    FileList files{fifo};
    EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kEnded);
  }
  // This line does not exist in the binary data; it is there just when the FIFO's content was
  // converted and not printed as it is.
  EXPECT_NE(device_.Drawing().find("\"object Form1: TForm1\""), std::string::npos)
      << device_.Drawing();
  EXPECT_NE(device_.Drawing().find("\"  Left = 10\""), std::string::npos);
}

TEST_F(RunInputsTest, ACopyThatCannotBeMadeStopsTheRunBeforeTheDocument) {
  // Copies go to the folder that TMPDIR names, and this one does not exist, so the copy fails
  // though the pipe itself is fine.
  const ScopedEnv tmpdir("TMPDIR", dir_ / "missing");
  FedPipe pipe("data\n");
  ExpectFailsBeforeTheDocument<EInputFile>(
      {pipe.Name()}, pipe.Name() + ": cannot keep a copy in " + dir_ / "missing" +
                         ": No such file or directory");
  char drain[64];
  // Takes out whatever the failed run left in the pipe and stops at its end, so that the writer is
  // not kept waiting.
  while (::read(pipe.ReadFd(), drain, sizeof drain) > 0) {
  }
}

TEST_F(RunInputsTest, AScratchFolderThatCannotBeUsedStopsTheRunBeforeTheDocument) {
  const ScopedEnv tmpdir("TMPDIR", dir_.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  // A link stands where the run wants its scratch folder. It is refused although it leads to a
  // folder that exists.
  ASSERT_EQ(::symlink("/tmp", ScratchFolderName().c_str()), 0);
  // The unit alone is named below. Its form, unit1.DFM, is found beside it, so the scratch folder
  // must be checked for companion forms as well.
  const std::string unit = WriteDatedFile(dir_ / "unit1.pas", "unit Unit1;\n");
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  WriteDatedFile(dir_ / "unit1.DFM", FormResource(body));
  ExpectFailsBeforeTheDocument<EFCreateError>(
      {unit}, "Cannot create file " + ScratchFileName() + ": " + ScratchFolderName() +
                  " is a link");
}

// A file the run has just opened and judged (a folder's walk looked into
// it) is checked by what was opened: not opened again, dated by its time
// then, undated only where that is let through.
TEST_F(RunInputsTest, AFileOpenedAlreadyIsCheckedByWhatWasOpened) {
  const std::string dated = WriteDatedFile(dir_ / "dated.c", "dated\n");
  // Time 0 lies in 1970, before the years that can be stamped.
  const std::string old = WriteDatedFile(dir_ / "old.c", "old\n", 0);
  struct stat dated_st {
  }, old_st{};
  ASSERT_EQ(::stat(dated.c_str(), &dated_st), 0);
  ASSERT_EQ(::stat(old.c_str(), &old_st), 0);
  // Gone since it was opened: the check does not look again (a pass would
  // find it gone).
  const FileList names = {dir_ / "gone.c", old};
  // Matched to the names by index: gone.c is given what was seen of dated.c. No file has that
  // name, so a check that looked at the name would raise.
  const std::vector<std::optional<FileIdentity>> opened = {FileIdentity::Of(dated_st),
                                                           FileIdentity::Of(old_st)};
  // Given its size beforehand because each input is handed over with its index and moved into that
  // place.
  std::vector<RunInput> got(names.size());
  // The start time of 0 has no effect, since it stamps the standard input and none is named here.
  CheckRunInputs(
      names.size(), [&](std::size_t i) { return names[i]; }, 0,
      [](std::size_t) { return true; },
      [&](std::size_t i, RunInput& input) { got[i] = std::move(input); },
      [&](std::size_t i) { return opened[i]; });
  ASSERT_TRUE(got[0].identity);
  EXPECT_TRUE(got[0].identity->SameContent(FileIdentity::Of(dated_st)));
  EXPECT_EQ(got[0].name, dir_ / "gone.c");
  // Being allowed to go undated does not make a file undated: its time can be stamped, so the flag
  // stays false.
  EXPECT_FALSE(got[0].undated);
  ASSERT_TRUE(got[1].identity);
  EXPECT_TRUE(got[1].identity->SameFile(FileIdentity::Of(old_st)));
  EXPECT_TRUE(got[1].undated);
  // Where no file may go undated, the time opened refuses it.
  EXPECT_THROW_MSG(
      CheckRunInputs(
          1, [&](std::size_t) { return old; }, 0, {}, [](std::size_t, RunInput&) {},
          [&](std::size_t) { return opened[1]; }),
      EUndatableInput, "Invalid argument to date encode");
  // Without one opened, the name is checked as ever.
  EXPECT_THROW_MSG(CheckRunInputs(
                       1, [&](std::size_t) { return names[0]; }, 0,
                       [](std::size_t) { return true; }, [](std::size_t, RunInput&) {},
                       [](std::size_t) { return std::optional<FileIdentity>(); }),
                   EInputFile, names[0] + ": No such file or directory");
}

// ---- The output among the inputs --------------------------------------------

class OutputIsInputTest : public RunInputsTest {};

TEST_F(OutputIsInputTest, ByIdentity) {
  const ScopedEnv tmpdir("TMPDIR", dir_.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  const std::string a = WriteDatedFile(dir_ / "a.c", "a\n");
  const std::string unit = WriteDatedFile(dir_ / "z.pas", "unit z;\n");
  const std::string form = WriteDatedFile(dir_ / "z.DFM", "form");
  const std::string small_unit = WriteDatedFile(dir_ / "y.pas", "unit y;\n");
  const std::string small_form = WriteDatedFile(dir_ / "y.dfm", "form");
  // A hard link has a name of its own but the device and inode of a.c, which is what the check
  // compares.
  const std::string hard = dir_ / "hard.pdf";
  ASSERT_EQ(::link(a.c_str(), hard.c_str()), 0);
  const std::string soft = dir_ / "soft.pdf";
  ASSERT_EQ(::symlink(a.c_str(), soft.c_str()), 0);
  // The other way round: here the input is the link, and following it leads to the output.
  const std::string to_output = dir_ / "to-output.c";
  const std::string output = WriteDatedFile(dir_ / "out.pdf", "%PDF");
  ASSERT_EQ(::symlink(output.c_str(), to_output.c_str()), 0);
  ASSERT_EQ(::mkdir(ScratchFolderName().c_str(), 0700), 0);
  CheckScratchFolder();  // the run's folder, as a run that converts makes it
  // The file must exist for these cases: the check compares identities and skips a scratch file
  // that it cannot stat.
  const std::string scratch = WriteDatedFile(ScratchFileName(), "old text");
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  const std::string binary_small = WriteDatedFile(dir_ / "b.dfm", FormResource(body));
  const std::string text_form =
      WriteDatedFile(dir_ / "t.DFM", "object Form1: TForm1\r\nend\r\n");
  struct Case {
    const char* what;
    std::string output;
    FileList files;
    bool refused;
  };
  // The scratch file counts as an input just when some form will be converted. Take {unit}: z.DFM
  // is found as its companion, so forms are converted, the scratch file is looked up, and it is
  // the output, so the run is refused. With {a} there is no form, and the same output is accepted.
  const std::vector<Case> cases = {
      {"the input itself", a, {a}, true},
      {"the input by another path", dir_ / "./a.c", {a}, true},
      {"a hard link of an input", hard, {a}, true},
      {"a symbolic link to an input", soft, {a}, true},
      {"an input that is a link to the output", output, {to_output}, true},
      {"a unit's companion form", form, {unit}, true},
      {"a companion form in small letters", small_form, {small_unit}, true},
      {"the scratch file, with a form to convert", scratch, {form}, true},
      {"the scratch file, with a unit's form to convert", scratch, {unit}, true},
      {"the scratch file, without a form", scratch, {a}, false},
      // Judged by what the form holds, not by the case of its name.
      {"the scratch file, with a binary form in small letters",
       scratch,
       {binary_small},
       true},
      {"the scratch file, with a form stored as text", scratch, {text_form}, false},
      {"another file", output, {a, unit}, false},
      {"a file that does not exist yet", dir_ / "new.pdf", {a}, false},
      {"a link to nothing", dir_ / "dangling.pdf", {a}, false},
  };
  // Made before the loop that uses it. The link exists but its target does not, so stat fails and
  // the output counts as one that is not there yet.
  ASSERT_EQ(::symlink((dir_ / "nothing").c_str(), (dir_ / "dangling.pdf").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      CheckOutputIsNoInput(c.output, c.files);
      // Reached when nothing was raised, which is right just for the cases not refused; the
      // handler checks the opposite.
      EXPECT_FALSE(c.refused);
    } catch (const EOutputIsInput& e) {
      EXPECT_TRUE(c.refused);
      // The message repeats the output's name as it was given, "./a.c" for instance, not the input
      // that it turned out to be.
      EXPECT_EQ(e.what(), "the output " + c.output + " is also an input of the run");
    }
  }
  // Nothing was touched.
  EXPECT_EQ(ReadFile(form), "form");
  EXPECT_EQ(ReadFile(scratch), "old text");
  // Closes what CheckScratchFolder began above, so that the next test starts without this scratch
  // folder in use.
  EndRunScratch();
}

// A name the run has opened already is judged by the file it opened then,
// not by where its name leads now.
TEST_F(OutputIsInputTest, AFileTheRunOpenedIsJudgedByWhatItOpened) {
  const std::string output = WriteDatedFile(dir_ / "out.pdf", "%PDF");
  const std::string other = WriteDatedFile(dir_ / "other.c", "other\n");
  struct stat out_st {
  }, other_st{};
  ASSERT_EQ(::stat(output.c_str(), &out_st), 0);
  ASSERT_EQ(::stat(other.c_str(), &other_st), 0);
  // The output stands in the middle of the list, so it is refused by name unless an opened
  // identity overrides the name.
  const FileList names = {dir_ / "gone.c", output, other};
  struct Case {
    const char* what;
    std::vector<std::optional<FileIdentity>> opened;
    bool refused;
  };
  // In the second case the output's name was opened as other.c: that identity is compared and the
  // name is not looked up, so nothing matches, and gone.c, which cannot be found, is passed over.
  // With no identities the same name is looked up and refused.
  const std::vector<Case> cases = {
      {"a name gone since, opened as the output",
       {FileIdentity::Of(out_st), std::nullopt, std::nullopt},
       true},
      {"the output's name, opened as another file",
       {std::nullopt, FileIdentity::Of(other_st), std::nullopt},
       false},
      {"by name, none opened", {std::nullopt, std::nullopt, std::nullopt}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      CheckOutputIsNoInput(
          output, names.size(), [&](std::size_t i) { return names[i]; },
          [&](std::size_t i) { return c.opened[i]; });
      EXPECT_FALSE(c.refused);
    } catch (const EOutputIsInput& e) {
      EXPECT_TRUE(c.refused);
      EXPECT_EQ(e.what(), "the output " + output + " is also an input of the run");
    }
  }
}

TEST_F(OutputIsInputTest, StandardInputAndOutput) {
  const std::string a = WriteDatedFile(dir_ / "a.c", "a\n");
  const int saved_stdin = ::dup(STDIN_FILENO);
  // Standard input becomes a.c itself, so "-" in the list and the output a.c have the same device
  // and inode.
  const int fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  // The result is kept in a flag and checked once the real standard input is back.
  bool refused_stdin = false;
  try {
    CheckOutputIsNoInput(a, {"-"});
  } catch (const EOutputIsInput&) {
    refused_stdin = true;
  }
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
  EXPECT_TRUE(refused_stdin);

  const int saved_stdout = ::dup(STDOUT_FILENO);
  // Opened for appending and not cut to zero length, so a.c keeps its content while it stands in
  // for standard output.
  const int out = ::open(a.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ::dup2(out, STDOUT_FILENO);
  ::close(out);
  // Checked after standard output is restored: gtest reports failures there, and until then the
  // report would go into a.c.
  std::string message;
  try {
    // As an output "-" means standard output, which is looked up by its descriptor, so the check
    // sees a.c behind it.
    CheckOutputIsNoInput("-", {a});
  } catch (const EOutputIsInput& e) {
    message = e.what();
  }
  ::dup2(saved_stdout, STDOUT_FILENO);
  ::close(saved_stdout);
  EXPECT_EQ(message, "the output stdout is also an input of the run");
}

}  // namespace
}  // namespace vekpage

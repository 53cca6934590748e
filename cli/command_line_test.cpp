#include "cli/command_line.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <tuple>
#include <vector>

#include "cli/preview_run.h"
#include "cli/run_report.h"
#include "device/recording_device.h"
#include "source/file_names.h"
#include "source/source_errors.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using ::vekpage::test_support::TempDir;

// A printer that passes every call on to a recording device that the test
// keeps, so that the log outlives the run's own printer object.
class ForwardingDevice : public PrinterDevice {
 public:
  explicit ForwardingDevice(RecordingDevice& target, std::string warning = "")
      : t_(target), warning_(std::move(warning)) {}
  void SetOrientation(Orientation o) override { t_.SetOrientation(o); }
  Orientation GetOrientation() const override { return t_.GetOrientation(); }
  void SetFontSize(int points) override { t_.SetFontSize(points); }
  void SetFontName(const std::string& name) override { t_.SetFontName(name); }
  int FontSize() const override { return t_.FontSize(); }
  std::string FontName() const override { return t_.FontName(); }
  int TextHeight(std::string_view text) override { return t_.TextHeight(text); }
  int TextWidth(std::string_view text) override { return t_.TextWidth(text); }
  int PageWidth() override { return t_.PageWidth(); }
  int PageHeight() override { return t_.PageHeight(); }
  DevicePoint PhysicalPageSize() override { return t_.PhysicalPageSize(); }
  DevicePoint PrintingOffset() override { return t_.PrintingOffset(); }
  int UnitsPerInch() override { return t_.UnitsPerInch(); }
  void SetTitle(const std::string& title) override { t_.SetTitle(title); }
  std::string Title() const override { return t_.Title(); }
  void SetSides(Sides sides) override { t_.SetSides(sides); }
  Sides GetSides() const override { return t_.GetSides(); }
  bool Printing() const override { return t_.Printing(); }
  // BeginDoc warns with `warning`, if any, as a paused queue does.
  void BeginDoc() override {
    t_.BeginDoc();
    if (warn_ && !warning_.empty()) warn_(warning_);
  }
  void SetWarningHandler(DeviceWarningHandler handler) override {
    warn_ = std::move(handler);
  }
  void SetTextStyle(const TextStyle& style) override { t_.SetTextStyle(style); }
  TextStyle GetTextStyle() const override { return t_.GetTextStyle(); }
  void TextOut(int x, int y, std::string_view text) override { t_.TextOut(x, y, text); }
  void DrawCutMark(int x, int y) override { t_.DrawCutMark(x, y); }
  void DrawChangeBar(int x, int y) override { t_.DrawChangeBar(x, y); }
  void DrawChangeWedge(int x, int y) override { t_.DrawChangeWedge(x, y); }
  void NewPage() override { t_.NewPage(); }
  void FlushPages() override { t_.FlushPages(); }
  void EndDoc() override { t_.EndDoc(); }
  void Abort() override { t_.Abort(); }

 private:
  RecordingDevice& t_;
  std::string warning_;
  DeviceWarningHandler warn_;
};

// Input that runs a hook the first time it is read, so a test can see what
// had been printed when the prompt waited for its answer.
class HookedInput : public std::streambuf {
 public:
  HookedInput(std::string data, std::function<void()> hook)
      : data_(std::move(data)), hook_(std::move(hook)) {}
  bool Read() const { return read_; }

 protected:
  int_type underflow() override {
    if (!read_) {
      read_ = true;
      hook_();
      setg(data_.data(), data_.data(), data_.data() + data_.size());
    }
    return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
  }

 private:
  std::string data_;
  std::function<void()> hook_;
  bool read_ = false;
};

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

class CommandLineRunTest : public ::testing::Test {
 protected:
  // Writes a file of `lines` lines "<tag> line <n>" and returns its path.
  std::string MakeFile(const std::string& name, int lines) {
    std::ofstream file(dir_.File(name), std::ios::binary);
    for (int i = 1; i <= lines; ++i) file << name << " line " << i << "\n";
    return dir_.File(name);
  }

  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                bool stdin_tty = false, bool stderr_tty = false, int columns = 80) {
    HookedInput input_buffer(input, [this] { drawing_at_prompt_ = device_.Drawing(); });
    std::istream in(&input_buffer);
    std::ostringstream out;
    std::ostringstream err;
    CommandLineIo io(in, out, err);
    io.stdin_is_terminal = stdin_tty;
    io.stderr_is_terminal = stderr_tty;
    io.stdout_is_terminal = stdout_tty_;
    io.environment = [this](const char* name) -> const char* {
      const auto found = environment_.find(name);
      return found == environment_.end() ? nullptr : found->second.c_str();
    };
    io.terminal_columns = columns;
    io.current_dir = dir_.path();
    io.make_printer = [this](const PrintDestination& destination) {
      if (out_of_memory_) throw std::bad_alloc();
      destinations_.push_back(destination);
      return std::make_unique<ForwardingDevice>(device_, warning_);
    };
    io.run_window = run_window_;
    RunResult result;
    result.code = RunCommandLine(args, io);
    result.out = out.str();
    result.err = err.str();
    input_read_ = input_buffer.Read();
    return result;
  }

  // The header text of page `page` of `path`, up to the date stamp.
  static std::string HeaderStart(int page, const std::string& path) {
    return "\"page " + std::to_string(page) + ": " + path + " @ ";
  }

  TempDir dir_;
  RecordingDevice device_;
  std::vector<PrintDestination> destinations_;
  std::string drawing_at_prompt_;
  bool input_read_ = false;
  bool stdout_tty_ = false;
  std::map<std::string, std::string> environment_;  // none of the user's own
  std::string warning_;  // what the printer warns of at BeginDoc
  // The window program as --preview runs it; empty: none set.
  std::function<int(const std::vector<std::string>&)> run_window_;
  bool out_of_memory_ = false;  // the printer cannot be made for want of memory
};

TEST_F(CommandLineRunTest, HelpAndVersion) {
  RunResult help = Run({"--help"});
  EXPECT_EQ(help.code, kExitOk);
  EXPECT_THAT(help.out, StartsWith("Usage: vekpage [OPTIONS] FILE...\n"));
  EXPECT_THAT(help.out, HasSubstr("--form-text FILE"));
  EXPECT_EQ(help.err, "");
  RunResult version = Run({"--version"});
  EXPECT_EQ(version.code, kExitOk);
  EXPECT_EQ(version.out, "vekpage 0.1.0\n");
  EXPECT_TRUE(destinations_.empty());
}

TEST_F(CommandLineRunTest, UsageErrorsExitTwoWithTheUsageLine) {
  const RunResult result = Run({"-l", "5", "a.c"});
  EXPECT_EQ(result.code, kExitUsage);
  EXPECT_EQ(result.err, "vekpage: layout must be 1, 2 or 3, not \"5\"\n" +
                            std::string(kUsageLine) + "\n");
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(destinations_.empty());
  EXPECT_EQ(Run({}).err, "vekpage: no file to print\n" + std::string(kUsageLine) + "\n");
}

TEST_F(CommandLineRunTest, NoTerminalAndNoYesStopsBeforePrinting) {
  MakeFile("a.c", 200);  // two pages: a second side to ask for
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"a.c"}, {"-P", "lp", "a.c"}}) {
    device_.ClearLog();
    const RunResult result = Run(args, "y\n", /*stdin_tty=*/false);
    EXPECT_EQ(result.code, kExitUsage);
    EXPECT_EQ(
        result.err,
        "vekpage: the second-side prompt needs a terminal on stdin; give --yes to print "
        "both sides without asking\n" +
            std::string(kUsageLine) + "\n");
    // Nothing left for the printer: the document was dropped before a flush.
    EXPECT_THAT(device_.Drawing(), Not(HasSubstr("flush")));
    EXPECT_THAT(device_.Drawing(), EndsWith("abort\n"));
  }
  EXPECT_FALSE(input_read_);
}

TEST_F(CommandLineRunTest, OnePageFilesNeedNoTerminal) {
  const std::string a = MakeFile("a.c", 3);
  const std::string b = MakeFile("b.c", 3);
  const RunResult result = Run({"-v", "a.c", "b.c"}, "", /*stdin_tty=*/false);
  EXPECT_EQ(result.code, kExitOk);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(input_read_);
  EXPECT_THAT(device_.Drawing(), Not(HasSubstr("flush")));
  EXPECT_THAT(device_.Drawing(), EndsWith("enddoc\n"));
  EXPECT_THAT(result.out, HasSubstr("\nevery file has one page: there is no second side "
                                    "to print\n"));
  EXPECT_THAT(result.out, HasSubstr("\nSides: manual (the odd pages, then the even pages "
                                    "on the backs of the sheets put back)\n"));
}

struct PromptCase {
  std::string input;
  bool ok;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class PromptTest : public CommandLineRunTest,
                   public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, AnswerDecidesTheSecondSide) {
  const std::string a = MakeFile("a.c", 200);  // two pages: page 2 on the second side
  const RunResult result = Run({"-P", "lp", "a.c"}, GetParam().input, /*stdin_tty=*/true);
  ASSERT_EQ(destinations_.size(), 1u);
  EXPECT_EQ(destinations_[0].kind, PrintDestination::Kind::kCupsQueue);
  EXPECT_EQ(destinations_[0].name, "lp");
  EXPECT_THAT(result.err, StartsWith(SecondSidePrompt(1)));
  // Asked with the first side flushed and nothing of the second side drawn.
  EXPECT_THAT(drawing_at_prompt_, EndsWith("flush\n"));
  EXPECT_THAT(drawing_at_prompt_, HasSubstr(HeaderStart(1, a)));
  EXPECT_THAT(drawing_at_prompt_, Not(HasSubstr(HeaderStart(2, a))));
  const std::string drawing = device_.Drawing();
  if (GetParam().ok) {
    EXPECT_EQ(result.code, kExitOk);
    EXPECT_THAT(drawing, HasSubstr(HeaderStart(2, a)));
    EXPECT_THAT(drawing, EndsWith("enddoc\n"));
    EXPECT_THAT(drawing, Not(HasSubstr("abort")));
    EXPECT_EQ(result.err, SecondSidePrompt(1));
  } else {
    EXPECT_EQ(result.code, kExitCancelled);
    EXPECT_THAT(drawing, Not(HasSubstr(HeaderStart(2, a))));
    EXPECT_THAT(drawing, EndsWith("flush\nabort\n"));
    EXPECT_THAT(drawing, Not(HasSubstr("enddoc")));
    // The terminal echoes a typed answer with its line end; at the end of
    // input the program ends the line itself.
    EXPECT_EQ(result.err, SecondSidePrompt(1) + (GetParam().input.empty() ? "\n" : "") +
                              CancelledMessage(1) + "\n");
  }
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PromptTest,
    ::testing::Values(PromptCase{"\n", true}, PromptCase{"ok\n", true},
                      PromptCase{"Y\n", true}, PromptCase{" yes \n", true},
                      PromptCase{"OK", true}, PromptCase{"c\n", false},
                      PromptCase{"cancel\n", false}, PromptCase{"no\n", false},
                      PromptCase{"", false} /* end of input */));

TEST_F(CommandLineRunTest, EndOfInputAtThePromptEndsTheLine) {
  MakeFile("a.c", 200);  // two pages: a second side to ask for
  const RunResult result = Run({"a.c"}, "", /*stdin_tty=*/true);
  EXPECT_EQ(result.code, kExitCancelled);
  EXPECT_EQ(result.err, SecondSidePrompt(1) + "\n" + CancelledMessage(1) + "\n");
}

TEST_F(CommandLineRunTest, TypeaheadIsDroppedBeforeAsking) {
  MakeFile("a.c", 200);  // two pages: a second side to ask for
  std::vector<std::string> events;
  HookedInput input_buffer("c\n", [&events] { events.push_back("read"); });
  std::istream in(&input_buffer);
  std::ostringstream out;
  std::ostringstream err;
  CommandLineIo io(in, out, err);
  io.stdin_is_terminal = true;
  io.current_dir = dir_.path();
  io.discard_typeahead = [&events, &err] {
    events.push_back(err.str().empty() ? "discard" : "discard after the question");
  };
  io.make_printer = [this](const PrintDestination&) {
    return std::make_unique<ForwardingDevice>(device_);
  };
  EXPECT_EQ(RunCommandLine({"a.c"}, io), kExitCancelled);
  EXPECT_EQ(events, (std::vector<std::string>{"discard", "read"}));
}

TEST_F(CommandLineRunTest, QuietStillAsks) {
  MakeFile("a.c", 200);  // two pages: a second side to ask for
  const RunResult result =
      Run({"-q", "a.c"}, "\n", /*stdin_tty=*/true, /*stderr_tty=*/true);
  EXPECT_EQ(result.code, kExitOk);
  EXPECT_EQ(result.err, SecondSidePrompt(1));
}

TEST_F(CommandLineRunTest, YesPrintsBothSidesWithoutAsking) {
  const std::string a = MakeFile("a.c", 200);
  const RunResult result = Run({"-y", "a.c"}, "c\n", /*stdin_tty=*/false);
  EXPECT_EQ(result.code, kExitOk);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(input_read_);
  ASSERT_EQ(destinations_.size(), 1u);
  EXPECT_EQ(destinations_[0].kind, PrintDestination::Kind::kCupsQueue);
  EXPECT_EQ(destinations_[0].name, "");
  EXPECT_THAT(device_.Drawing(), HasSubstr(HeaderStart(2, a)));
  EXPECT_THAT(device_.Drawing(), EndsWith("enddoc\n"));
}

TEST_F(CommandLineRunTest, PdfOutputNeverAsks) {
  const std::string a = MakeFile("a.c", 200);
  const RunResult result = Run({"-o", "out.pdf", "a.c"}, "c\n", /*stdin_tty=*/true);
  EXPECT_EQ(result.code, kExitOk);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(input_read_);
  ASSERT_EQ(destinations_.size(), 1u);
  EXPECT_EQ(destinations_[0].kind, PrintDestination::Kind::kPdfFile);
  EXPECT_EQ(destinations_[0].name, dir_.File("out.pdf"));
  EXPECT_EQ(destinations_[0].paper, DefaultPaper());
  EXPECT_THAT(device_.Drawing(), HasSubstr(HeaderStart(2, a)));
  EXPECT_THAT(device_.Drawing(), EndsWith("enddoc\n"));
}

TEST_F(CommandLineRunTest, DashOutputIsStandardOutputAndTakesTheReportAway) {
  const std::string a = MakeFile("a.c", 200);
  const RunResult result = Run({"-v", "-o", "-", "--paper", "letter", "a.c"});
  EXPECT_EQ(result.code, kExitOk) << result.err;
  ASSERT_EQ(destinations_.size(), 1u);
  EXPECT_EQ(destinations_[0].kind, PrintDestination::Kind::kPdfStream);
  EXPECT_EQ(destinations_[0].name, "standard output");
  EXPECT_EQ(destinations_[0].paper, Paper::kLetter);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err,
              HasSubstr(a + ": 2 pages: 1 on the first side, 1 on the second\n"));
}

TEST_F(CommandLineRunTest, DashOutputOnATerminalIsRefused) {
  MakeFile("a.c", 1);
  stdout_tty_ = true;
  const RunResult result = Run({"-o", "-", "a.c"});
  EXPECT_EQ(result.code, kExitUsage);
  EXPECT_EQ(result.err,
            "vekpage: a PDF is not for the terminal: send standard output to a file or a "
            "pipe, or give -o FILE.pdf\n" +
                std::string(kUsageLine) + "\n");
  EXPECT_TRUE(destinations_.empty());
  // A PDF file is fine on a terminal.
  EXPECT_EQ(Run({"-o", "x.pdf", "a.c"}).code, kExitOk);
}

TEST_F(CommandLineRunTest, OutputThatIsAnInputIsRefused) {
  MakeFile("a.c", 1);
  MakeFile("b.c", 1);
  MakeFile("z.pas", 1);
  MakeFile("z.DFM", 1);
  std::filesystem::create_hard_link(dir_.File("b.c"), dir_.File("b.pdf"));
  const auto refused = [](const std::string& output) {
    return "vekpage: the output " + output + " is also an input of the run\n" +
           std::string(kUsageLine) + "\n";
  };
  const RunResult same = Run({"-o", "a.c", "b.c", "./a.c"});
  EXPECT_EQ(same.code, kExitUsage);
  EXPECT_EQ(same.err, refused(dir_.File("a.c")));
  const RunResult linked = Run({"-o", "b.pdf", dir_.File("b.c")});
  EXPECT_EQ(linked.code, kExitUsage);
  EXPECT_EQ(linked.err, refused(dir_.File("b.pdf")));
  // The companion form of a unit is an input too.
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string form = read(dir_.File("z.DFM"));
  const RunResult companion = Run({"-o", "z.DFM", "z.pas"});
  EXPECT_EQ(companion.code, kExitUsage);
  EXPECT_EQ(companion.err, refused(dir_.File("z.DFM")));
  EXPECT_EQ(read(dir_.File("z.DFM")), form);
  EXPECT_TRUE(destinations_.empty());
  // A file of a folder that the run prints is found once the folder is
  // listed, still before the first page.
  const std::string text = read(dir_.File("a.c"));
  const RunResult in_folder = Run({"-o", "a.c", dir_.path()});
  EXPECT_EQ(in_folder.code, kExitUsage);
  EXPECT_EQ(in_folder.err, refused(dir_.File("a.c")));
  EXPECT_EQ(read(dir_.File("a.c")), text);
  // A new file, or one that is not printed, is fine.
  EXPECT_EQ(Run({"-o", "b.pdf", "a.c"}).code, kExitOk);
  EXPECT_EQ(Run({"-o", "new.pdf", "a.c"}).code, kExitOk);
}

TEST_F(CommandLineRunTest, PaperGoesToThePdfFile) {
  MakeFile("a.c", 1);
  Run({"-o", "out.pdf", "--paper", "letter", "a.c"});
  Run({"-o", "out.pdf", "--paper", "a4", "a.c"});
  ASSERT_EQ(destinations_.size(), 2u);
  EXPECT_EQ(destinations_[0].paper, Paper::kLetter);
  EXPECT_EQ(destinations_[1].paper, Paper::kA4);
}

TEST_F(CommandLineRunTest, LayoutReachesThePrinter) {
  MakeFile("a.c", 1);
  Run({"-o", "out.pdf", "-l", "3", "a.c"});
  const std::vector<std::string>& calls = device_.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "orientation landscape");
  EXPECT_EQ(calls[1], "font size 5");
  device_.ClearLog();
  Run({"-o", "out.pdf", "-l", "1", "a.c"});
  EXPECT_EQ(device_.Calls()[0], "orientation portrait");
  EXPECT_EQ(device_.Calls()[1], "font size 7");
}

TEST_F(CommandLineRunTest, RelativeNamesBecomeAbsolute) {
  const std::string a = MakeFile("a.c", 1);
  std::filesystem::create_directory(dir_.File("sub"));
  const std::string b = MakeFile("sub/b.c", 1);
  const RunResult result = Run({"-o", "out.pdf", "./a.c", "sub//b.c", b});
  EXPECT_EQ(result.code, kExitOk) << result.err;
  const std::string drawing = device_.Drawing();
  EXPECT_THAT(drawing, HasSubstr(HeaderStart(1, a)));
  EXPECT_THAT(drawing, HasSubstr(HeaderStart(1, b)));
  EXPECT_THAT(drawing, Not(HasSubstr("/./")));
  EXPECT_THAT(drawing, Not(HasSubstr("//")));
}

TEST_F(CommandLineRunTest, VerboseShowsGeometryAndPageCounts) {
  // The recording device's metrics: physical width 850, PageWidth 800, left
  // margin 25, "0" 7 wide and 12 high, PageHeight 990: 2 columns of 80 lines.
  const std::string a = MakeFile("a.c", 161);
  const std::string b = MakeFile("b.c", 160);
  const std::string c = MakeFile("c.c", 481);
  const RunResult result = Run({"-v", "-o", "out.pdf", "a.c", "b.c", "c.c"});
  EXPECT_EQ(result.code, kExitOk);
  EXPECT_EQ(
      result.out,
      "Options file: none (HOME is not set)\n"
      "Sides: auto (every page in reading order, each file from a fresh sheet)\n"
      // 100 units per inch: 850 x 1100 is 215.9 x 279.4 mm, 25 units 6.35 mm.
      "Page: 215.9 x 279.4 mm, landscape, margins 6.3 mm left, 6.3 mm right, 6.3 mm "
      "top, 21.6 mm bottom\n"
      "Listing: 2 columns of 55 characters (101.6 mm), 82 lines per page, 7 pt Courier "
      "New\n" +
          a + ": 2 pages: 1 on the first side, 1 on the second\n" + b +
          ": 1 page: on the first side only\n" + c +
          ": 4 pages: 2 on the first side, 2 on the second\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(CommandLineRunTest, TheOptionsFileGivesDefaultsThatTheCommandLineOverrides) {
  MakeFile("a.c", 1);
  std::filesystem::create_directories(dir_.File("config/vekpage"));
  const std::string options = dir_.File("config/vekpage/options");
  std::ofstream(options) << "# wide pages\n--layout=3\n";
  environment_["HOME"] = dir_.File("home");
  environment_["XDG_CONFIG_HOME"] = dir_.File("config");

  const RunResult read = Run({"-v", "-o", "out.pdf", "a.c"});
  EXPECT_EQ(read.code, kExitOk) << read.err;
  EXPECT_THAT(read.out, StartsWith("Options file: " + options + "\n"));
  EXPECT_EQ(device_.Calls()[1], "font size 5");  // layout 3

  device_.ClearLog();
  EXPECT_EQ(Run({"-o", "out.pdf", "-l", "1", "a.c"}).code, kExitOk);
  EXPECT_EQ(device_.Calls()[0], "orientation portrait");

  device_.ClearLog();
  const RunResult skipped = Run({"-v", "--no-config", "-o", "out.pdf", "a.c"});
  EXPECT_THAT(skipped.out, StartsWith("Options file: not read (--no-config)\n"));
  EXPECT_EQ(device_.Calls()[1], "font size 7");  // layout 2

  // VEKPAGE_OPTIONS_FILE names another, which must exist.
  std::ofstream(dir_.File("mine")) << "-l 1\n";
  environment_["VEKPAGE_OPTIONS_FILE"] = dir_.File("mine");
  device_.ClearLog();
  EXPECT_EQ(Run({"-o", "out.pdf", "a.c"}).code, kExitOk);
  EXPECT_EQ(device_.Calls()[0], "orientation portrait");
  environment_["VEKPAGE_OPTIONS_FILE"] = dir_.File("gone");
  const RunResult gone = Run({"-o", "out.pdf", "a.c"});
  EXPECT_EQ(gone.code, kExitUsage);
  EXPECT_EQ(gone.err, "vekpage: options file " + dir_.File("gone") +
                          ": No such file or directory\n" + kUsageLine + "\n");
  environment_.erase("VEKPAGE_OPTIONS_FILE");

  // A bad line names the file and the line, and nothing is printed.
  std::ofstream(options) << "--layout=3\n--bogus\n";
  const std::size_t printed = destinations_.size();
  const RunResult bad = Run({"-o", "out.pdf", "a.c"});
  EXPECT_EQ(bad.code, kExitUsage);
  EXPECT_EQ(bad.err,
            "vekpage: " + options + ":2: unknown option --bogus\n" + kUsageLine + "\n");
  EXPECT_EQ(destinations_.size(), printed);
  EXPECT_EQ(Run({"--no-config", "-o", "out.pdf", "a.c"}).code, kExitOk);
}

TEST_F(CommandLineRunTest, TheOptionsFileCanAskForTheLowerCaseHeader) {
  std::filesystem::create_directories(dir_.File("Src"));
  const std::string file = MakeFile("Src/Main.C", 1);
  std::filesystem::create_directories(dir_.File("config/vekpage"));
  std::ofstream(dir_.File("config/vekpage/options"))
      << "# as the old releases printed\n--header-case=lower\n";
  environment_["HOME"] = dir_.File("home");
  environment_["XDG_CONFIG_HOME"] = dir_.File("config");
  ASSERT_EQ(Run({"-o", "out.pdf", "Src/Main.C"}).code, kExitOk);
  EXPECT_NE(device_.Drawing().find(HeaderStart(1, AsciiLower(file))), std::string::npos)
      << device_.Drawing();
  // The command line has the last word.
  device_.ClearLog();
  ASSERT_EQ(Run({"--header-case", "keep", "-o", "out.pdf", "Src/Main.C"}).code, kExitOk);
  EXPECT_NE(device_.Drawing().find(HeaderStart(1, file)), std::string::npos)
      << device_.Drawing();
}

// Options steer where a run writes: a file another user could have put
// there is left out with a warning, and the run goes on without it.
TEST_F(CommandLineRunTest, AnOptionsFileOthersCanWriteIsIgnoredWithAWarning) {
  MakeFile("a.c", 1);
  std::filesystem::create_directories(dir_.File("config/vekpage"));
  const std::string options = dir_.File("config/vekpage/options");
  std::ofstream(options) << "--layout=3\n";
  ASSERT_EQ(::chmod(options.c_str(), 0666), 0);
  environment_["HOME"] = dir_.File("home");
  environment_["XDG_CONFIG_HOME"] = dir_.File("config");
  const RunResult result = Run({"-o", "out.pdf", "a.c"});
  EXPECT_EQ(result.code, kExitOk) << result.err;
  EXPECT_EQ(result.err, "vekpage: warning: options file " + options +
                            " ignored: " + options + " is writable by another user\n");
  EXPECT_EQ(device_.Calls()[1], "font size 7");  // layout 2, not the file's 3
}

TEST_F(CommandLineRunTest, VerboseSaysWhereNoOptionsFileWasFound) {
  MakeFile("a.c", 1);
  environment_["HOME"] = dir_.File("home");
  const RunResult result = Run({"-v", "-o", "out.pdf", "a.c"});
  EXPECT_EQ(result.code, kExitOk) << result.err;
  EXPECT_THAT(result.out, StartsWith("Options file: none (no " + dir_.File("home") +
                                     "/.config/vekpage/options)\n"));
}

TEST_F(CommandLineRunTest, VerboseInDeviceUnitsWhenTheDeviceHasNoResolution) {
  const std::string a = MakeFile("a.c", 250);
  RecordingDevice::Metrics metrics;
  metrics.units_per_inch = 0;
  device_.SetMetrics(metrics);
  const RunResult result =
      Run({"-v", "-l", "1", "--duplex", "off", "-o", "out.pdf", "a.c"});
  EXPECT_EQ(result.code, kExitOk) << result.err;
  EXPECT_THAT(
      result.out,
      HasSubstr("\nPage: 850 x 1100 units, portrait, margins 25 units left, 25 units "
                "right, 25 units top, 85 units bottom\n"
                "Listing: 1 column of "));
  EXPECT_THAT(result.out, EndsWith("\n" + a + ": 4 pages, one-sided\n"));
}

TEST_F(CommandLineRunTest, QuietAndNonTerminalShowNothing) {
  MakeFile("a.c", 300);
  RunResult quiet = Run({"-q", "-o", "out.pdf", "a.c"}, "", true, /*stderr_tty=*/true);
  EXPECT_EQ(quiet.code, kExitOk);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");
  RunResult piped = Run({"-o", "out.pdf", "a.c"}, "", false, /*stderr_tty=*/false);
  EXPECT_EQ(piped.code, kExitOk);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, "");
}

// The pieces of a progress display: the texts between carriage returns.
std::vector<std::string> SplitAtCarriageReturns(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (c == '\r') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  return pieces;
}

TEST_F(CommandLineRunTest, ProgressOnATerminalIsOneLineErasedAtTheEnd) {
  const std::string a = MakeFile("a.c", 300);  // 2 pages
  const std::string b = MakeFile("b.c", 10);
  const RunResult result =
      Run({"-o", "out.pdf", "a.c", "b.c"}, "", false, /*stderr_tty=*/true,
          /*columns=*/200);
  EXPECT_EQ(result.code, kExitOk);
  EXPECT_THAT(result.err, HasSubstr("\rboth sides (auto), file 1 of 2: " + a));
  EXPECT_THAT(result.err, HasSubstr("\rboth sides (auto), file 1 of 2, page 2: " + a));
  EXPECT_THAT(result.err, HasSubstr("\rboth sides (auto), file 2 of 2, page 1: " + b));
  EXPECT_EQ(result.err.find('\n'), std::string::npos);
  // Erased at the end: blanks over the whole line, cursor back at its start.
  const std::vector<std::string> pieces = SplitAtCarriageReturns(result.err);
  ASSERT_GE(pieces.size(), 3u);
  EXPECT_EQ(pieces.back(), "");
  const std::string& blanks = pieces[pieces.size() - 2];
  EXPECT_EQ(blanks, std::string(blanks.size(), ' '));
  EXPECT_EQ(blanks.size(), pieces[pieces.size() - 3].size());
}

TEST_F(CommandLineRunTest, ProgressNamesTheSideAndTheMode) {
  const std::string a = MakeFile("a.c", 300);  // 2 pages
  const std::string b = MakeFile("b.c", 10);
  for (const auto& [mode, first, second] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"manual", "side 1 of 2 (manual)", "side 2 of 2 (manual)"},
           {"off", "one side (off)", ""}}) {
    const RunResult result = Run({"--duplex", mode, "-o", "out.pdf", "a.c", "b.c"}, "",
                                 false, /*stderr_tty=*/true, /*columns=*/200);
    EXPECT_EQ(result.code, kExitOk);
    EXPECT_THAT(result.err, HasSubstr("\r" + first + ", file 1 of 2, page 1: " + a));
    if (!second.empty()) {
      EXPECT_THAT(result.err, HasSubstr("\r" + second + ", file 2 of 2, page 1: " + b));
    }
  }
}

TEST_F(CommandLineRunTest, QueueWithoutDuplexIsRefusedWithTheWayOut) {
  const std::string a = MakeFile("a.c", 10);
  device_.RefuseTwoSided("lp");
  const RunResult result = Run({"--duplex", "auto", "-P", "lp", "a.c"});
  EXPECT_EQ(result.code, kExitFailed);
  EXPECT_EQ(result.err, "vekpage: lp cannot print two-sided; use --duplex manual\n");
  EXPECT_THAT(device_.Drawing(), Not(HasSubstr("begindoc")));
}

TEST_F(CommandLineRunTest, PromptCountsTheSheets) {
  MakeFile("a.c", 700);  // 5 pages: 3 sheets
  MakeFile("b.c", 200);  // 2 pages: 1 sheet
  const RunResult result = Run({"a.c", "b.c"}, "c\n", /*stdin_tty=*/true);
  EXPECT_EQ(result.code, kExitCancelled);
  EXPECT_EQ(result.err,
            "Insert page(s) for second side: 4 sheets [OK/cancel]: vekpage: printing "
            "cancelled; the first side (4 pages) was printed, the second side was "
            "discarded\n");
}

TEST_F(CommandLineRunTest, ProgressFitsANarrowTerminal) {
  MakeFile("a_file_with_a_rather_long_name.c", 300);
  const RunResult result =
      Run({"-o", "out.pdf", "a_file_with_a_rather_long_name.c"}, "", false,
          /*stderr_tty=*/true, /*columns=*/46);
  EXPECT_EQ(result.code, kExitOk);
  bool any_cut = false;
  for (const std::string& piece : SplitAtCarriageReturns(result.err)) {
    EXPECT_LE(piece.size(), 45u) << piece;
    if (piece.find("...") != std::string::npos) any_cut = true;
  }
  EXPECT_TRUE(any_cut);
  EXPECT_THAT(result.err, HasSubstr(": ...ong_name.c\r"));
}

TEST_F(CommandLineRunTest, ProgressIsErasedBeforeThePrompt) {
  MakeFile("a.c", 200);
  const RunResult result = Run({"a.c"}, "c\n", /*stdin_tty=*/true, /*stderr_tty=*/true);
  EXPECT_EQ(result.code, kExitCancelled);
  const std::size_t prompt = result.err.find(SecondSidePrompt(1));
  ASSERT_NE(prompt, std::string::npos);
  const std::string before = result.err.substr(0, prompt);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), '\r');
  const std::vector<std::string> pieces = SplitAtCarriageReturns(before);
  ASSERT_GE(pieces.size(), 3u);
  const std::string& blanks = pieces[pieces.size() - 2];
  EXPECT_EQ(blanks, std::string(blanks.size(), ' '));
  EXPECT_FALSE(blanks.empty());
}

TEST_F(CommandLineRunTest, PrinterFailureDiscardsAndNamesTheFile) {
  const std::string a = MakeFile("a.c", 400);
  device_.FailNext("newpage", "Paper jam");
  const RunResult result = Run({"--duplex", "manual", "-o", "out.pdf", "a.c"});
  EXPECT_EQ(result.code, kExitFailed);
  EXPECT_EQ(result.err,
            "vekpage: Paper jam\nvekpage: while printing " + a + " (first side)\n");
  EXPECT_THAT(device_.Drawing(), EndsWith("abort\n"));
  EXPECT_THAT(device_.Drawing(), Not(HasSubstr("enddoc")));
}

TEST_F(CommandLineRunTest, MemoryRunningOutIsSaidInWords) {
  MakeFile("a.c", 10);
  out_of_memory_ = true;
  const RunResult result = Run({"-o", "out.pdf", "a.c"});
  EXPECT_EQ(result.code, kExitFailed);
  EXPECT_EQ(result.err, "vekpage: out of memory\n");
}

TEST_F(CommandLineRunTest, FailureOutsideAFileHasNoFileLine) {
  MakeFile("a.c", 10);
  device_.FailNext("enddoc", "Disk full");
  const RunResult result = Run({"-o", "out.pdf", "a.c"});
  EXPECT_EQ(result.code, kExitFailed);
  EXPECT_EQ(result.err, "vekpage: Disk full\n");
}

// A file's name goes to the terminal with its control characters quoted,
// so that it can neither break the message's line nor steer the terminal.
TEST_F(CommandLineRunTest, ControlCharactersOfANameAreQuotedInMessages) {
  MakeFile("a.c", 1);
  const RunResult missing = Run({"-o", "out.pdf", "a.c", "gone\n\033[2J.c"});
  EXPECT_EQ(missing.code, kExitFailed);
  EXPECT_EQ(missing.err, "vekpage: " + dir_.File("gone\\n\\033[2J.c") +
                             ": No such file or directory\n");
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("folder")));
  std::ofstream(dir_.File("folder/bin\r.dat"), std::ios::binary)
      << std::string("a\0b", 3);
  MakeFile("folder/b.c", 1);
  const RunResult skipped = Run({"-o", "out.pdf", "folder"});
  EXPECT_EQ(skipped.code, kExitOk);
  EXPECT_EQ(skipped.err,
            "vekpage: " + dir_.File("folder/bin\\r.dat") + ": skipped, a binary file\n");
}

// A binary file is left out whether it is named by hand or found in a
// folder; a folder's many are counted in one line unless -v names them, and
// -q says nothing of them.
TEST_F(CommandLineRunTest, BinaryFilesAreSkippedNamedOrFound) {
  const std::string binary("\x7f" "ELF\0\0\1", 7);
  const auto write_binary = [this, &binary](const std::string& name) {
    std::ofstream(dir_.File(name), std::ios::binary) << binary;
    return dir_.File(name);
  };
  MakeFile("a.c", 1);
  const std::string tool = write_binary("tool");
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("few")));
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("many")));
  std::string few_named;
  for (const char* name : {"few/1.o", "few/2.o", "few/3.o"})
    few_named += "vekpage: " + write_binary(name) + ": skipped, a binary file\n";
  std::string many_named;
  for (int i = 1; i <= 4; ++i) {
    many_named +=
        "vekpage: " + write_binary("many/" + std::to_string(i) + ".o") +
        ": skipped, a binary file\n";
  }
  MakeFile("many/b.c", 1);
  const std::string skipped_tool = "vekpage: " + tool + ": skipped, a binary file\n";
  const std::string none = "vekpage: No file to print\n";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"tool", "a.c"}, kExitOk, skipped_tool},
      {{"tool"}, kExitFailed, skipped_tool + none},
      {{"-q", "tool"}, kExitFailed, none},
      {{"-q", "tool", "a.c"}, kExitOk, ""},
      {{"few"}, kExitFailed,
       few_named + "vekpage: No file to print\n"},
      {{"many"}, kExitOk, "vekpage: 4 binary files skipped; -v names them\n"},
      {{"tool", "many", "a.c"}, kExitOk,
       skipped_tool + "vekpage: 4 binary files skipped; -v names them\n"},
      {{"-v", "many"}, kExitOk, many_named},
      {{"-q", "many", "few", "tool", "a.c"}, kExitOk, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-o", "out.pdf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    device_.ClearLog();
    const RunResult result = Run(args);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.err, c.err);
    // Nothing of a binary file reaches the page.
    EXPECT_THAT(device_.Drawing(), Not(HasSubstr(HeaderStart(1, tool))));
    EXPECT_THAT(device_.Drawing(), Not(HasSubstr("ELF")));
  }
}

// UTF-16 text (a byte-order mark, then half NULs) is decoded and printed,
// not skipped as binary; a form stored so is a text form.
TEST_F(CommandLineRunTest, Utf16TextIsPrintedAsItsText) {
  const auto utf16 = [](const std::u16string& text, bool big) {
    std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xFF);
      bytes += big ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  std::ofstream(dir_.File("wide.c"), std::ios::binary)
      << utf16(u"int caf\u00e9 = 1;\r\n// \U0001F600 end\r\n", false);
  std::ofstream(dir_.File("Unit1.dfm"), std::ios::binary)
      << utf16(u"object Form1: TForm1\r\n  Caption = 'Hi'\r\nend\r\n", true);
  const RunResult result = Run({"-v", "-o", "out.pdf", "wide.c", "Unit1.dfm"});
  EXPECT_EQ(result.code, kExitOk) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(result.out,
              HasSubstr(dir_.File("Unit1.dfm") + ": a text form, printed as stored\n"));
  const std::string drawing = device_.Drawing();
  EXPECT_THAT(drawing, HasSubstr("\"int caf\xC3\xA9 = 1;\""));
  EXPECT_THAT(drawing, HasSubstr("\"// \xF0\x9F\x98\x80 end\""));
  EXPECT_THAT(drawing, HasSubstr("\"object Form1: TForm1\""));
  EXPECT_THAT(drawing, HasSubstr("\"  Caption = 'Hi'\""));
  EXPECT_THAT(drawing, HasSubstr(HeaderStart(1, dir_.File("Unit1.dfm"))));
}

TEST_F(CommandLineRunTest, MissingSecondFileStopsTheRunBeforeItPrints) {
  MakeFile("a.c", 10);
  ASSERT_TRUE(std::filesystem::create_directory(dir_.File("folder")));
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"missing.c", "No such file or directory"},
      {"/dev/zero", "is a device, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device_.ClearLog();
    const RunResult result = Run({"-o", "out.pdf", "a.c", c.name, "a.c"});
    EXPECT_EQ(result.code, kExitFailed);
    const std::string shown = c.name[0] == '/' ? c.name : dir_.File(c.name);
    EXPECT_EQ(result.err, "vekpage: " + shown + ": " + c.reason + "\n");
    EXPECT_EQ(device_.Drawing(), "");
  }
  // A folder stands for its files: a binary one is skipped, on stderr.
  device_.ClearLog();
  std::ofstream(dir_.File("folder/data.bin"), std::ios::binary) << std::string("a\0b", 3);
  MakeFile("folder/b.c", 2);
  const RunResult skipped = Run({"-o", "out.pdf", "folder"});
  EXPECT_EQ(skipped.code, kExitOk);
  EXPECT_EQ(skipped.err,
            "vekpage: " + dir_.File("folder/data.bin") + ": skipped, a binary file\n");
  EXPECT_THAT(device_.Drawing(), HasSubstr(HeaderStart(1, dir_.File("folder/b.c"))));
  std::filesystem::remove(dir_.File("folder/data.bin"));
  std::filesystem::remove(dir_.File("folder/b.c"));
  // An empty one says so, and the run goes on.
  device_.ClearLog();
  const RunResult folder = Run({"-o", "out.pdf", "a.c", "folder"});
  EXPECT_EQ(folder.code, kExitOk);
  EXPECT_EQ(folder.err,
            "vekpage: " + dir_.File("folder") + ": no file to print in this folder\n");
  // A file that cannot be dated keeps the stamp's message and is named.
  const std::string old = MakeFile("old.c", 1);
  const struct timespec epoch[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), epoch, 0), 0);
  device_.ClearLog();
  const RunResult result = Run({"-o", "out.pdf", "a.c", "old.c"});
  EXPECT_EQ(result.code, kExitFailed);
  EXPECT_EQ(result.err, std::string("vekpage: ") + kInvalidDateEncode +
                            "\nvekpage: while checking " + old + "\n");
  EXPECT_EQ(device_.Drawing(), "");
}

TEST_F(CommandLineRunTest, WarningOfThePrinterGoesToStderrAndTheRunGoesOn) {
  MakeFile("a.c", 3);
  warning_ = "The queue lp is paused: the job waits until the queue is resumed";
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {"-y", "a.c"};
    if (quiet) args.insert(args.begin(), "-q");
    const RunResult result = Run(args, "", false, /*stderr_tty=*/true);
    EXPECT_EQ(result.code, kExitOk);
    // At BeginDoc, before the progress display starts.
    EXPECT_THAT(result.err, StartsWith("vekpage: warning: " + warning_ + "\n"));
    if (quiet) {
      EXPECT_EQ(result.err, "vekpage: warning: " + warning_ + "\n");
    }
    EXPECT_THAT(device_.Drawing(), EndsWith("enddoc\n"));
    device_.ClearLog();
  }
}

TEST_F(CommandLineRunTest, PrinterThatCannotBeMadeSaysTheWayOut) {
  MakeFile("a.c", 1);
  struct Case {
    std::vector<std::string> args;
    const char* fault;
    std::string err;
  };
  const Case cases[] = {
      {{"-y", "a.c"}, kNoDefaultPrinter,
       std::string("vekpage: ") + kNoDefaultPrinter + " (give -P QUEUE or -o FILE.pdf)\n"},
      {{"-y", "-P", "nosuch", "a.c"}, kPrinterNotValid,
       std::string("vekpage: ") + kPrinterNotValid + ": nosuch (lpstat -e lists the queues)\n"},
      // A fault of the server is its own message.
      {{"-y", "-P", "lp", "a.c"}, "Cannot reach the print server /run/cups.sock: Refused",
       "vekpage: Cannot reach the print server /run/cups.sock: Refused\n"},
  };
  for (const Case& c : cases) {
    HookedInput input_buffer("", [] {});
    std::istream in(&input_buffer);
    std::ostringstream out;
    std::ostringstream err;
    CommandLineIo io(in, out, err);
    io.current_dir = dir_.path();
    io.make_printer = [&c](const PrintDestination&) -> std::unique_ptr<PrinterDevice> {
      throw EPrinter(c.fault);
    };
    EXPECT_EQ(RunCommandLine(c.args, io), kExitFailed) << c.args[2];
    EXPECT_EQ(err.str(), c.err);
  }
}

TEST_F(CommandLineRunTest, AWordAfterABareHighlightThatIsNoFileSaysHowToNameALanguage) {
  MakeFile("a.c", 1);
  const RunResult missing = Run({"--highlight", "c", "a.c"});
  EXPECT_EQ(missing.code, kExitFailed);
  EXPECT_EQ(missing.err, "vekpage: " + dir_.File("c") +
                             ": No such file or directory (for a language, write "
                             "--highlight=c)\n");
  // Another missing file, or the word as a file that exists, prints as ever.
  const RunResult other = Run({"--highlight", "a.c", "b.c"});
  EXPECT_EQ(other.err, "vekpage: " + dir_.File("b.c") + ": No such file or directory\n");
  MakeFile("c", 1);
  EXPECT_EQ(Run({"-y", "--highlight", "c", "a.c"}).code, kExitOk);
}

// ---------------------------------------------------------------- --form-text

// A binary form resource: the resource header of type 10, then the "TPF0"
// stream with one object and two properties.
std::string SmallForm() {
  std::string stream = "TPF0";
  stream +=
      "\x06TForm1\x05"
      "Form1";
  stream += "\x04Left";
  stream += '\x02';  // 8-bit integer
  stream += '\x0a';
  stream +=
      "\x07"
      "Caption";
  stream += '\x06';  // short string
  stream += "\x04it's";
  stream += '\0';  // end of properties
  stream += '\0';  // end of children
  std::string form = "\xff\x0a";
  form += '\0';
  form += "TFORM1";
  form += '\0';
  form += "\x30\x10";
  const auto size = static_cast<std::uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i) form += static_cast<char>((size >> (8 * i)) & 0xff);
  return form + stream;
}

TEST_F(CommandLineRunTest, FormTextWritesTheDescription) {
  std::ofstream(dir_.File("Unit1.DFM"), std::ios::binary) << SmallForm();
  const RunResult result = Run({"--form-text", "Unit1.DFM"});
  EXPECT_EQ(result.code, kExitOk) << result.err;
  EXPECT_EQ(result.out,
            "object Form1: TForm1\r\n"
            "  Left = 10\r\n"
            "  Caption = 'it'#39's'\r\n"
            "end\r\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(CommandLineRunTest, FormTextFailures) {
  std::ofstream(dir_.File("text.DFM"), std::ios::binary)
      << "object Form1: TForm1\r\nend\r\n";
  const std::string form = SmallForm();
  std::ofstream(dir_.File("short.DFM"), std::ios::binary)
      << form.substr(0, form.size() - 8);

  RunResult invalid = Run({"--form-text", "text.DFM"});
  EXPECT_EQ(invalid.code, kExitFailed);
  EXPECT_EQ(invalid.err, std::string("vekpage: ") + kInvalidStreamFormat + "\n");
  EXPECT_EQ(invalid.out, "");

  RunResult cut = Run({"--form-text", "short.DFM"});
  EXPECT_EQ(cut.code, kExitFailed);
  EXPECT_EQ(cut.err, std::string("vekpage: ") + kStreamReadError + "\n");

  RunResult missing = Run({"--form-text", "none.DFM"});
  EXPECT_EQ(missing.code, kExitFailed);
  EXPECT_EQ(missing.err, "vekpage: Cannot open file " + dir_.File("none.DFM") + "\n");
}

TEST_F(CommandLineRunTest, FormTextOntoAFailingStream) {
  std::ofstream(dir_.File("Unit1.DFM"), std::ios::binary) << SmallForm();
  HookedInput input_buffer("", [] {});
  std::istream in(&input_buffer);
  std::ostream broken(nullptr);  // every write fails
  std::ostringstream err;
  CommandLineIo io(in, broken, err);
  io.current_dir = dir_.path();
  EXPECT_EQ(RunCommandLine({"--form-text", "Unit1.DFM"}, io), kExitFailed);
  EXPECT_EQ(err.str(), std::string("vekpage: ") + kStreamWriteError + "\n");
}

// --preview: the run into a PDF file of a private folder, shown by the
// window; only the window's Print prints, as the options say.
TEST_F(CommandLineRunTest, PreviewPrintsOnlyOnTheWindowsPrint) {
  MakeFile("a.c", 200);
  MakeFile("b.c", 3);
  for (const int answer : {kWindowCancel, kWindowPrint}) {
    destinations_.clear();
    device_.ClearLog();
    std::vector<std::vector<std::string>> shown;
    bool private_folder = false;
    run_window_ = [&](const std::vector<std::string>& args) {
      shown.push_back(args);
      if (args.size() > 1 && args[0] == "--preview") {
        struct stat info {};
        const std::string folder = args[1].substr(0, args[1].rfind('/'));
        private_folder = ::stat(folder.c_str(), &info) == 0 &&
                         (info.st_mode & 0777) == 0700 && info.st_uid == ::getuid();
      }
      return args[0] == "--preview" ? answer : kWindowPrint;
    };
    const RunResult result = Run({"--preview", "-P", "lp", "a.c", "b.c"});
    ASSERT_FALSE(shown.empty());
    ASSERT_GE(destinations_.size(), 1u);
    // The preview: reading order into a PDF file, never the queue.
    EXPECT_EQ(destinations_[0].kind, PrintDestination::Kind::kPdfFile);
    EXPECT_THAT(destinations_[0].name, EndsWith("/preview.pdf"));
    EXPECT_EQ(shown[0], PreviewArguments(destinations_[0].name, false,
                                         {dir_.File("a.c"), dir_.File("b.c")}));
    EXPECT_TRUE(private_folder);
    // The folder goes with the preview.
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::path(destinations_[0].name).parent_path()));
    if (answer == kWindowCancel) {
      EXPECT_EQ(result.code, kExitCancelled);
      EXPECT_EQ(result.err, "vekpage: the preview was cancelled: nothing printed\n");
      EXPECT_EQ(destinations_.size(), 1u);
      EXPECT_EQ(shown.size(), 1u);
    } else {
      EXPECT_EQ(result.code, kExitOk) << result.err;
      ASSERT_EQ(destinations_.size(), 2u);
      EXPECT_EQ(destinations_[1].kind, PrintDestination::Kind::kCupsQueue);
      EXPECT_EQ(destinations_[1].name, "lp");
      // By hand without a terminal: the prompt is the window's box.
      ASSERT_EQ(shown.size(), 2u);
      EXPECT_EQ(shown[1][0], "--second-side");
      EXPECT_THAT(device_.Drawing(), HasSubstr("flush"));
    }
  }
}

TEST_F(CommandLineRunTest, PreviewOfOneSidedRunsSaysSo) {
  MakeFile("a.c", 3);
  std::vector<std::string> shown;
  run_window_ = [&](const std::vector<std::string>& args) {
    shown = args;
    return kWindowCancel;
  };
  Run({"--preview", "--duplex", "off", "-o", "out.pdf", "a.c"});
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[2], "one-sided");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out.pdf")));
}

// With nobody at a terminal (a desktop's "Open with"), a failure of either
// run shows in the window's error box as well as on stderr.
TEST_F(CommandLineRunTest, PreviewFailuresWithoutATerminalShowInTheWindow) {
  std::vector<std::vector<std::string>> shown;
  run_window_ = [&](const std::vector<std::string>& args) {
    shown.push_back(args);
    return kWindowPrint;
  };
  const RunResult result = Run({"--preview", "missing.c"});
  EXPECT_EQ(result.code, kExitFailed);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0][0], "--error");
  EXPECT_EQ(shown[0][1], dir_.File("missing.c") + ": No such file or directory");
  EXPECT_EQ(result.err, "vekpage: " + shown[0][1] + "\n");
  // At a terminal the message is for the terminal only.
  shown.clear();
  Run({"--preview", "missing.c"}, "", /*stdin_tty=*/false, /*stderr_tty=*/true);
  EXPECT_TRUE(shown.empty());
}

TEST(PreviewArgumentsTest, ErrorTextDropsThePrefixAndTheUsageLine) {
  EXPECT_EQ(ErrorArguments("vekpage: no such queue\nvekpage: while printing a.c\n"
                           "Usage: vekpage [OPTIONS] FILE...\n"),
            (std::vector<std::string>{"--error", "no such queue\nwhile printing a.c"}));
}

TEST_F(CommandLineRunTest, PreviewWindowThatFailsPrintsNothing) {
  MakeFile("a.c", 3);
  run_window_ = [](const std::vector<std::string>&) { return 1; };
  const RunResult result = Run({"--preview", "a.c"});
  EXPECT_EQ(result.code, kExitFailed);
  EXPECT_EQ(destinations_.size(), 1u);
}

}  // namespace
}  // namespace vekpage

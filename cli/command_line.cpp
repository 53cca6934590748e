#include "cli/command_line.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "cli/progress_line.h"
#include "cli/window_launcher.h"
#include "forms/form_file.h"
#include "print/print_run.h"
#include "source/byte_source.h"
#include "source/source_errors.h"

namespace vekpage {
namespace {

constexpr char kHelpText[] =
    "Usage: vekpage [OPTIONS] FILE...\n"
    "Prints source files as compact listings, two-sided by hand: the odd pages\n"
    "of every file first, each file from a fresh sheet; then, once the printed\n"
    "sheets are back in the printer, the even pages on their backs.\n"
    "\n"
    "  -l, --layout 1|2|3     1 column portrait at 7 pt, 2 columns landscape at\n"
    "                         7 pt (the default), 3 columns landscape at 5 pt\n"
    "  -o, --output FILE.pdf  write the document to a PDF file (both sides, no\n"
    "                         prompt)\n"
    "  -P, --printer NAME     print on the CUPS queue NAME (default: the default\n"
    "                         destination)\n"
    "      --paper a4|letter  paper of the PDF file (default: /etc/papersize,\n"
    "                         else A4)\n"
    "  -y, --yes              answer OK to the second-side prompt without asking\n"
    "  -v, --verbose          show the page geometry and each file's page count\n"
    "  -q, --quiet            show nothing but errors (no progress display)\n"
    "      --form-text FILE   write the text description of a binary form file\n"
    "                         (.DFM) to stdout\n"
    "      --window [FILE...] open the window (as vekpage alone does) and print\n"
    "                         the files from it at once\n"
    "      --help             show this help and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "When printing on a printer, vekpage asks on the terminal before the second\n"
    "side: Enter (or ok, y) prints it, anything else discards the document.\n"
    "Without a terminal, give --yes.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage error, 3 cancelled at the\n"
    "second-side prompt (the document was discarded).\n";

enum class OptionId {
  kLayout,
  kOutput,
  kPrinter,
  kPaper,
  kYes,
  kVerbose,
  kQuiet,
  kFormText,
  kHelp,
  kVersion,
  kWindow
};

struct OptionSpec {
  char short_name;  // 0 when there is none
  std::string_view long_name;
  bool takes_value;
  OptionId id;
};

constexpr OptionSpec kOptions[] = {
    {'l', "layout", true, OptionId::kLayout},
    {'o', "output", true, OptionId::kOutput},
    {'P', "printer", true, OptionId::kPrinter},
    {0, "paper", true, OptionId::kPaper},
    {'y', "yes", false, OptionId::kYes},
    {'v', "verbose", false, OptionId::kVerbose},
    {'q', "quiet", false, OptionId::kQuiet},
    {0, "form-text", true, OptionId::kFormText},
    {0, "help", false, OptionId::kHelp},
    {0, "version", false, OptionId::kVersion},
    {0, "window", false, OptionId::kWindow},
};

const OptionSpec* FindShort(char c) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.short_name != 0 && spec.short_name == c) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.long_name == name) return &spec;
  }
  return nullptr;
}

void ApplyOption(const OptionSpec& spec, const std::string& spelled,
                 const std::string& value, CommandLineOptions& options, bool& help,
                 bool& version) {
  if (spec.takes_value && value.empty()) {
    throw UsageError("option " + spelled + " needs a value");
  }
  switch (spec.id) {
    case OptionId::kLayout:
      if (value != "1" && value != "2" && value != "3") {
        throw UsageError("layout must be 1, 2 or 3, not \"" + value + "\"");
      }
      options.layout = value[0] - '0';
      break;
    case OptionId::kOutput:
      options.output = value;
      break;
    case OptionId::kPrinter:
      options.printer = value;
      break;
    case OptionId::kPaper: {
      const std::optional<Paper> paper = ParsePaper(value);
      if (!paper) throw UsageError("paper must be a4 or letter, not \"" + value + "\"");
      options.paper = paper;
      break;
    }
    case OptionId::kYes:
      options.yes = true;
      break;
    case OptionId::kVerbose:
      options.verbose = true;
      break;
    case OptionId::kQuiet:
      options.quiet = true;
      break;
    case OptionId::kFormText:
      options.action = CommandLineOptions::Action::kFormText;
      options.form_text_file = value;
      break;
    case OptionId::kHelp:
      help = true;
      break;
    case OptionId::kVersion:
      version = true;
      break;
    case OptionId::kWindow:
      options.action = CommandLineOptions::Action::kWindow;
      break;
  }
}

// Text sink onto an output stream; a stream that fails is a write error.
class StreamTextSink : public TextSink {
 public:
  explicit StreamTextSink(std::ostream& out) : out_(out) {}
  void Write(std::string_view text) override {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out_) throw EWriteError(kStreamWriteError);
  }

 private:
  std::ostream& out_;
};

std::string FormatGeometry(const ListingGeometry& g) {
  std::ostringstream text;
  text << "ListingGeometry: LeftOffset " << g.LeftOffset << ", ColumnCount "
       << g.ColumnCount << ", ColumnWidth " << g.ColumnWidth << ", CharsPerLine "
       << g.CharsPerLine << ", LineHeight " << g.LineHeight << ", LinesPerPage "
       << g.LinesPerPage;
  return text.str();
}

// The command line's side of a print run: the prompt, the progress display,
// the verbose report, and which file was being printed when a failure came.
class CommandLineObserver : public PrintObserver {
 public:
  CommandLineObserver(CommandLineIo& io, const CommandLineOptions& options, bool ask)
      : io_(io), verbose_(options.verbose), ask_(ask) {
    if (io.stderr_is_terminal && !options.quiet) {
      progress_.emplace(io.err, io.terminal_columns);
    }
  }

  bool ConfirmSecondSide(const SecondSideRequest& /*request*/) override {
    current_file_.clear();
    if (!ask_) return true;
    EraseProgress();
    if (io_.discard_typeahead) io_.discard_typeahead();
    io_.err << kSecondSidePrompt << std::flush;
    std::string answer;
    if (!std::getline(io_.in, answer)) {
      // End of input: the terminal's cursor is still behind the question.
      io_.err << '\n';
      return false;
    }
    return IsOkAnswer(answer);
  }

  void GeometryReady(const ListingGeometry& geometry) override {
    if (!verbose_) return;
    EraseProgress();
    io_.out << FormatGeometry(geometry) << '\n' << std::flush;
  }

  bool Progress(const PrintProgress& progress) override {
    current_file_ = progress.file_name;
    first_side_ = progress.first_side;
    if (progress_) {
      std::ostringstream prefix;
      prefix << "side " << (progress.first_side ? 1 : 2) << " of 2, file "
             << progress.file_index + 1 << " of " << progress.file_count;
      if (progress.page > 0) prefix << ", page " << progress.page;
      prefix << ": ";
      progress_->Show(
          FitStatusText(prefix.str(), progress.file_name, progress_->Width()));
    }
    return true;
  }

  void Note(const std::string& text) override {
    if (!verbose_) return;
    EraseProgress();
    io_.out << text << '\n' << std::flush;
  }

  void FilePrinted(const std::string& file_name, bool first_side, int pages) override {
    current_file_.clear();
    if (!verbose_ || !first_side) return;
    EraseProgress();
    io_.out << file_name << ": " << pages << (pages == 1 ? " page" : " pages") << '\n'
            << std::flush;
  }

  void EraseProgress() {
    if (progress_) progress_->Erase();
  }

  // The file whose pass was under way, empty between passes.
  const std::string& CurrentFile() const { return current_file_; }
  bool FirstSide() const { return first_side_; }

 private:
  CommandLineIo& io_;
  bool verbose_;
  bool ask_;
  std::optional<ProgressLine> progress_;
  std::string current_file_;
  bool first_side_ = true;
};

int ReportUsageError(CommandLineIo& io, const std::string& message) {
  io.err << "vekpage: " << message << '\n' << kUsageLine << '\n' << std::flush;
  return kExitUsage;
}

std::string CurrentDirFor(const CommandLineIo& io) {
  return io.current_dir.empty() ? LogicalCurrentDir() : io.current_dir;
}

// Makes relative names absolute, asking for the current folder only when a
// name needs it (so that a removed current folder does not stop absolute
// names).
std::string AbsoluteFor(const std::string& name, const CommandLineIo& io) {
  if (!name.empty() && name[0] == '/') return MakeAbsolutePath(name, "/");
  return MakeAbsolutePath(name, CurrentDirFor(io));
}

void WriteFormText(const CommandLineOptions& options, CommandLineIo& io) {
  const std::string path = AbsoluteFor(options.form_text_file, io);
  std::unique_ptr<FileByteSource> source;
  try {
    source = std::make_unique<FileByteSource>(path);
  } catch (const EInOutError&) {
    // The same message as when a form file in a print run cannot be opened.
    throw EFOpenError("Cannot open file " + path);
  }
  StreamTextSink sink(io.out);
  FormResourceToText(*source, sink);
  source->Close();
  io.out.flush();
  if (!io.out) throw EWriteError(kStreamWriteError);
}

int StartWindow(const CommandLineOptions& options, CommandLineIo& io) {
  // Absolute here, where the shell's view of the current folder is known.
  std::vector<std::string> files;
  files.reserve(options.files.size());
  for (const std::string& name : options.files) files.push_back(AbsoluteFor(name, io));
  if (io.start_window) return io.start_window(files);
  ExecWindowProgram(WindowProgramPath(), files);
}

int Print(const CommandLineOptions& options, CommandLineIo& io) {
  FileList files;
  files.reserve(options.files.size());
  for (const std::string& name : options.files) files.push_back(AbsoluteFor(name, io));

  const std::string output_path = options.output ? AbsoluteFor(*options.output, io) : "";
  PrintDestination destination;
  if (options.output) {
    destination.kind = PrintDestination::Kind::kPdfFile;
    destination.name = output_path;
    destination.paper = options.paper ? *options.paper : DefaultPaper();
  } else {
    destination.kind = PrintDestination::Kind::kCupsQueue;
    destination.name = options.printer.value_or("");
  }

  if (options.output) {
    // The finished PDF replaces whatever file has its name, so a slip such as
    // "-o main.c util.c" would put a listing in place of a source file.
    struct stat target {};
    if (stat(output_path.c_str(), &target) == 0) {
      for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat input {};
        if (stat(files[i].c_str(), &input) == 0 && input.st_dev == target.st_dev &&
            input.st_ino == target.st_ino) {
          return ReportUsageError(io, "the output file " + *options.output +
                                          " is also a file to print (" +
                                          options.files[i] + ")");
        }
      }
    }
  }

  // A PDF file has no sheets to put back, so both sides go through unasked.
  const bool ask = destination.kind == PrintDestination::Kind::kCupsQueue && !options.yes;
  if (ask && !io.stdin_is_terminal) {
    // Checked before anything is printed: a first side with no way to
    // confirm the second would be paper wasted.
    return ReportUsageError(io,
                            "the second-side prompt needs a terminal on stdin; "
                            "give --yes to print both sides without asking");
  }

  CommandLineObserver observer(io, options, ask);
  try {
    std::unique_ptr<PrinterDevice> printer = io.make_printer
                                                 ? io.make_printer(destination)
                                                 : MakeDestinationPrinter(destination);
    const RunOutcome outcome = PrintListings(files, options.layout, *printer, observer);
    observer.EraseProgress();
    if (outcome == RunOutcome::kDiscarded) {
      io.err << kCancelledMessage << '\n' << std::flush;
      return kExitCancelled;
    }
    return kExitOk;
  } catch (const std::exception& e) {
    observer.EraseProgress();
    io.out.flush();
    io.err << "vekpage: " << e.what() << '\n';
    // The message alone rarely names the file (a missing one reads "Invalid
    // argument to date encode"), so say which file it came from.
    if (!observer.CurrentFile().empty()) {
      io.err << "vekpage: while printing " << observer.CurrentFile()
             << (observer.FirstSide() ? " (first side)" : " (second side)") << '\n';
    }
    io.err.flush();
    return kExitFailed;
  }
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineOptions options;
  bool help = false;
  bool version = false;
  bool options_ended = false;
  bool other_options = false;  // any but --window
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string name =
          arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionSpec* spec = FindLong(name);
      const std::string spelled = "--" + name;
      if (spec == nullptr) throw UsageError("unknown option " + spelled);
      std::string value;
      if (equals != std::string::npos) {
        if (!spec->takes_value) throw UsageError("option " + spelled + " takes no value");
        value = arg.substr(equals + 1);
      } else if (spec->takes_value) {
        if (i + 1 >= args.size())
          throw UsageError("option " + spelled + " needs a value");
        value = args[++i];
      }
      ApplyOption(*spec, spelled, value, options, help, version);
      if (spec->id != OptionId::kWindow) other_options = true;
      continue;
    }
    // A bundle of short options; one that takes a value takes the rest of the
    // bundle, or else the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const OptionSpec* spec = FindShort(arg[k]);
      const std::string spelled = std::string("-") + arg[k];
      if (spec == nullptr) throw UsageError("unknown option " + spelled);
      other_options = true;
      std::string value;
      if (spec->takes_value) {
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          throw UsageError("option " + spelled + " needs a value");
        }
        ApplyOption(*spec, spelled, value, options, help, version);
        break;
      }
      ApplyOption(*spec, spelled, value, options, help, version);
    }
  }

  if (help) {
    options.action = CommandLineOptions::Action::kHelp;
    return options;
  }
  if (version) {
    options.action = CommandLineOptions::Action::kVersion;
    return options;
  }
  if (options.action == CommandLineOptions::Action::kWindow) {
    // The window has its own controls for what the options choose.
    if (other_options) throw UsageError("--window takes no other option, only files");
    return options;
  }
  if (options.action == CommandLineOptions::Action::kFormText) {
    if (!options.files.empty()) {
      throw UsageError("--form-text takes one form file and no files to print");
    }
    return options;
  }
  if (options.output && options.printer) {
    throw UsageError(
        "-o and -P exclude each other: a run goes to a PDF file or to a printer");
  }
  if (options.quiet && options.verbose) throw UsageError("-q and -v exclude each other");
  if (options.paper && !options.output) {
    throw UsageError(
        "--paper applies to PDF output (-o) only; a printer uses its own paper");
  }
  if (options.files.empty()) throw UsageError("no file to print");
  return options;
}

std::string MakeAbsolutePath(std::string_view name, std::string_view current_dir) {
  std::string path;
  auto append_segments = [&path](std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('/', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view segment = text.substr(start, end - start);
      if (!segment.empty() && segment != ".") {
        path += '/';
        path += segment;
      }
      start = end + 1;
    }
  };
  if (name.empty() || name[0] != '/') append_segments(current_dir);
  append_segments(name);
  return path.empty() ? "/" : path;
}

std::string LogicalCurrentDir() {
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/') {
    const std::string candidate(pwd);
    const bool plain = candidate.find("/./") == std::string::npos &&
                       candidate.find("/../") == std::string::npos &&
                       !candidate.ends_with("/.") && !candidate.ends_with("/..");
    struct stat named {};
    struct stat here {};
    if (plain && stat(pwd, &named) == 0 && stat(".", &here) == 0 &&
        named.st_dev == here.st_dev && named.st_ino == here.st_ino) {
      return candidate;
    }
  }
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::current_path(error);
  if (error) throw std::runtime_error(error.message());
  return dir.string();
}

bool IsOkAnswer(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return true;
  const std::size_t last = answer.find_last_not_of(" \t\r");
  std::string word(answer.substr(first, last - first + 1));
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word == "ok" || word == "o" || word == "y" || word == "yes";
}

std::unique_ptr<PrinterDevice> MakeDestinationPrinter(
    const PrintDestination& destination) {
  if (destination.kind == PrintDestination::Kind::kPdfFile) {
    return MakePdfFilePrinter(destination.name, destination.paper);
  }
  return MakeCupsPrinter(destination.name);
}

int RunCommandLine(const std::vector<std::string>& args, CommandLineIo& io) {
  CommandLineOptions options;
  try {
    options = ParseCommandLine(args);
  } catch (const UsageError& e) {
    return ReportUsageError(io, e.what());
  }
  switch (options.action) {
    case CommandLineOptions::Action::kHelp:
      io.out << kHelpText << std::flush;
      return kExitOk;
    case CommandLineOptions::Action::kVersion:
      io.out << "vekpage " << VEKPAGE_VERSION << '\n' << std::flush;
      return kExitOk;
    case CommandLineOptions::Action::kFormText:
      try {
        WriteFormText(options, io);
        return kExitOk;
      } catch (const std::exception& e) {
        io.out.flush();
        io.err << "vekpage: " << e.what() << '\n' << std::flush;
        return kExitFailed;
      }
    case CommandLineOptions::Action::kWindow:
      try {
        return StartWindow(options, io);
      } catch (const std::exception& e) {
        io.err << "vekpage: " << e.what() << '\n' << std::flush;
        return kExitFailed;
      }
    case CommandLineOptions::Action::kPrint:
      try {
        return Print(options, io);
      } catch (const std::exception& e) {
        // Failures before the run starts, such as an unreadable current folder.
        io.err << "vekpage: " << e.what() << '\n' << std::flush;
        return kExitFailed;
      }
  }
  return kExitFailed;
}

int RunCommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (args.empty()) args.emplace_back("--window");
  CommandLineIo io(std::cin, std::cout, std::cerr);
  io.stdin_is_terminal = isatty(STDIN_FILENO) == 1;
  io.stderr_is_terminal = isatty(STDERR_FILENO) == 1;
  if (io.stdin_is_terminal) {
    io.discard_typeahead = [] { tcflush(STDIN_FILENO, TCIFLUSH); };
  }
  winsize size{};
  if (io.stderr_is_terminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 &&
      size.ws_col > 0) {
    io.terminal_columns = size.ws_col;
  }
  return RunCommandLine(args, io);
}

}  // namespace vekpage

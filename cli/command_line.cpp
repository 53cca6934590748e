#include "cli/command_line.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "cli/progress_line.h"
#include "cli/window_launcher.h"
#include "forms/form_file.h"
#include "lexer/lexer.h"
#include "print/print_run.h"
#include "source/byte_source.h"
#include "source/source_errors.h"

namespace vekpage {
namespace {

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

// A length of `units` device units as a person reads it: millimetres with
// one decimal when the device says its resolution, else device units.
std::string Length(int units, int units_per_inch) {
  std::ostringstream text;
  if (units_per_inch > 0) {
    text << std::fixed << std::setprecision(1) << units * 25.4 / units_per_inch << " mm";
  } else {
    text << units << " units";
  }
  return text.str();
}

// The -v lines about the page and the listing on it; asks `printer` for the
// paper as measured for the run.
std::string FormatGeometry(const ListingGeometry& g, PrinterDevice& printer) {
  const int per_inch = printer.UnitsPerInch();
  const DevicePoint paper = printer.PhysicalPageSize();
  const DevicePoint offset = printer.PrintingOffset();
  const int right = paper.x - offset.x - printer.PageWidth();
  const int bottom = paper.y - offset.y - printer.PageHeight();
  std::string size = Length(paper.x, per_inch);
  // "215.9 x 279.4 mm", not "215.9 mm x 279.4 mm".
  size.erase(size.rfind(' '));
  std::ostringstream text;
  text << "Page: " << size << " x " << Length(paper.y, per_inch) << ", "
       << (printer.GetOrientation() == Orientation::kLandscape ? "landscape" : "portrait")
       << ", margins " << Length(offset.x, per_inch) << " left, "
       << Length(right, per_inch) << " right, " << Length(offset.y, per_inch) << " top, "
       << Length(bottom, per_inch) << " bottom\n"
       << "Listing: " << g.ColumnCount << (g.ColumnCount == 1 ? " column" : " columns")
       << " of " << g.CharsPerLine << " characters (" << Length(g.ColumnWidth, per_inch)
       << "), " << g.LinesPerPage << " lines per page, " << printer.FontSize() << " pt "
       << printer.FontName();
  return text.str();
}

// "a.c: 5 pages: 3 on the first side, 2 on the second".
std::string FormatPageCount(const std::string& file_name, int pages, DuplexMode duplex) {
  std::ostringstream text;
  text << file_name << ": " << pages << (pages == 1 ? " page" : " pages");
  const int backs = pages / 2;
  if (duplex == DuplexMode::kOff) {
    text << ", one-sided";
  } else if (backs == 0) {
    text << ": on the first side only";
  } else {
    text << ": " << pages - backs << " on the first side, " << backs << " on the second";
  }
  return text.str();
}

// The side and the sides mode in the progress display: "side 1 of 2
// (manual)", "both sides (auto)", "one side (off)".
std::string SideText(const PrintProgress& progress) {
  switch (progress.duplex) {
    case DuplexMode::kAuto:
      return "both sides (auto)";
    case DuplexMode::kOff:
      return "one side (off)";
    case DuplexMode::kManual:
      break;
  }
  return progress.first_side ? "side 1 of 2 (manual)" : "side 2 of 2 (manual)";
}

// What -v says of the sides before the run.
std::string SidesReport(DuplexMode duplex, bool to_pdf) {
  switch (duplex) {
    case DuplexMode::kAuto:
      return to_pdf ? "Sides: auto (every page in reading order, each file from a "
                      "fresh sheet)"
                    : "Sides: auto (the printer prints both sides; each file from a "
                      "fresh sheet)";
    case DuplexMode::kOff:
      return "Sides: off (one-sided, every page in order)";
    case DuplexMode::kManual:
      break;
  }
  return to_pdf ? "Sides: manual (all first sides, then all second sides, for "
                  "printing by hand)"
                : "Sides: manual (the odd pages, then the even pages on the backs of "
                  "the sheets put back)";
}

// The command line's side of a print run: the prompt, the progress display,
// the verbose report, and which file was being printed when a failure came.
class CommandLineObserver : public PrintObserver {
 public:
  // The verbose report goes to `report`.
  CommandLineObserver(CommandLineIo& io, const CommandLineOptions& options, bool ask,
                      std::ostream& report)
      : io_(io), report_(report), verbose_(options.verbose), ask_(ask) {
    if (io.stderr_is_terminal && !options.quiet) {
      progress_.emplace(io.err, io.terminal_columns);
    }
  }

  // Without a terminal to ask on, the run stops before its first side leaves
  // for the printer: a first side that cannot get its second is paper wasted.
  void SecondSideFollows(const SecondSideRequest& /*request*/) override {
    if (ask_ && !io_.stdin_is_terminal) throw UsageError(kNoPromptTerminal);
  }

  bool ConfirmSecondSide(const SecondSideRequest& request) override {
    current_file_.clear();
    if (!ask_) return true;
    EraseProgress();
    if (io_.discard_typeahead) io_.discard_typeahead();
    asked_ = request;
    io_.err << SecondSidePrompt(request.sheets) << std::flush;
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
    if (printer_ != nullptr)
      report_ << FormatGeometry(geometry, *printer_) << '\n' << std::flush;
  }

  bool Progress(const PrintProgress& progress) override {
    current_file_ = progress.file_name;
    first_side_ = progress.first_side;
    duplex_ = progress.duplex;
    if (progress_) {
      std::ostringstream prefix;
      prefix << SideText(progress) << ", file " << progress.file_index + 1 << " of "
             << progress.file_count;
      if (progress.page > 0) prefix << ", page " << progress.page;
      prefix << ": ";
      progress_->Show(
          FitStatusText(prefix.str(), progress.file_name, progress_->Width()));
    }
    return true;
  }

  void Warning(const std::string& text) override {
    EraseProgress();
    io_.err << "vekpage: " << text << '\n' << std::flush;
  }

  void Note(const std::string& text) override {
    if (!verbose_) return;
    EraseProgress();
    report_ << text << '\n' << std::flush;
  }

  void FilePrinted(const std::string& file_name, bool first_side, int pages) override {
    current_file_.clear();
    if (!verbose_ || !first_side) return;
    EraseProgress();
    report_ << FormatPageCount(file_name, pages, duplex_) << '\n' << std::flush;
  }

  // The run's printer, measured for the verbose report; not owned.
  void SetPrinter(PrinterDevice* printer) { printer_ = printer; }

  void EraseProgress() {
    if (progress_) progress_->Erase();
  }

  // The file whose pass was under way, empty between passes.
  const std::string& CurrentFile() const { return current_file_; }
  // " (first side)" or " (second side)" in a run by hand, else empty.
  std::string SideOfFailure() const {
    if (duplex_ != DuplexMode::kManual) return "";
    return first_side_ ? " (first side)" : " (second side)";
  }
  // What the prompt was answered for; nullopt when it did not ask.
  const std::optional<SecondSideRequest>& Asked() const { return asked_; }

 private:
  CommandLineIo& io_;
  std::ostream& report_;
  bool verbose_;
  bool ask_;
  PrinterDevice* printer_ = nullptr;
  std::optional<ProgressLine> progress_;
  std::string current_file_;
  bool first_side_ = true;
  DuplexMode duplex_ = DuplexMode::kManual;
  std::optional<SecondSideRequest> asked_;
};

std::optional<OptionsFileLocation> OptionsFileFor(const CommandLineIo& io) {
  if (io.environment) return FindOptionsFile(io.environment);
  return FindOptionsFile(
      [](const char* name) -> const char* { return std::getenv(name); });
}

// The -v line that says where the run's default options came from.
std::string OptionsFileNote(const CommandLineOptions& options, const CommandLineIo& io) {
  if (options.options_file) return "Options file: " + *options.options_file;
  if (options.no_config) return "Options file: not read (--no-config)";
  const std::optional<OptionsFileLocation> location = OptionsFileFor(io);
  if (location) return "Options file: none (no " + location->path + ")";
  return "Options file: none (HOME is not set)";
}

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
  if (name == "-") return name;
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
  const bool to_stdout = output_path == "-";
  PrintDestination destination;
  destination.jobs = options.run.jobs;
  if (to_stdout) {
    if (io.stdout_is_terminal) {
      return ReportUsageError(io,
                              "a PDF is not for the terminal: send standard output to a "
                              "file or a pipe, or give -o FILE.pdf");
    }
    destination.kind = PrintDestination::Kind::kPdfStream;
    destination.name = "standard output";
    destination.paper = options.paper ? *options.paper : DefaultPaper();
  } else if (options.output) {
    destination.kind = PrintDestination::Kind::kPdfFile;
    destination.name = output_path;
    destination.paper = options.paper ? *options.paper : DefaultPaper();
  } else {
    destination.kind = PrintDestination::Kind::kCupsQueue;
    destination.name = options.printer.value_or("");
  }

  if (options.output) {
    // The finished PDF replaces whatever file has its name, so a slip such as
    // "-o z.DFM z.pas" would put a listing in place of a file it reads; the
    // standard output ("-") may lead to an input as well ("-o - a.c >>a.c").
    try {
      CheckOutputIsNoInput(output_path, files);
    } catch (const EOutputIsInput& e) {
      return ReportUsageError(io, e.what());
    }
  }

  RunOptions run = RunOptionsFor(options);
  // Checked again by the run against the files that its folders hold.
  run.output_file = output_path;
  // Only the sides printed by hand have sheets to put back between them. A
  // run without a terminal stops before its first side is sent when there is
  // a second side to ask for (SecondSideFollows).
  const bool ask = destination.kind == PrintDestination::Kind::kCupsQueue &&
                   run.duplex == DuplexMode::kManual && !options.yes;

  // Standard output carries the PDF, so the report goes beside the messages.
  std::ostream& report = to_stdout ? io.err : io.out;
  if (options.verbose) report << OptionsFileNote(options, io) << '\n' << std::flush;
  CommandLineObserver observer(io, options, ask, report);
  try {
    std::unique_ptr<PrinterDevice> printer = io.make_printer
                                                 ? io.make_printer(destination)
                                                 : MakeDestinationPrinter(destination);
    // A warning does not stop the run; it goes to stderr between the
    // progress display's updates, even with -q (a paused queue prints
    // nothing until someone resumes it).
    printer->SetWarningHandler([&io, &observer](const std::string& message) {
      observer.EraseProgress();
      io.err << "vekpage: warning: " << message << '\n' << std::flush;
    });
    if (options.verbose) {
      report << SidesReport(run.duplex,
                            destination.kind != PrintDestination::Kind::kCupsQueue)
             << '\n'
             << std::flush;
    }
    observer.SetPrinter(printer.get());
    const RunOutcome outcome = PrintListings(files, run, *printer, observer);
    observer.EraseProgress();
    if (outcome == RunOutcome::kDiscarded) {
      // Only a Cancel at the prompt discards a run of the command line.
      io.err << CancelledMessage(
                    observer.Asked().value_or(SecondSideRequest{}).first_side_pages)
             << '\n'
             << std::flush;
      return kExitCancelled;
    }
    return kExitOk;
  } catch (const UsageError& e) {
    observer.EraseProgress();
    io.out.flush();
    return ReportUsageError(io, e.what());
  } catch (const EOutputIsInput& e) {
    // One of the files found in a folder, before anything was printed.
    observer.EraseProgress();
    io.out.flush();
    return ReportUsageError(io, e.what());
  } catch (const std::exception& e) {
    observer.EraseProgress();
    io.out.flush();
    io.err << "vekpage: " << e.what();
    // The reason is the queue's; the way out is the command line's.
    if (dynamic_cast<const ETwoSidedUnsupported*>(&e)) io.err << "; use --duplex manual";
    io.err << '\n';
    // The message alone rarely names the file (a missing one reads "Invalid
    // argument to date encode"), so say which file it came from.
    if (!observer.CurrentFile().empty()) {
      io.err << "vekpage: while printing " << observer.CurrentFile()
             << observer.SideOfFailure() << '\n';
    } else if (const auto* undatable = dynamic_cast<const EUndatableInput*>(&e)) {
      io.err << "vekpage: while checking " << undatable->file() << '\n';
    }
    io.err.flush();
    return kExitFailed;
  }
}

}  // namespace

std::string SecondSidePrompt(int sheets) {
  return "Insert page(s) for second side: " + std::to_string(sheets) +
         (sheets == 1 ? " sheet" : " sheets") + " [OK/cancel]: ";
}

std::string CancelledMessage(int first_side_pages) {
  return "vekpage: printing cancelled; the first side (" +
         std::to_string(first_side_pages) + (first_side_pages == 1 ? " page" : " pages") +
         ") was printed, the second side was discarded";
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
  switch (destination.kind) {
    case PrintDestination::Kind::kPdfFile:
      return MakePdfFilePrinter(destination.name, destination.paper, 600,
                                destination.jobs);
    case PrintDestination::Kind::kPdfStream:
      return MakePdfStreamPrinter(STDOUT_FILENO, destination.name, destination.paper, 600,
                                  destination.jobs);
    case PrintDestination::Kind::kCupsQueue:
      break;
  }
  return MakeCupsPrinter(destination.name, "", destination.jobs);
}

int RunCommandLine(const std::vector<std::string>& args, CommandLineIo& io) {
  CommandLineOptions options;
  try {
    options = ParseCommandLine(
        args,
        [&io]() -> std::optional<OptionsFile> {
          const std::optional<OptionsFileLocation> location = OptionsFileFor(io);
          if (!location) return std::nullopt;
          return ReadOptionsFile(*location, [&io](const std::string& text) {
            io.err << "vekpage: warning: " << text << '\n' << std::flush;
          });
        },
        io.check_language);
  } catch (const UsageError& e) {
    return ReportUsageError(io, e.what());
  }
  switch (options.action) {
    case CommandLineOptions::Action::kHelp:
      io.out << HelpText() << std::flush;
      return kExitOk;
    case CommandLineOptions::Action::kVersion:
      io.out << "vekpage " << VEKPAGE_VERSION << '\n' << std::flush;
      return kExitOk;
    case CommandLineOptions::Action::kListLanguages:
      if (!io.list_languages) {
        io.err << "vekpage: this vekpage was built without highlighting\n" << std::flush;
        return kExitFailed;
      }
      try {
        io.list_languages(io.out);
      } catch (const std::exception& e) {
        io.out.flush();
        io.err << "vekpage: " << e.what() << '\n' << std::flush;
        return kExitFailed;
      }
      io.out.flush();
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

void CheckHighlightLanguage(const std::string& language) {
  bool known = false;
  try {
    known = IsLanguageName(language);
  } catch (const ELexer& e) {
    throw UsageError(e.what());
  }
  if (!known) {
    throw UsageError("no highlighting language \"" + language +
                     "\" (vekpage --list-languages lists them)");
  }
}

void ListHighlightLanguages(std::ostream& out) {
  for (const std::string& name : LanguageNames()) out << name << '\n';
}

int RunCommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (args.empty()) args.emplace_back("--window");
  CommandLineIo io(std::cin, std::cout, std::cerr);
  io.check_language = CheckHighlightLanguage;
  io.list_languages = ListHighlightLanguages;
  io.stdin_is_terminal = isatty(STDIN_FILENO) == 1;
  io.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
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

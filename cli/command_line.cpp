#include "cli/command_line.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>

#include "cli/command_line_options.h"
#include "cli/language_table.h"
#include "cli/paths.h"
#include "cli/preview_run.h"
#include "cli/printable.h"
#include "cli/run_report.h"
#include "cli/window_launcher.h"
#include "forms/form_file.h"
#include "lexer/languages.h"
#include "print/print_run.h"
#include "print/run_inputs.h"
#include "project/git_changes.h"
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

std::optional<OptionsFileLocation> OptionsFileFor(const CommandLineIo& io) {
  if (io.environment) return FindOptionsFile(io.environment);
  return FindOptionsFile(
      [](const char* name) -> const char* { return std::getenv(name); });
}

// What a failure says after "vekpage: ": its message with the control
// characters of names quoted; memory running out is said in words, whatever
// ran out of it.
std::string MessageOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "out of memory";
  return Printable(e.what());
}

// "vekpage" and `args` as a shell would read them back: a word with more
// than letters, digits and -_./=:,+@% in single quotes.
std::string CommandText(const std::vector<std::string>& args) {
  std::string text = "vekpage";
  for (const std::string& arg : args) {
    const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
             std::string_view("-_./=:,+@%").find(c) != std::string_view::npos;
    });
    text += ' ';
    if (plain) {
      text += arg;
      continue;
    }
    text += '\'';
    for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += '\'';
  }
  return text;
}

int ReportUsageError(CommandLineIo& io, const std::string& message) {
  io.err << "vekpage: " << Printable(message) << '\n' << kUsageLine << '\n' << std::flush;
  return kExitUsage;
}

std::string AbsoluteFor(const std::string& name, const CommandLineIo& io) {
  return AbsoluteArgument(name, io.current_dir);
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

// What a failure's message lacks on the command line: the queue's name and
// how to list the queues, how to choose a destination, how to name a
// language. Empty when the message says enough.
std::string WayOut(const std::exception& e, const CommandLineOptions& options,
                   const PrintDestination& destination, const CommandLineIo& io) {
  const std::string message = MessageOf(e);
  if (destination.kind == PrintDestination::Kind::kCupsQueue) {
    if (message == kPrinterNotValid && !destination.name.empty()) {
      return ": " + Printable(destination.name) + " (lpstat -e lists the queues)";
    }
    if (message == kNoDefaultPrinter) return " (give -P QUEUE or -o FILE.pdf)";
  }
  const auto* input = dynamic_cast<const EInputFile*>(&e);
  if (input != nullptr && options.highlight_word &&
      input->reason() == std::strerror(ENOENT) &&
      input->file() == AbsoluteFor(*options.highlight_word, io)) {
    return " (for a language, write --highlight=" + Printable(*options.highlight_word) +
           ")";
  }
  return "";
}

// The revisions of --changes and --changed, checked before anything prints:
// --changes in the work tree of every input (a folder itself, a file its
// folder; once per folder), where a folder outside one prints without bars;
// --changed in every folder input, which must be in a work tree, with git.
// The usage error, or none.
std::optional<std::string> CheckRevisions(const CommandLineOptions& options,
                                          const FileList& files, const CommandLineIo& io) {
  const std::string& changes = options.run.changes;
  const std::string& changed = options.run.changed;
  if (changes.empty() && changed.empty()) return std::nullopt;
  std::set<std::string> checked;
  for (std::size_t i = 0; i < files.size() || (i == 0 && files.empty()); ++i) {
    const bool standard_input = files.empty() || options.files[i] == "-";
    std::error_code error;
    const bool folder_input =
        !standard_input && std::filesystem::is_directory(files[i], error);
    std::string folder = standard_input ? io.current_dir : files[i];
    if (!standard_input && !folder_input)
      folder = std::filesystem::path(folder).parent_path().string();
    if (folder_input && !changed.empty()) {
      switch (CheckRevision(folder, changed)) {
        case RevisionStatus::kKnown:
          break;
        case RevisionStatus::kUnknown:
          return "--changed: unknown revision " + changed;
        case RevisionStatus::kNoWorkTree:
          return "--changed: " + options.files[i] + " is not in a git work tree";
        case RevisionStatus::kNoGit:
          return std::string("--changed: git not found");
      }
    }
    if (!changes.empty() && checked.insert(folder).second &&
        CheckRevision(folder, changes) == RevisionStatus::kUnknown) {
      return "--changes: unknown revision " + changes;
    }
  }
  return std::nullopt;
}

int Print(const CommandLineOptions& options, const std::string& command, CommandLineIo& io) {
  if (options.preview) {
    return PreviewThenPrint(options, io,
                            [&command](const CommandLineOptions& chosen, CommandLineIo& out) {
                              return Print(chosen, command, out);
                            });
  }
  FileList files;
  files.reserve(options.files.size());
  for (const std::string& name : options.files) files.push_back(AbsoluteFor(name, io));

  if (const std::optional<std::string> refused = CheckRevisions(options, files, io)) {
    return ReportUsageError(io, *refused);
  }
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
  run.command = command;
  // Only the sides printed by hand have sheets to put back between them. A
  // run without a terminal stops before its first side is sent when there is
  // a second side to ask for (SecondSideFollows).
  const bool ask = destination.kind == PrintDestination::Kind::kCupsQueue &&
                   run.duplex == DuplexMode::kManual && !options.yes;

  // Standard output carries the PDF, so the report goes beside the messages.
  std::ostream& report = to_stdout ? io.err : io.out;
  if (options.verbose)
    report << OptionsFileNote(options, OptionsFileFor(io)) << '\n' << std::flush;
  RunReport observer(io, options, ask, report);
  try {
    std::unique_ptr<PrinterDevice> printer = io.make_printer
                                                 ? io.make_printer(destination)
                                                 : MakeDestinationPrinter(destination);
    // A warning does not stop the run; it goes to stderr between the
    // progress display's updates, even with -q (a paused queue prints
    // nothing until someone resumes it).
    printer->SetWarningHandler([&io, &observer](const std::string& message) {
      observer.EraseProgress();
      io.err << "vekpage: warning: " << Printable(message) << '\n' << std::flush;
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
    io.err << "vekpage: " << MessageOf(e);
    // The reason is the queue's; the way out is the command line's.
    if (dynamic_cast<const ETwoSidedUnsupported*>(&e)) io.err << "; use --duplex manual";
    io.err << WayOut(e, options, destination, io);
    io.err << '\n';
    // The message alone rarely names the file (a missing one reads "Invalid
    // argument to date encode"), so say which file it came from.
    const bool names_its_file =
        dynamic_cast<const EInputFile*>(&e) != nullptr ||
        dynamic_cast<const EChangedSinceFirstSide*>(&e) != nullptr;
    if (!observer.CurrentFile().empty() && !names_its_file) {
      io.err << "vekpage: while printing " << Printable(observer.CurrentFile())
             << observer.SideOfFailure() << '\n';
    } else if (const auto* undatable = dynamic_cast<const EUndatableInput*>(&e)) {
      io.err << "vekpage: while checking " << Printable(undatable->file()) << '\n';
    }
    io.err.flush();
    return kExitFailed;
  }
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, CommandLineIo& io) {
  CommandLineOptions options;
  try {
    options = ParseCommandLine(
        args,
        [&io]() -> std::optional<OptionsFile> {
          const std::optional<OptionsFileLocation> location = OptionsFileFor(io);
          if (!location) return std::nullopt;
          return ReadOptionsFile(*location, [&io](const std::string& text) {
            io.err << "vekpage: warning: " << Printable(text) << '\n' << std::flush;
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
        io.err << "vekpage: " << MessageOf(e) << '\n' << std::flush;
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
        io.err << "vekpage: " << MessageOf(e) << '\n' << std::flush;
        return kExitFailed;
      }
    case CommandLineOptions::Action::kWindow:
      try {
        return StartWindow(options, io);
      } catch (const std::exception& e) {
        io.err << "vekpage: " << MessageOf(e) << '\n' << std::flush;
        return kExitFailed;
      }
    case CommandLineOptions::Action::kPrint:
      try {
        return Print(options, CommandText(args), io);
      } catch (const std::exception& e) {
        // Failures before the run starts, such as an unreadable current folder.
        io.err << "vekpage: " << MessageOf(e) << '\n' << std::flush;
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

void ListHighlightLanguages(std::ostream& out) { out << LanguageTable(Languages()); }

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

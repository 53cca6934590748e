#ifndef VEKPAGE_CLI_COMMAND_LINE_H_
#define VEKPAGE_CLI_COMMAND_LINE_H_

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_parser.h"
#include "cli/options_file.h"
#include "device/printer_device.h"
#include "device/printers.h"

namespace vekpage {

// Exit codes of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // "vekpage: MESSAGE" on stderr
inline constexpr int kExitUsage = 2;      // bad invocation; usage line on stderr
inline constexpr int kExitCancelled = 3;  // Cancel at the second-side prompt

// The question asked on the terminal before the second side is printed, with
// the number of sheets to put back: "Insert page(s) for second side: 12
// sheets [OK/cancel]: ".
std::string SecondSidePrompt(int sheets);
// What a Cancel at that prompt did: "vekpage: printing cancelled; the first
// side (N pages) was printed, the second side was discarded".
std::string CancelledMessage(int first_side_pages);
// The refusal of a two-sided run by hand that has no terminal to ask on.
inline constexpr char kNoPromptTerminal[] =
    "the second-side prompt needs a terminal on stdin; give --yes to print both "
    "sides without asking";
inline constexpr char kUsageLine[] =
    "Usage: vekpage [OPTIONS] FILE...   (vekpage --help for more)";

// `name` as an absolute path: relative names are put under `current_dir`
// (absolute itself). "." segments and repeated slashes are dropped; ".." is
// kept, because resolving it would need the file system (symbolic links).
std::string MakeAbsolutePath(std::string_view name, std::string_view current_dir);

// The process's current folder as the user's shell names it: $PWD when it is
// absolute, free of "." and ".." and the same folder as ".", else getcwd().
// Raises std::runtime_error with the system's message when neither works.
std::string LogicalCurrentDir();

// True for the answers that mean OK at the second-side prompt: an empty line,
// "ok", "o", "y" or "yes", in any letter case, with blanks around ignored.
bool IsOkAnswer(std::string_view answer);

// Where a print run goes.
struct PrintDestination {
  // kPdfStream: the PDF goes to standard output (-o -).
  enum class Kind { kPdfFile, kPdfStream, kCupsQueue };
  Kind kind = Kind::kCupsQueue;
  // The PDF file's path, "standard output", or the queue ("" = default).
  std::string name;
  Paper paper = Paper::kA4;  // for a PDF file or stream
  int jobs = 0;              // threads that make the pages; 0: one per core
};

// The real printer for `destination`: MakePdfFilePrinter, MakePdfStreamPrinter
// on STDOUT_FILENO, or MakeCupsPrinter.
std::unique_ptr<PrinterDevice> MakeDestinationPrinter(
    const PrintDestination& destination);

// The surroundings of one command-line run, so that tests can supply their
// own streams, terminal flags and printer. The streams belong to the caller.
struct CommandLineIo {
  CommandLineIo(std::istream& in_stream, std::ostream& out_stream,
                std::ostream& err_stream)
      : in(in_stream), out(out_stream), err(err_stream) {}

  std::istream& in;   // answers to the second-side prompt
  std::ostream& out;  // --help, --version, --form-text, -v
  std::ostream& err;  // messages, the prompt, the progress display
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;  // -o - is refused on a terminal
  bool stderr_is_terminal = false;
  int terminal_columns = 80;  // width of the progress display's terminal
  // The folder that relative file names are taken from; empty for
  // LogicalCurrentDir().
  std::string current_dir;
  // Drops what was typed on the terminal before the second-side prompt, so
  // that a key pressed while the first side printed cannot answer it. May be
  // empty.
  std::function<void()> discard_typeahead;
  // The environment, for the options file; empty for the process's own.
  Environment environment;
  // Makes the printer of a print run; empty for MakeDestinationPrinter.
  std::function<std::unique_ptr<PrinterDevice>(const PrintDestination&)> make_printer;
  // Checks the language of --highlight=LANG; empty accepts any name.
  LanguageCheck check_language;
  // Writes the languages of --highlight to the stream, one per line; empty
  // when this program has no highlighting.
  std::function<void(std::ostream&)> list_languages;
  // Starts the window on the (absolute) files of --window and returns the
  // exit code; empty for the window program (ExecWindowProgram), which
  // replaces the process.
  std::function<int(const std::vector<std::string>& files)> start_window;
};

// The LanguageCheck of the program: accepts the names of LanguageNames and
// raises UsageError "no highlighting language \"LANG\" (vekpage
// --list-languages lists them)" for any other, or with the library's message
// when its language map cannot be read.
void CheckHighlightLanguage(const std::string& language);

// The languages of --highlight=LANG, one per line, sorted. Raises ELexer when
// the highlighting library's language map cannot be read.
void ListHighlightLanguages(std::ostream& out);

// Runs the command line `args` (the arguments after the program name) and
// returns the exit code. Catches every failure: "vekpage: MESSAGE" on `err`
// and kExitFailed; a usage error gives its message, the usage line and
// kExitUsage. A print run on a printer (not -o) without --yes needs a
// terminal on stdin for the second-side prompt; without one it stops with
// kExitUsage before the printer is made. So does an output file that is one
// of the files to print (it would be replaced by the listing), and "-o -"
// when stdout is a terminal; with "-o -" the PDF goes to stdout and the -v
// report to `err`. File names,
// the output file's included, are made absolute (MakeAbsolutePath) against
// `current_dir`, except "-" (standard input or output). A print run reads
// the options file (FindOptionsFile in `environment`) unless --no-config is
// given; -v names it. --window hands
// its files, made absolute, to the window. The run takes RunOptionsFor(options).
int RunCommandLine(const std::vector<std::string>& args, CommandLineIo& io);

// The same on the process's stdin, stdout and stderr; no argument at all
// opens the window, as --window does.
int RunCommandLine(int argc, char** argv);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_COMMAND_LINE_H_

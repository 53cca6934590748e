#ifndef VEKPAGE_CLI_COMMAND_LINE_IO_H_
#define VEKPAGE_CLI_COMMAND_LINE_IO_H_

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/destination.h"
#include "cli/option_parser.h"
#include "cli/options_file.h"
#include "device/printer_device.h"
#include "print/print_run.h"

namespace vekpage {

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
  // Runs the window program with `args` (PreviewArguments,
  // SecondSideArguments), waits for it and returns its exit status; empty
  // for RunWindowProgram on WindowProgramPath().
  std::function<int(const std::vector<std::string>& args)> run_window;
  // Asks the second-side prompt elsewhere than on the terminal (the window's
  // box, after a preview's Print without a terminal); true for OK. Empty:
  // on the terminal.
  std::function<bool(const SecondSideRequest& request)> ask_second_side;
};

}  // namespace vekpage

#endif  // VEKPAGE_CLI_COMMAND_LINE_IO_H_

#ifndef VEKPAGE_CLI_COMMAND_LINE_H_
#define VEKPAGE_CLI_COMMAND_LINE_H_

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/command_line_io.h"
#include "cli/exit_codes.h"

namespace vekpage {

inline constexpr char kUsageLine[] =
    "Usage: vekpage [OPTIONS] FILE...   (vekpage --help for more)";

// The LanguageCheck of the program: accepts the names of LanguageNames and
// raises UsageError "no highlighting language \"LANG\" (vekpage
// --list-languages lists them)" for any other, or with the library's message
// when its language map cannot be read.
void CheckHighlightLanguage(const std::string& language);

// The languages of --highlight=LANG as LanguageTable writes them, sorted by
// their human names. Raises ELexer when the highlighting library's language
// map cannot be read.
void ListHighlightLanguages(std::ostream& out);

// Runs the command line `args` (the arguments after the program name) and
// returns the exit code. Catches every failure: "vekpage: MESSAGE" on `err`
// and kExitFailed; a usage error gives its message, the usage line and
// kExitUsage. A print run on a printer (not -o) without --yes needs a
// terminal on stdin for the second-side prompt; without one it stops with
// kExitUsage before the printer is made. So does an output file that is one
// of the files to print (it would be replaced by the listing), and "-o -"
// when stdout is a terminal; with "-o -" the PDF goes to stdout and the -v
// report to `err`. File names, the output file's included, are made absolute
// (AbsoluteArgument) against `current_dir`. A print run reads the options
// file (FindOptionsFile in `environment`) unless --no-config is given; -v
// names it. --window hands its files, made absolute, to the window. The run
// takes RunOptionsFor(options).
int RunCommandLine(const std::vector<std::string>& args, CommandLineIo& io);

// The same on the process's stdin, stdout and stderr; no argument at all
// opens the window, as --window does.
int RunCommandLine(int argc, char** argv);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_COMMAND_LINE_H_

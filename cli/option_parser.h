#ifndef VEKPAGE_CLI_OPTION_PARSER_H_
#define VEKPAGE_CLI_OPTION_PARSER_H_

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/printers.h"
#include "print/run_options.h"

namespace vekpage {

// A command line that cannot be carried out as given. The message says why,
// without the "vekpage: " prefix.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the arguments ask for.
struct CommandLineOptions {
  enum class Action {
    kPrint,
    kFormText,
    kHelp,
    kVersion,
    kListLanguages,
    kWindow,  // the window, which prints `files` at once when there are any
  };
  Action action = Action::kPrint;
  // The run's choices. `run.duplex` is not set by the parser: RunOptionsFor
  // fills it in from `duplex` and the destination.
  RunOptions run;
  std::optional<DuplexMode> duplex;    // --duplex; nullopt when not given
  std::optional<std::string> output;   // -o: a PDF file, "-" for stdout
  std::optional<std::string> printer;  // -P: a CUPS queue
  std::optional<Paper> paper;          // --paper; only with -o
  bool yes = false;
  bool verbose = false;
  bool quiet = false;
  bool no_config = false;                   // --no-config: the options file is skipped
  std::optional<std::string> options_file;  // the options file that was read
  std::string form_text_file;               // --form-text
  std::vector<std::string> files;           // as given, in order

  friend bool operator==(const CommandLineOptions&, const CommandLineOptions&) = default;
};

// The run's choices with the sides mode settled: --duplex when given, else
// kAuto for a PDF file (-o) and kManual for a queue.
RunOptions RunOptionsFor(const CommandLineOptions& options);

// Checks the LANG of --highlight=LANG. Raises UsageError with the whole
// message when there is no such language. An empty check accepts any name.
using LanguageCheck = std::function<void(const std::string& language)>;

// The default options of an options file: one option per line ("--layout=3",
// "--layout 3", "-l 3", "-n"), blank lines and lines starting with "#"
// ignored. `path` names the file in messages.
struct OptionsFile {
  std::string path;
  std::string text;
};

// Gives the options file when a parse needs it; nullopt when there is none.
// May raise UsageError.
using OptionsFileLoader = std::function<std::optional<OptionsFile>()>;

// Parses the arguments that follow the program name. Short options may be
// bundled ("-yv", "-l3", "-oout.pdf"), long ones take "--name=value" or
// "--name value" ("--highlight" takes its language only as
// "--highlight=LANG"), "--" ends the options, and "-" alone is a file name.
// When a single-valued option comes twice the last one counts; --exclude and
// --include add up.
//
// The options file of `load_defaults` (none when it is empty) is read first
// for a print run, unless the command line has --no-config, and its path is
// kept in `options_file`; the command line wins over it: an option of the command line
// replaces the file's, and one that excludes another (-o and -P, -q and -v)
// drops the file's other one (as a later line of the file does an earlier
// one's); --paper from the file is dropped when the run
// does not go to a PDF file. A bad line of the file raises UsageError
// "PATH:LINE: MESSAGE"; a line may not name a file to print nor an action
// (--help, --version, --list-languages, --window, --form-text) nor
// --no-config.
//
// Raises UsageError for an unknown option, a missing or bad value, -o
// together with -P, -q together with -v, --paper without -o, --form-text
// together with files, and a print request with no file. With --help,
// --version or --list-languages the combination and no-file checks are
// skipped (--help wins over --version, which wins over --list-languages), but
// every argument must parse. --window takes any number of files and no other
// option, and the options file does not count for it.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& args,
                                    const OptionsFileLoader& load_defaults = {},
                                    const LanguageCheck& check_language = {});

// The --help text.
std::string HelpText();

}  // namespace vekpage

#endif  // VEKPAGE_CLI_OPTION_PARSER_H_

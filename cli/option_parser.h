#ifndef VEKPAGE_CLI_OPTION_PARSER_H_
#define VEKPAGE_CLI_OPTION_PARSER_H_

// The options of the command line: their names, values and help, and the
// parse of one list of arguments into them.

#include <functional>
#include <optional>
#include <set>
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
  // --preview: the run's pages in the window first; printed on its Print.
  bool preview = false;
  bool verbose = false;
  bool quiet = false;
  bool no_config = false;                   // --no-config: the options file is skipped
  std::optional<std::string> options_file;  // the options file that was read
  std::string form_text_file;               // --form-text
  std::vector<std::string> files;           // as given, in order
  // The file name that came right after a bare --highlight ("--highlight c"),
  // which the user may have meant as its language.
  std::optional<std::string> highlight_word;

  friend bool operator==(const CommandLineOptions&, const CommandLineOptions&) = default;
};

// The run's choices with the sides mode settled: --duplex when given, else
// kAuto for a PDF file (-o) and kManual for a queue.
RunOptions RunOptionsFor(const CommandLineOptions& options);

// Checks the LANG of --highlight=LANG. Raises UsageError with the whole
// message when there is no such language. An empty check accepts any name.
using LanguageCheck = std::function<void(const std::string& language)>;

// The options that one list of arguments gave, by long name ("layout").
using GivenOptions = std::set<std::string>;

// Parses `args` into `options`, over what `options` holds already, and
// returns the options given. Short options may be bundled ("-yv", "-l3",
// "-oout.pdf"), long ones take "--name=value" or "--name value"
// ("--highlight" takes its language only as "--highlight=LANG"), "--" ends
// the options, and "-" alone is a file name; file names are appended to
// `options.files`. When a single-valued option comes twice the last one
// counts; --exclude and --include add up. No option is checked against
// another.
//
// Raises UsageError, naming the option as it was spelled: "unknown option
// -x", "option -l needs a value" (none, or an empty one), "option --yes takes
// no value"; these come before any bad value, and every value is checked,
// also one that a later one replaces ("layout must be 1, 2 or 3, not \"4\"").
// The language of --highlight=LANG is checked last, with `check_language`.
GivenOptions ParseArguments(const std::vector<std::string>& args,
                            CommandLineOptions& options,
                            const LanguageCheck& check_language = {});

// The --help text.
std::string HelpText();

}  // namespace vekpage

#endif  // VEKPAGE_CLI_OPTION_PARSER_H_

#ifndef VEKPAGE_CLI_OPTIONS_FILE_H_
#define VEKPAGE_CLI_OPTIONS_FILE_H_

// The default options of the user's options file: where it is, its text, and
// how its lines and the command line make one set of options.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/option_parser.h"

namespace vekpage {

// Looks up an environment variable: its value, or nullptr when it is not set.
using Environment = std::function<const char*(const char* name)>;

// Where the default options are kept.
struct OptionsFileLocation {
  std::string path;
  bool named = false;  // by VEKPAGE_OPTIONS_FILE, so it must exist
  // The configuration folder the default place is under ($XDG_CONFIG_HOME
  // or ~/.config), whose writers could put any file there; empty for a
  // named file.
  std::string config_home = {};
};

// Says a warning: the text after "vekpage: warning: ".
using OptionsFileWarning = std::function<void(const std::string& text)>;

// VEKPAGE_OPTIONS_FILE when it is set and not empty; else
// $XDG_CONFIG_HOME/vekpage/options when XDG_CONFIG_HOME is an absolute path;
// else $HOME/.config/vekpage/options when HOME is; else nullopt.
std::optional<OptionsFileLocation> FindOptionsFile(const Environment& environment);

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

// The file's text. A default location where nothing exists gives nullopt; a
// named file that does not exist, a file that cannot be read, and one larger
// than 64 KiB raise UsageError "options file PATH: REASON".
//
// Options steer where the run writes, so a file that another user could
// have written is not taken: when the file, the folder it is in (also the
// folder its links lead to) or the location's config_home belongs to
// another user (root aside) or is writable by group or others (a group of
// the user's own alone, and a sticky folder, aside), the file gives nullopt
// and `warn` gets "options file PATH ignored: WHAT is writable by another
// user" (WHAT the file or the folder).
std::optional<OptionsFile> ReadOptionsFile(const OptionsFileLocation& location,
                                           const OptionsFileWarning& warn = {});

// The options of the command line `args` over the defaults of `file`, with
// `file.path` in `options_file`; `given` is what `args` alone gave. The
// command line wins: an option of it replaces the file's, and one that
// excludes another (-o and -P, -q and -v) drops the file's other one, as a
// later line of the file does an earlier one's; --paper from the file is
// dropped when the run does not go to a PDF file. No option is checked
// against another.
//
// A bad line raises UsageError "PATH:LINE: MESSAGE"; a line may not name a
// file to print nor an action (--help, --version, --list-languages,
// --window, --form-text) nor --no-config.
CommandLineOptions LayerOptionsFile(const OptionsFile& file,
                                    const std::vector<std::string>& args,
                                    const GivenOptions& given,
                                    const LanguageCheck& check_language);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_OPTIONS_FILE_H_

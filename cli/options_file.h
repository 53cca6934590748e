#ifndef VEKPAGE_CLI_OPTIONS_FILE_H_
#define VEKPAGE_CLI_OPTIONS_FILE_H_

#include <functional>
#include <optional>
#include <string>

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

}  // namespace vekpage

#endif  // VEKPAGE_CLI_OPTIONS_FILE_H_

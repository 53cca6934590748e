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
};

// VEKPAGE_OPTIONS_FILE when it is set and not empty; else
// $XDG_CONFIG_HOME/vekpage/options when XDG_CONFIG_HOME is an absolute path;
// else $HOME/.config/vekpage/options when HOME is; else nullopt.
std::optional<OptionsFileLocation> FindOptionsFile(const Environment& environment);

// The file's text. A default location where nothing exists gives nullopt; a
// named file that does not exist, a file that cannot be read, and one larger
// than 64 KiB raise UsageError "options file PATH: REASON".
std::optional<OptionsFile> ReadOptionsFile(const OptionsFileLocation& location);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_OPTIONS_FILE_H_

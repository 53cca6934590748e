#ifndef VEKPAGE_CLI_COMMAND_LINE_OPTIONS_H_
#define VEKPAGE_CLI_COMMAND_LINE_OPTIONS_H_

// What a command line asks for: its action, and for a print run the options
// of the command line over the options file's, checked against each other.

#include <string>
#include <vector>

#include "cli/option_parser.h"
#include "cli/options_file.h"

namespace vekpage {

// Parses the arguments that follow the program name (ParseArguments).
//
// The options file of `load_defaults` (none when it is empty) is read first
// for a print run, unless the command line has --no-config, and the command
// line laid over it (LayerOptionsFile). The command line's own errors come
// before the file's.
//
// Raises UsageError for what ParseArguments and LayerOptionsFile refuse, -o
// together with -P, -q together with -v, --paper without -o, --form-text
// together with files, and a print request with no file. With --help,
// --version or --list-languages the combination and no-file checks are
// skipped (--help wins over --version, which wins over --list-languages), but
// every argument must parse. --window takes any number of files and no other
// option, and the options file does not count for it.
CommandLineOptions ParseCommandLine(const std::vector<std::string>& args,
                                    const OptionsFileLoader& load_defaults = {},
                                    const LanguageCheck& check_language = {});

}  // namespace vekpage

#endif  // VEKPAGE_CLI_COMMAND_LINE_OPTIONS_H_

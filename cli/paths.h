#ifndef VEKPAGE_CLI_PATHS_H_
#define VEKPAGE_CLI_PATHS_H_

// The file names of the command line, as the user's shell means them.

#include <string>

namespace vekpage {

// The process's current folder as the user's shell names it: $PWD when it is
// absolute, free of "." and ".." and the same folder as ".", else getcwd().
// Raises std::runtime_error with the system's message when neither works.
std::string LogicalCurrentDir();

// A name of the command line made absolute: "-" (standard input or output)
// stays, a relative name is put under `current_dir`, or LogicalCurrentDir()
// when that is empty, and "." segments and repeated slashes go. ".." is kept,
// because resolving it would need the file system (symbolic links). The
// current folder is asked for only when the name is relative, so that a
// removed current folder does not stop absolute names.
std::string AbsoluteArgument(const std::string& name, const std::string& current_dir);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_PATHS_H_

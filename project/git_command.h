#ifndef VEKPAGE_PROJECT_GIT_COMMAND_H_
#define VEKPAGE_PROJECT_GIT_COMMAND_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/process.h"

namespace vekpage {

// Runs `git -C DIR ARGS...` as a child process (no shell, stdin from
// /dev/null) and collects what it wrote. The caller's settings for some
// other repository (GIT_DIR, GIT_WORK_TREE and the like) and an external
// diff program are not passed on. Raises nothing (see RunProcess).
ProcessResult RunGitIn(const std::string& dir, const std::vector<std::string>& args);

// The same, its output handed to `on_output` as it comes (see
// RunProcessStreaming): returning false ends git there.
ProcessResult RunGitStreaming(const std::string& dir, const std::vector<std::string>& args,
                              const std::function<bool(std::string_view)>& on_output);

// False when neither the folder `dir` nor any folder above it holds a .git
// (a folder, or the file of a linked work tree or submodule): then `dir` is
// in no work tree and git need not be asked. True for a relative `dir`,
// whose folders above are not known. Raises nothing.
bool MayBeInWorkTree(const std::string& dir);

// The first line of `text`, without its line end.
std::string FirstLineOf(const std::string& text);

}  // namespace vekpage

#endif  // VEKPAGE_PROJECT_GIT_COMMAND_H_

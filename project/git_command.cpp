/*
 * Puts together the arguments and environment of each git run, and checks for a .git entry without
 * starting a process. Both ways of running git share the same two helpers, so they differ only in
 * how the output is delivered.
 */
#include "project/git_command.h"

#include <sys/stat.h>

namespace vekpage {
namespace {

std::vector<std::string> GitArgs(const std::string& dir,
                                 const std::vector<std::string>& args) {
  std::vector<std::string> argv{"git", "-C", dir};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> GitEnvironment() {
  // An inherited GIT_DIR would outrank the folder given with -C, and git would answer for another
  // repository.
  return EnvironmentWithout({"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE",
                             "GIT_OBJECT_DIRECTORY", "GIT_CEILING_DIRECTORIES",
                             "GIT_EXTERNAL_DIFF"});
}

}  // namespace

ProcessResult RunGitIn(const std::string& dir, const std::vector<std::string>& args) {
  return RunProcess(GitArgs(dir, args), GitEnvironment());
}

ProcessResult RunGitStreaming(const std::string& dir, const std::vector<std::string>& args,
                              const std::function<bool(std::string_view)>& on_output) {
  return RunProcessStreaming(GitArgs(dir, args), GitEnvironment(), on_output);
}

bool MayBeInWorkTree(const std::string& dir) {
  if (dir.empty() || dir.front() != '/') return true;
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  for (;;) {
    // For "/a/b/" this looks at /a/b/.git, /a/.git and /.git in turn. lstat does not follow links,
    // so a .git that is a dangling link still counts.
    struct stat st {};
    if (::lstat((folder == "/" ? std::string("/.git") : folder + "/.git").c_str(), &st) == 0)
      return true;
    if (folder == "/") return false;
    const std::size_t slash = folder.rfind('/');
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
}

std::string FirstLineOf(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace vekpage

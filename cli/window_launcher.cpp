/*
 * Finds the window program from the running executable's own location and starts it, either in
 * place of the current process or as a child that is waited for. Both ways build a null-terminated
 * argument array that borrows the caller's strings, and both turn a failed start into a
 * std::runtime_error carrying the system's reason.
 */
#include "cli/window_launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace vekpage {

const char* const kWindowProgramFromBin = VEKPAGE_WINDOW_FROM_BIN;

std::string WindowProgramFor(const std::string& exe_path) {
  // The executable's path has its links resolved, so its folder's ".." is the
  // folder's real parent and may be dropped by name alone.
  const std::filesystem::path exe(exe_path);
  return (exe.parent_path() / kWindowProgramFromBin).lexically_normal().string();
}

std::string WindowProgramPath() {
  std::string exe(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
  if (length < 0) {
    throw std::runtime_error(std::string("cannot find the program's own file: ") +
                             std::strerror(errno));
  }
  // readlink cuts a long path silently and adds no terminator, so a completely filled buffer
  // counts as truncated even if the path fitted exactly.
  if (static_cast<std::size_t>(length) >= exe.size()) {
    throw std::runtime_error("cannot find the program's own file: its path is too long");
  }
  exe.resize(static_cast<std::size_t>(length));
  return WindowProgramFor(exe);
}

void ExecWindowProgram(const std::string& program,
                       const std::vector<std::string>& files) {
  std::vector<char*> argv;
  argv.reserve(files.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only when execv has failed, since a successful call never returns.
  throw std::runtime_error("cannot open the window: cannot run " + program + ": " +
                           std::strerror(errno));
}

int RunWindowProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns the error number itself, so the message below uses that value and not
  // errno.
  const int failed =
      posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0) {
    throw std::runtime_error("cannot open the window: cannot run " + program + ": " +
                             std::strerror(failed));
  }
  int status = 0;
  // A signal handled during the wait makes waitpid fail with EINTR while the child is still
  // unreaped, so the wait is repeated.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error("cannot open the window: " + program + ": " +
                               std::strerror(errno));
    }
  }
  // Follows the shells' convention: a child ended by SIGTERM, signal 15, gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace vekpage

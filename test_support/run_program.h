#ifndef VEKPAGE_TEST_SUPPORT_RUN_PROGRAM_H_
#define VEKPAGE_TEST_SUPPORT_RUN_PROGRAM_H_

// Runs a program as a user's shell would, for the tests that run vekpage
// itself or the PDF tools.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support/files.h"

namespace vekpage::test_support {

struct ProgramResult {
  int code = -1;  // the exit code; -1 when the program did not exit
  std::string out;
  std::string err;
};

// Runs `args` (args[0] the program's path) with stdin from `input` and
// stdout and stderr caught in files of `scratch`, made by the test's own
// user. In the child, once its standard files are in place, `in_child`
// runs (when given) and the child exits with 126 when it returns false, as
// when a file cannot be opened; 127 when the program cannot be started.
inline ProgramResult RunProgramWith(const std::vector<std::string>& args,
                                    const std::string& scratch, const std::string& input,
                                    const std::function<bool()>& in_child) {
  const std::string out_path = scratch + "/.stdout";
  const std::string err_path = scratch + "/.stderr";
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || (in_child && !in_child())) {
      _exit(126);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  ProgramResult result;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

// Runs `args` as RunProgramWith does, with nothing more in the child.
inline ProgramResult RunProgram(const std::vector<std::string>& args,
                                const std::string& scratch,
                                const std::string& input = "/dev/null") {
  return RunProgramWith(args, scratch, input, {});
}

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_RUN_PROGRAM_H_

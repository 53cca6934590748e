#ifndef VEKPAGE_TEST_SUPPORT_RUN_PROGRAM_H_
#define VEKPAGE_TEST_SUPPORT_RUN_PROGRAM_H_

// Runs a program as a user's shell would, for the tests that run vekpage
// itself or the PDF tools.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
// stdout and stderr caught in files of `scratch`.
inline ProgramResult RunProgram(const std::vector<std::string>& args,
                                const std::string& scratch,
                                const std::string& input = "/dev/null") {
  const std::string out_path = scratch + "/.stdout";
  const std::string err_path = scratch + "/.stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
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

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_RUN_PROGRAM_H_

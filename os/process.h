#ifndef VEKPAGE_OS_PROCESS_H_
#define VEKPAGE_OS_PROCESS_H_

#include <string>
#include <vector>

namespace vekpage {

// What a child process wrote and how it ended.
struct ProcessResult {
  // False when the program could not be run: not found, not executable, or
  // an exit status of 127, which is how shells and wrappers say the same.
  bool started = false;
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out;  // its standard output
  std::string err;  // its standard error
};

// This process's environment ("NAME=value" each) without the variables
// named in `removed`. Read once here, in the parent, so that a child is
// given an environment that no other thread changes meanwhile.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& removed);

// Runs `args` (args[0] looked up on PATH, no shell) with the environment
// `env` ("NAME=value" each) and waits for it to end. Its standard input
// reads /dev/null; its output and errors are collected through pipes, both
// read as they fill so that neither can block it. The child is made with
// posix_spawnp, so that nothing of this (threaded) process runs in it before
// the program. `args` must not be empty. Raises nothing: a program that
// cannot be run, or pipes that cannot be made, give started false.
ProcessResult RunProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& env);

}  // namespace vekpage

#endif  // VEKPAGE_OS_PROCESS_H_

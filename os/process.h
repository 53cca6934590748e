#ifndef VEKPAGE_OS_PROCESS_H_
#define VEKPAGE_OS_PROCESS_H_

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/unique_fd.h"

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

// A way for another thread to end a child that RunProcessStreaming is
// waiting for, even one that writes nothing: the run watches it beside the
// child's pipes. Stop may come before the run (its child is then ended as
// soon as it starts) and holds for every later run given this object.
// Thread-safe; raises nothing (without an eventfd, a stop is seen at the
// child's next output or end).
class ProcessStop {
 public:
  ProcessStop() noexcept;
  ProcessStop(const ProcessStop&) = delete;
  ProcessStop& operator=(const ProcessStop&) = delete;

  void Stop() noexcept;
  bool Stopped() const noexcept { return stopped_.load(); }
  // Readable once stopped; -1 when none could be made.
  int Fd() const noexcept { return fd_.Get(); }

 private:
  std::atomic<bool> stopped_{false};
  UniqueFd fd_;
};

// Runs `args` as RunProcess does, but hands its standard output to
// `on_output` piece by piece as it comes instead of keeping it (out stays
// empty). When `on_output` returns false the child has said enough: it is
// ended with SIGTERM, the rest of its output is not read, and the result is
// started with status -1; so it is when `stop` (if given) is stopped
// before the child ends. Its errors are collected as RunProcess does.
ProcessResult RunProcessStreaming(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env,
                                  const std::function<bool(std::string_view)>& on_output,
                                  const ProcessStop* stop = nullptr);

// Runs `args` as RunProcessStreaming does, with `input` on the child's
// standard input instead of /dev/null: written to a pipe as the child reads
// it, beside the reading of its output and errors, and closed once all of
// it is written. A child that ends or closes its input early leaves the
// rest unwritten (and this process gets no SIGPIPE for it).
ProcessResult RunProcessFed(const std::vector<std::string>& args,
                            const std::vector<std::string>& env, std::string_view input,
                            const std::function<bool(std::string_view)>& on_output,
                            const ProcessStop* stop = nullptr);

}  // namespace vekpage

#endif  // VEKPAGE_OS_PROCESS_H_

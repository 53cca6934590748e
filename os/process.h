#ifndef VEKPAGE_OS_PROCESS_H_
#define VEKPAGE_OS_PROCESS_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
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
  // It wrote nothing for longer than the run allowed and was ended.
  bool timed_out = false;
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

// A child whose standard input is written as the caller goes: a program
// that answers each line of its input (a filter) can be started before its
// first question is known, so that its start-up overlaps the caller's
// work, and be given each question once the last is answered. Started as
// RunProcess starts a child, its input a pipe. Wait writes the input, reads
// the output and errors, and reaps the child, on one thread; Feed and
// EndInput are called on that thread too (before Wait, or from its
// on_output).
class FedProcess {
 public:
  // Starts `args` (not empty) with the environment `env`. Raises nothing:
  // one that cannot be started gives Started() false, and Wait a result
  // with started false.
  FedProcess(const std::vector<std::string>& args, const std::vector<std::string>& env);
  // A child not yet waited for is ended (SIGTERM) and reaped.
  ~FedProcess();
  FedProcess(const FedProcess&) = delete;
  FedProcess& operator=(const FedProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Adds `text` to what the child is given to read.
  void Feed(std::string_view text);
  // The child's input ends once all that was fed is written.
  void EndInput();
  // Runs the child to its end as RunProcessFed does. With `quiet_limit`
  // above zero, a child that writes nothing to its output for that long is
  // ended with SIGKILL: the result is started, with status -1 and
  // timed_out. Once called, the child is reaped.
  ProcessResult Wait(
      const std::function<bool(std::string_view)>& on_output, const ProcessStop* stop,
      std::chrono::milliseconds quiet_limit = std::chrono::milliseconds(0));

 private:
  pid_t pid_ = -1;
  UniqueFd out_;
  UniqueFd err_;
  UniqueFd in_;
  std::string input_;        // fed, not yet written
  std::size_t written_ = 0;  // of input_
  bool input_ended_ = false;
};

}  // namespace vekpage

#endif  // VEKPAGE_OS_PROCESS_H_

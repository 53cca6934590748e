#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "os/file_io.h"
#include "os/unique_fd.h"

extern char** environ;

namespace vekpage {

namespace {

// The exit status with which a child says its program could not be run.
constexpr int kCannotRun = 127;

// The ends of a pipe; both close-on-exec, so that only the copies a child is
// given as its own descriptors reach it.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
  bool Make() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    read.Reset(ends[0]);
    write.Reset(ends[1]);
    return true;
  }
};

// Pointers into `strings` ending with a null one, as exec takes them.
std::vector<char*> NullTerminated(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Writes what it can of `input` from `*written` on to the non-blocking
// `fd`; false once the child takes no more (the pipe's reader is gone). The
// SIGPIPE such a write raises is held back in this thread and taken, so
// that the process does not end by it.
bool Feed(int fd, std::string_view input, std::size_t* written) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  bool open = true;
  const ssize_t n = ::write(fd, input.data() + *written, input.size() - *written);
  if (n > 0) {
    *written += static_cast<std::size_t>(n);
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    open = false;
    if (errno == EPIPE && !sigismember(&before, SIGPIPE)) {
      const timespec now{0, 0};
      ::sigtimedwait(&pipe_signal, nullptr, &now);
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return open;
}

// Reads both pipes as they fill until both are at their end, the output
// into `on_output`, and writes `input` to `in` (when valid) as the child
// takes it, closing it at the end. False when `on_output` or `stop` asked
// to stop.
bool Collect(UniqueFd& out, UniqueFd& err, UniqueFd& in, std::string_view input,
             std::string& errors, const std::function<bool(std::string_view)>& on_output,
             const ProcessStop* stop) {
  std::size_t written = 0;
  if (in && input.empty()) in.Reset();
  // The third is the stop's, the fourth the child's input: poll skips
  // either when it is -1.
  std::array<pollfd, 4> fds{pollfd{out.Get(), POLLIN, 0}, pollfd{err.Get(), POLLIN, 0},
                            pollfd{stop != nullptr ? stop->Fd() : -1, POLLIN, 0},
                            pollfd{in.Get(), POLLOUT, 0}};
  std::array<char, 65536> buffer;
  int open_fds = 2;
  while (open_fds > 0) {
    if (stop != nullptr && stop->Stopped()) return false;
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[3].fd >= 0 && fds[3].revents != 0) {
      if (!Feed(in.Get(), input, &written) || written == input.size()) {
        in.Reset();
        fds[3].fd = -1;
      }
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ReadResult got = ReadSome(fds[i].fd, buffer.data(), buffer.size());
      if (got.size == 0) {
        fds[i].fd = -1;
        --open_fds;
      } else if (i == 1) {
        errors.append(buffer.data(), got.size);
      } else if (!on_output(std::string_view(buffer.data(), got.size))) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

ProcessStop::ProcessStop() noexcept : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void ProcessStop::Stop() noexcept {
  stopped_.store(true);
  if (fd_) {
    // The counter only grows: once readable, it stays so for every run.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_.Get(), &one, sizeof one);
  }
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& removed) {
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
      env.emplace_back(text);
    }
  }
  return env;
}

ProcessResult RunProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  std::string out;
  ProcessResult result = RunProcessStreaming(args, env, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  result.out = std::move(out);
  return result;
}

namespace {

// Runs `args`, its standard input `input` when `fed`, else /dev/null.
ProcessResult Run(const std::vector<std::string>& args,
                  const std::vector<std::string>& env, bool fed, std::string_view input,
                  const std::function<bool(std::string_view)>& on_output,
                  const ProcessStop* stop) {
  ProcessResult result;
  Pipe out;
  Pipe err;
  Pipe in;
  if (!out.Make() || !err.Make() || (fed && !in.Make())) return result;
  // The parent's end must not block: the child may be writing meanwhile.
  if (fed && ::fcntl(in.write.Get(), F_SETFL, O_NONBLOCK) != 0) return result;
  std::vector<char*> argv = NullTerminated(args);
  std::vector<char*> envp = NullTerminated(env);

  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return result;
  pid_t pid = -1;
  const bool ready =
      (fed ? ::posix_spawn_file_actions_adddup2(&actions, in.read.Get(), 0)
           : ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0)) ==
          0 &&
      ::posix_spawn_file_actions_adddup2(&actions, out.write.Get(), 1) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, err.write.Get(), 2) == 0;
  const bool spawned = ready && ::posix_spawnp(&pid, argv[0], &actions, nullptr,
                                               argv.data(), envp.data()) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the child's ends go, so that the pipes end with
  // the child.
  out.write.Reset();
  err.write.Reset();
  in.read.Reset();
  if (!spawned) return result;

  if (!Collect(out.read, err.read, in.write, input, result.err, on_output, stop)) {
    // Enough was read: the child may still be writing, and the pipe's end
    // goes with it so that it cannot block on a full pipe.
    ::kill(pid, SIGTERM);
    out.read.Reset();
    err.read.Reset();
    in.write.Reset();
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    result.started = true;
    result.status = -1;
    return result;
  }
  in.write.Reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotRun) return result;
  result.started = true;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

ProcessResult RunProcessStreaming(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env,
                                  const std::function<bool(std::string_view)>& on_output,
                                  const ProcessStop* stop) {
  return Run(args, env, false, {}, on_output, stop);
}

ProcessResult RunProcessFed(const std::vector<std::string>& args,
                            const std::vector<std::string>& env, std::string_view input,
                            const std::function<bool(std::string_view)>& on_output,
                            const ProcessStop* stop) {
  return Run(args, env, true, input, on_output, stop);
}

}  // namespace vekpage

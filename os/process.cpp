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
#include <chrono>
#include <cstdint>
#include <mutex>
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

// What a fed child is given to read: `text` from `written` on, then the
// end of its input once `ended`. The pipe goes once the child takes no
// more.
struct FedInput {
  UniqueFd& fd;
  std::string& text;
  std::size_t& written;
  const bool& ended;

  // Drops what is written; closes the pipe when nothing more is to come.
  void Settle() {
    if (written < text.size()) return;
    text.clear();
    written = 0;
    if (ended) fd.Reset();
  }
};

enum class Collected { kEnded, kStopped, kTimedOut };

// Reads both pipes as they fill until both are at their end, the output
// into `on_output`, and writes `input` (when given) as the child takes it,
// closing it at its end. Stops early when `on_output` or `stop` asks to,
// or when `quiet_limit` (above zero) passes with nothing on the output.
Collected Collect(UniqueFd& out, UniqueFd& err, FedInput* input, std::string& errors,
                  const std::function<bool(std::string_view)>& on_output,
                  const ProcessStop* stop, std::chrono::milliseconds quiet_limit) {
  using Clock = std::chrono::steady_clock;
  // The third is the stop's, the fourth the child's input: poll skips
  // either when it is -1.
  std::array<pollfd, 4> fds{pollfd{out.Get(), POLLIN, 0}, pollfd{err.Get(), POLLIN, 0},
                            pollfd{stop != nullptr ? stop->Fd() : -1, POLLIN, 0},
                            pollfd{-1, POLLOUT, 0}};
  std::array<char, 65536> buffer;
  int open_fds = 2;
  Clock::time_point last_output = Clock::now();
  while (open_fds > 0) {
    if (stop != nullptr && stop->Stopped()) return Collected::kStopped;
    if (input != nullptr) input->Settle();
    // Room in the pipe is asked for only while there is something to write.
    fds[3].fd = input != nullptr && input->fd && input->written < input->text.size()
                    ? input->fd.Get()
                    : -1;
    int timeout = -1;
    if (quiet_limit.count() > 0) {
      const auto left = last_output + quiet_limit - Clock::now();
      if (left <= Clock::duration::zero()) return Collected::kTimedOut;
      timeout =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[3].fd >= 0 && fds[3].revents != 0 &&
        !Feed(input->fd.Get(), input->text, &input->written)) {
      // The child takes no more: what is left is not for it.
      input->fd.Reset();
      input->text.clear();
      input->written = 0;
    }
    for (std::size_t i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ReadResult got = ReadSome(fds[i].fd, buffer.data(), buffer.size());
      if (got.size == 0) {
        fds[i].fd = -1;
        --open_fds;
      } else if (i == 1) {
        errors.append(buffer.data(), got.size);
      } else {
        if (!on_output(std::string_view(buffer.data(), got.size)))
          return Collected::kStopped;
        // After the handler, which may have waited itself: the silence is
        // the child's alone.
        last_output = Clock::now();
      }
    }
  }
  return Collected::kEnded;
}

// Children are started one at a time: started side by side from several
// threads, their starts wait for each other and stall this process's other
// threads for milliseconds (each start works in this process's memory map
// until the program replaces it).
std::mutex& SpawnMutex() {
  static std::mutex mutex;
  return mutex;
}

// Spawns `args` with `env`, its output and errors to `out` and `err`, its
// input the pipe `in` when valid, else /dev/null. The child's ends are
// closed here. The child's id, or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            Pipe& out, Pipe& err, Pipe* in) {
  std::vector<char*> argv = NullTerminated(args);
  std::vector<char*> envp = NullTerminated(env);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
  pid_t pid = -1;
  const bool ready =
      (in != nullptr ? ::posix_spawn_file_actions_adddup2(&actions, in->read.Get(), 0)
                     : ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null",
                                                          O_RDONLY, 0)) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, out.write.Get(), 1) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, err.write.Get(), 2) == 0;
  bool spawned = false;
  if (ready) {
    const std::lock_guard one_at_a_time(SpawnMutex());
    spawned =
        ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  }
  ::posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the child's ends go, so that the pipes end with
  // the child.
  out.write.Reset();
  err.write.Reset();
  if (in != nullptr) in->read.Reset();
  return spawned ? pid : -1;
}

void Reap(pid_t pid, int* status) {
  while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

// Collects what the child `pid` writes until it ends (or is ended) and
// reaps it.
ProcessResult Finish(pid_t pid, UniqueFd& out, UniqueFd& err, FedInput* input,
                     const std::function<bool(std::string_view)>& on_output,
                     const ProcessStop* stop, std::chrono::milliseconds quiet_limit) {
  ProcessResult result;
  const Collected collected =
      Collect(out, err, input, result.err, on_output, stop, quiet_limit);
  if (collected != Collected::kEnded) {
    // Enough was read, or the child says nothing: it may still be writing,
    // and the pipes' ends go with it so that it cannot block on a full
    // pipe. One that said nothing for too long may not heed a request.
    ::kill(pid, collected == Collected::kTimedOut ? SIGKILL : SIGTERM);
    out.Reset();
    err.Reset();
    if (input != nullptr) input->fd.Reset();
    int ignored = 0;
    Reap(pid, &ignored);
    result.started = true;
    result.status = -1;
    result.timed_out = collected == Collected::kTimedOut;
    return result;
  }
  if (input != nullptr) input->fd.Reset();
  int status = 0;
  Reap(pid, &status);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotRun) return result;
  result.started = true;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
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

// Runs `args` with its standard input /dev/null.
ProcessResult RunUnfed(const std::vector<std::string>& args,
                       const std::vector<std::string>& env,
                       const std::function<bool(std::string_view)>& on_output,
                       const ProcessStop* stop) {
  Pipe out;
  Pipe err;
  if (!out.Make() || !err.Make()) return ProcessResult{};
  const pid_t pid = Spawn(args, env, out, err, nullptr);
  if (pid < 0) return ProcessResult{};
  return Finish(pid, out.read, err.read, nullptr, on_output, stop,
                std::chrono::milliseconds(0));
}

}  // namespace

ProcessResult RunProcessStreaming(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env,
                                  const std::function<bool(std::string_view)>& on_output,
                                  const ProcessStop* stop) {
  return RunUnfed(args, env, on_output, stop);
}

ProcessResult RunProcessFed(const std::vector<std::string>& args,
                            const std::vector<std::string>& env, std::string_view input,
                            const std::function<bool(std::string_view)>& on_output,
                            const ProcessStop* stop) {
  FedProcess child(args, env);
  child.Feed(input);
  child.EndInput();
  return child.Wait(on_output, stop);
}

FedProcess::FedProcess(const std::vector<std::string>& args,
                       const std::vector<std::string>& env) {
  Pipe out;
  Pipe err;
  Pipe in;
  if (!out.Make() || !err.Make() || !in.Make()) return;
  // The parent's end must not block: the child may be writing meanwhile.
  if (::fcntl(in.write.Get(), F_SETFL, O_NONBLOCK) != 0) return;
  pid_ = Spawn(args, env, out, err, &in);
  if (pid_ < 0) return;
  out_ = std::move(out.read);
  err_ = std::move(err.read);
  in_ = std::move(in.write);
}

FedProcess::~FedProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  out_.Reset();
  err_.Reset();
  in_.Reset();
  int ignored = 0;
  Reap(pid_, &ignored);
}

void FedProcess::Feed(std::string_view text) {
  if (in_ && !input_ended_) input_.append(text);
}

void FedProcess::EndInput() { input_ended_ = true; }

ProcessResult FedProcess::Wait(const std::function<bool(std::string_view)>& on_output,
                               const ProcessStop* stop,
                               std::chrono::milliseconds quiet_limit) {
  if (pid_ <= 0) return ProcessResult{};
  // What on_output feeds meanwhile goes to the same input.
  FedInput input{in_, input_, written_, input_ended_};
  // Should on_output raise, the destructor ends and reaps the child.
  ProcessResult result = Finish(pid_, out_, err_, &input, on_output, stop, quiet_limit);
  pid_ = -1;
  return result;
}

}  // namespace vekpage

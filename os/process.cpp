#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

// Reads both pipes as they fill until both are at their end, the output
// into `on_output`. False when `on_output` asked to stop.
bool Collect(UniqueFd& out, UniqueFd& err, std::string& errors,
             const std::function<bool(std::string_view)>& on_output) {
  std::array<pollfd, 2> fds{pollfd{out.Get(), POLLIN, 0}, pollfd{err.Get(), POLLIN, 0}};
  std::array<char, 65536> buffer;
  int open_fds = 2;
  while (open_fds > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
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

ProcessResult RunProcessStreaming(const std::vector<std::string>& args,
                                  const std::vector<std::string>& env,
                                  const std::function<bool(std::string_view)>& on_output) {
  ProcessResult result;
  Pipe out;
  Pipe err;
  if (!out.Make() || !err.Make()) return result;
  std::vector<char*> argv = NullTerminated(args);
  std::vector<char*> envp = NullTerminated(env);

  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return result;
  pid_t pid = -1;
  const bool ready =
      ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, out.write.Get(), 1) == 0 &&
      ::posix_spawn_file_actions_adddup2(&actions, err.write.Get(), 2) == 0;
  const bool spawned = ready && ::posix_spawnp(&pid, argv[0], &actions, nullptr,
                                               argv.data(), envp.data()) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the writing ends go, so that the pipes end with
  // the child.
  out.write.Reset();
  err.write.Reset();
  if (!spawned) return result;

  if (!Collect(out.read, err.read, result.err, on_output)) {
    // Enough was read: the child may still be writing, and the pipe's end
    // goes with it so that it cannot block on a full pipe.
    ::kill(pid, SIGTERM);
    out.read.Reset();
    err.read.Reset();
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    result.started = true;
    result.status = -1;
    return result;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotRun) return result;
  result.started = true;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace vekpage

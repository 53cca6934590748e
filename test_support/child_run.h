#ifndef VEKPAGE_TEST_SUPPORT_CHILD_RUN_H_
#define VEKPAGE_TEST_SUPPORT_CHILD_RUN_H_

// Code run in a child process of the test: as another local user (the
// tests of what one user can do to another), or with a deadline (a call
// that might never return must fail the test, not hang the suite).

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "test_support/run_program.h"

namespace vekpage::test_support {

// Two users with no name, no groups and no home, as the suite makes them by
// switching the child's ids; only root can, as the suite runs here and in
// CI. Tests that need them skip with a note elsewhere.
inline constexpr uid_t kAttackerUid = 64101;
inline constexpr uid_t kVictimUid = 64102;
inline bool CanActAsOtherUsers() { return ::geteuid() == 0; }
inline constexpr const char* kNeedsRoot =
    "switching to another user needs root (the suite runs as root in CI)";

// Makes this process `uid` (and the group of the same number) for good.
// Returns false when it cannot.
inline bool BecomeUser(uid_t uid) {
  const gid_t gid = static_cast<gid_t>(uid);
  return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
         ::setresuid(uid, uid, uid) == 0;
}

// How a child ended.
struct ChildEnd {
  int code = -1;   // the exit code; -1 when it did not exit
  int signal = 0;  // the signal that ended it, 0 when it exited
  std::string Describe() const {
    if (signal == SIGALRM) return "did not end within its deadline";
    if (signal != 0) return "ended by signal " + std::to_string(signal);
    return "exited with " + std::to_string(code);
  }
};

// Runs `body` in a forked child, which exits with what it returns (127
// when it throws, 126 when it cannot become `as_user`), and waits for it.
// The child is ended by SIGALRM after `deadline_seconds`. Use only what is
// safe after fork in a process without other threads.
inline ChildEnd RunInChild(const std::function<int()>& body,
                           std::optional<uid_t> as_user = std::nullopt,
                           unsigned deadline_seconds = 60) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(deadline_seconds);
    if (as_user && !BecomeUser(*as_user)) ::_exit(126);
    int code = 127;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  ChildEnd end;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return end;
  if (WIFEXITED(status)) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// Runs `body` as RunInChild does, in a child that can start no thread (nor
// process): the user's process limit (RLIMIT_NPROC) is set to one, so that
// std::thread raises std::system_error (EAGAIN) as when the limit is
// reached. Root is never held to that limit, so a root test runs the child
// as kAttackerUid: what `body` reads must be readable by others.
inline ChildEnd RunWithoutThreads(const std::function<int()>& body,
                                  unsigned deadline_seconds = 60) {
  return RunInChild(
      [&body] {
        const struct rlimit one {1, 1};
        if (::setrlimit(RLIMIT_NPROC, &one) != 0) return 125;
        return body();
      },
      CanActAsOtherUsers() ? std::optional<uid_t>(kAttackerUid) : std::nullopt,
      deadline_seconds);
}

// Runs `args` (args[0] the program's path) as the user `uid`, with stdin
// from `input` and stdout and stderr caught; the files that catch them are
// made in `scratch` by the test's own user, so the folder need not be
// writable by `uid`. The program is killed after `deadline_seconds`.
inline ProgramResult RunProgramAs(uid_t uid, const std::vector<std::string>& args,
                                  const std::string& scratch,
                                  const std::string& input = "/dev/null",
                                  unsigned deadline_seconds = 60) {
  return RunProgramWith(args, scratch, input, [uid, deadline_seconds] {
    ::alarm(deadline_seconds);
    return BecomeUser(uid);
  });
}

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_CHILD_RUN_H_

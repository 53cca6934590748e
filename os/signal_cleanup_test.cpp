// Names registered for removal, and the three signals that end a run, each
// tried in a child process of its own.
#include "os/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using vekpage::test_support::TempDir;
using vekpage::test_support::WriteFile;

// The wait status of a child that ran `body` and then exited 0.
int InChild(const std::function<void()>& body) {
  // The child works on copies: handlers, slots and signal masks it changes never reach the test
  // process, so each case starts clean.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A body that a signal ends never returns here. One that does return leaves through _exit,
    // which runs no destructors, so the child's copy of the caller's TempDir doesn't clear the
    // folder the parent still checks.
    body();
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(pid, &status, 0);
  return status;
}

// The parameter is the number of the signal that the child raises.
class SignalCleanupTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalCleanupTest, RemovesRegisteredNamesAndEndsAsTheSignalAsks) {
  const int signal = GetParam();
  TempDir dir;
  const std::string kept = dir.Write("kept", "x");
  const std::string gone = dir.Write("gone", "x");
  const std::string forgotten = dir.Write("forgotten", "x");
  const int status = InChild([&] {
    RegisterRemovalOnSignal(gone);
    // The inner call returns the token of the second slot and the outer one sets that slot free
    // again, so the handler passes over it and the file stays.
    UnregisterRemovalOnSignal(RegisterRemovalOnSignal(forgotten));
    ::raise(signal);
    ::_exit(5);  // not reached: the signal ends the process
  });
  // Had the signal not ended the child, it would have exited with 5 and this would fail.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_TRUE(std::filesystem::exists(forgotten));
  EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_P(SignalCleanupTest, AFolderGoesAfterTheFilesInIt) {
  const int signal = GetParam();
  TempDir dir;
  const std::string emptied = dir.path() + "/emptied";
  const std::string full = dir.path() + "/full";
  ASSERT_TRUE(std::filesystem::create_directory(emptied));
  ASSERT_TRUE(std::filesystem::create_directory(full));
  const std::string inside = dir.Write("emptied/X.TXT", "x");
  const std::string other = dir.Write("full/other", "x");
  const int status = InChild([&] {
    // The folder is registered before the file in it.
    RegisterRemovalOnSignal(emptied);
    // This folder still holds a file when the handler comes to it, so its rmdir fails and changes
    // nothing.
    RegisterRemovalOnSignal(full);
    // Slots are filled in order, so the handler meets the folder in slot 0 before this file in
    // slot 2. Its unlink of the folder fails and only marks it; the rmdir comes in a second pass,
    // when the file is gone.
    RegisterRemovalOnSignal(inside);
    ::raise(signal);
    ::_exit(5);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_FALSE(std::filesystem::exists(inside));
  EXPECT_FALSE(std::filesystem::exists(emptied));
  // A folder that holds a file nobody registered stays, with the file.
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_P(SignalCleanupTest, AForkedChildLeavesItsParentsNamesAlone) {
  const int signal = GetParam();
  TempDir dir;
  const std::string parents = dir.Write("parents", "x");
  const std::string childs = dir.Write("childs", "x");
  // Registered before the fork, so the child inherits a ready slot that carries the parent's
  // process id.
  const int token = RegisterRemovalOnSignal(parents);
  const int status = InChild([&] {
    // This slot gets the child's own id, which is what the handler compares before it removes a
    // name.
    RegisterRemovalOnSignal(childs);
    ::raise(signal);
    ::_exit(5);
  });
  // Done before the assertions, as a failed ASSERT returns from the test and would leave the slot
  // in use for the tests after it.
  UnregisterRemovalOnSignal(token);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(std::filesystem::exists(parents));
  EXPECT_FALSE(std::filesystem::exists(childs));
}

TEST_P(SignalCleanupTest, HeldSignalsWaitForTheHolder) {
  const int signal = GetParam();
  TempDir dir;
  const std::string file = dir.File("late");
  const int status = InChild([&] {
    {
      // The signal raised under this holder stays pending until the inner block closes; by then
      // the name is registered and the handler finds it.
      SignalsHeld held;
      ::raise(signal);
      // Still running: the file is made and registered as one step.
      WriteFile(file, "x");
      RegisterRemovalOnSignal(file);
    }
    ::_exit(5);
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_P(SignalCleanupTest, IgnoredSignalStaysIgnored) {
  const int signal = GetParam();
  TempDir dir;
  const std::string file = dir.Write("kept", "x");
  const int status = InChild([&] {
    ::signal(signal, SIG_IGN);  // as nohup leaves SIGHUP
    // Registration sees that the signal is ignored and installs no handler for it, so the raise
    // has no effect and the body returns, which gives exit status 0.
    RegisterRemovalOnSignal(file);
    ::raise(signal);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
}

// Counted in the child's copy only, so it is 0 again for each signal.
int g_calls = 0;
void CountingHandler(int) { ++g_calls; }

TEST_P(SignalCleanupTest, EarlierHandlerIsCalledAfterTheRemoval) {
  const int signal = GetParam();
  TempDir dir;
  const std::string file = dir.Write("gone", "x");
  const int status = InChild([&] {
    ::signal(signal, CountingHandler);
    // Registration keeps CountingHandler as the previous action. The removal handler calls it and
    // returns without raising the signal again, so the child runs on to its own check.
    RegisterRemovalOnSignal(file);
    ::raise(signal);
    ::_exit(g_calls == 1 && !std::filesystem::exists(file) ? 0 : 6);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalCleanupTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(SignalCleanupLimitsTest, TooLongOrTooManyNamesAreNotRegistered) {
  // Each check that fails exits with a code of its own, 6 to 9, which the parent then prints.
  const int status = InChild([] {
    // PATH_MAX characters leave no room for the closing null in a slot's path.
    if (RegisterRemovalOnSignal(std::string(PATH_MAX, 'x')) != -1) ::_exit(6);
    int last = 0;
    for (int i = 0; i < 16; ++i) {
      last = RegisterRemovalOnSignal("/nonexistent/" + std::to_string(i));
      if (last < 0) ::_exit(7);
    }
    if (RegisterRemovalOnSignal("/nonexistent/more") != -1) ::_exit(8);
    // The slot freed here is the only free one, so the next registration must return the same
    // token.
    UnregisterRemovalOnSignal(last);
    if (RegisterRemovalOnSignal("/nonexistent/again") != last) ::_exit(9);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vekpage

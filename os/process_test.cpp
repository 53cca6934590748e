#include "os/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::Contains;
using ::testing::Not;
using ::vekpage::test_support::ScopedEnv;
using ::vekpage::test_support::TempDir;

ProcessResult Shell(const std::string& script, const std::vector<std::string>& env) {
  return RunProcess({"sh", "-c", script}, env);
}

TEST(ProcessTest, CollectsOutputErrorsAndTheExitStatus) {
  const ProcessResult result = Shell("printf 'out\\n'; printf 'err' >&2; exit 3", {});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "out\n");
  EXPECT_EQ(result.err, "err");
}

TEST(ProcessTest, BothStreamsAreReadAsTheyFill) {
  // More than a pipe holds on each, written in turns: a parent that read one
  // stream to its end first would leave the child blocked on the other.
  const ProcessResult result = Shell(
      "i=0; while [ $i -lt 2000 ]; do "
      "echo 0123456789012345678901234567890123456789012345678901234567890123456789; "
      "echo 0123456789012345678901234567890123456789012345678901234567890123456789 >&2; "
      "i=$((i+1)); done",
      {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.size(), 2000u * 71);
  EXPECT_EQ(result.err.size(), 2000u * 71);
}

TEST(ProcessTest, TheChildGetsTheEnvironmentGivenAndNoInput) {
  const ScopedEnv parent("VEKPAGE_PROCESS_TEST_PARENT", "parent");
  const ProcessResult result =
      Shell("echo \"[$VEKPAGE_PROCESS_TEST_PARENT][$GIVEN]\"; cat; echo \"[$?]\"",
            {"GIVEN=given value", "PATH=/usr/bin:/bin"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "[][given value]\n[0]\n");
}

TEST(ProcessTest, EnvironmentWithoutLeavesOutTheNamesAndKeepsTheRest) {
  const ScopedEnv gone("VEKPAGE_PROCESS_TEST_GONE", "x");
  const ScopedEnv kept("VEKPAGE_PROCESS_TEST_KEPT", "a=b");
  const ScopedEnv prefix("VEKPAGE_PROCESS_TEST_GONE_NOT", "y");
  const std::vector<std::string> env = EnvironmentWithout({"VEKPAGE_PROCESS_TEST_GONE"});
  EXPECT_THAT(env, Contains("VEKPAGE_PROCESS_TEST_KEPT=a=b"));
  EXPECT_THAT(env, Contains("VEKPAGE_PROCESS_TEST_GONE_NOT=y"));
  EXPECT_THAT(env, Not(Contains("VEKPAGE_PROCESS_TEST_GONE=x")));
  const ProcessResult result = Shell("echo \"[$VEKPAGE_PROCESS_TEST_GONE]\"", env);
  EXPECT_EQ(result.out, "[]\n");
}

TEST(ProcessTest, AProgramThatCannotBeRunIsNotStarted) {
  const ProcessResult missing =
      RunProcess({"vekpage-no-such-program"}, {"PATH=/usr/bin"});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.status, -1);
  // 127 is how a shell says it could not run the program either.
  const ProcessResult shell_says = Shell("echo gone >&2; exit 127", {});
  EXPECT_FALSE(shell_says.started);
  EXPECT_EQ(shell_says.err, "gone\n");
}

TEST(ProcessTest, StreamingHandsOverTheOutputAsItComes) {
  std::string pieces;
  const ProcessResult result = RunProcessStreaming(
      {"sh", "-c", "printf 'one\\n'; printf 'two' >&2; printf 'three'"},
      {"PATH=/usr/bin:/bin"}, [&pieces](std::string_view piece) {
        pieces.append(piece);
        return true;
      });
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(pieces, "one\nthree");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "two");
}

TEST(ProcessTest, StreamingStopsAChildThatWouldNeverEnd) {
  // yes writes for ever: only the stop ends it.
  std::size_t read = 0;
  const ProcessResult result = RunProcessStreaming({"yes"}, {"PATH=/usr/bin:/bin"},
                                                   [&read](std::string_view piece) {
                                                     read += piece.size();
                                                     return read < 100000;
                                                   });
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.status, -1);
  EXPECT_GE(read, 100000u);
}

TEST(ProcessTest, AStopFromAnotherThreadEndsAChildThatWritesNothing) {
  ProcessStop stop;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.Stop();
  });
  const auto start = std::chrono::steady_clock::now();
  // Without the stop, sleep would keep the run waiting for a minute.
  const ProcessResult result = RunProcessStreaming(
      {"sleep", "60"}, {"PATH=/usr/bin:/bin"}, [](std::string_view) { return true; },
      &stop);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.status, -1);
  EXPECT_TRUE(stop.Stopped());
  // A stop holds for the runs after it: their children are ended at once.
  const ProcessResult later = RunProcessStreaming(
      {"sleep", "60"}, {"PATH=/usr/bin:/bin"}, [](std::string_view) { return true; },
      &stop);
  EXPECT_EQ(later.status, -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // A run not stopped ends as its child does.
  ProcessStop unused;
  const ProcessResult ended = RunProcessStreaming(
      {"sh", "-c", "exit 4"}, {"PATH=/usr/bin:/bin"},
      [](std::string_view) { return true; }, &unused);
  EXPECT_EQ(ended.status, 4);
}

TEST(ProcessTest, AFedChildReadsItsInputWhileItsOutputIsRead) {
  // More than the pipes hold both ways: a parent that wrote it all before
  // reading would wait for ever on a child blocked on its output.
  std::string input;
  for (int i = 0; i < 40000; ++i) input += "line " + std::to_string(i) + "\n";
  std::string out;
  const auto keep = [&out](std::string_view piece) {
    out.append(piece);
    return true;
  };
  const ProcessResult copied =
      RunProcessFed({"cat"}, {"PATH=/usr/bin:/bin"}, input, keep);
  EXPECT_EQ(copied.status, 0);
  EXPECT_EQ(out, input);
  // A child that reads a little and ends, or reads nothing: the rest stays
  // unwritten and this process goes on (no SIGPIPE ends it).
  out.clear();
  const ProcessResult head =
      RunProcessFed({"head", "-c", "5"}, {"PATH=/usr/bin:/bin"}, input, keep);
  EXPECT_EQ(head.status, 0);
  EXPECT_EQ(out, "line ");
  out.clear();
  const ProcessResult none = RunProcessFed({"true"}, {"PATH=/usr/bin:/bin"}, input, keep);
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(out, "");
  // No input: the child reads its end at once.
  const ProcessResult empty =
      RunProcessFed({"sh", "-c", "cat; echo end"}, {"PATH=/usr/bin:/bin"}, "", keep);
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(out, "end\n");
}

TEST(ProcessTest, AFedChildIsGivenEachLineOnceItAnsweredTheLast) {
  // A filter that answers each line it reads: the next question is written
  // from what the answer says, while the same child runs.
  FedProcess child(
      {"sh", "-c", "while read -r q; do echo \"answer $q\"; done; echo done"},
      {"PATH=/usr/bin:/bin"});
  ASSERT_TRUE(child.Started());
  child.Feed("1\n");
  std::string out;
  int asked = 1;
  const ProcessResult result = child.Wait(
      [&](std::string_view piece) {
        out.append(piece);
        // One question at a time: the next once the last is answered.
        if (out.size() >= 9 && out.back() == '\n' &&
            out.find("done") == std::string::npos) {
          if (asked < 3) {
            child.Feed(std::to_string(++asked) + "\n");
          } else {
            child.EndInput();
          }
        }
        return true;
      },
      nullptr);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.status, 0);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(out, "answer 1\nanswer 2\nanswer 3\ndone\n");
}

TEST(ProcessTest, AFedChildThatSaysNothingForTooLongIsEnded) {
  // Its id first, then nothing: it is ended and reaped, whatever it does
  // with a polite request to end.
  FedProcess child({"sh", "-c", "echo $$; trap '' TERM; while :; do sleep 1; done"},
                   {"PATH=/usr/bin:/bin"});
  child.Feed("question\n");
  std::string out;
  const ProcessResult result = child.Wait(
      [&out](std::string_view piece) {
        out.append(piece);
        return true;
      },
      nullptr, std::chrono::seconds(2));
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.timed_out);
  EXPECT_EQ(result.status, -1);
  const pid_t pid = static_cast<pid_t>(std::stol(out));
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  // One that answers within the limit each time is not ended, however long
  // it runs in all.
  FedProcess slow({"sh", "-c", "for i in 1 2 3 4 5; do sleep 0.5; echo $i; done"},
                  {"PATH=/usr/bin:/bin"});
  slow.EndInput();
  const ProcessResult answered = slow.Wait([](std::string_view) { return true; }, nullptr,
                                           std::chrono::seconds(2));
  EXPECT_FALSE(answered.timed_out);
  EXPECT_EQ(answered.status, 0);
  // The time its output's handler takes is not the child's silence.
  FedProcess waited({"sh", "-c", "echo a; sleep 0.1; echo b"}, {"PATH=/usr/bin:/bin"});
  waited.EndInput();
  std::string pieces;
  const ProcessResult patient = waited.Wait(
      [&pieces](std::string_view piece) {
        pieces.append(piece);
        if (pieces == "a\n") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return true;
      },
      nullptr, std::chrono::seconds(1));
  EXPECT_FALSE(patient.timed_out);
  EXPECT_EQ(pieces, "a\nb\n");
}

TEST(ProcessTest, AFedChildThatIsNeverWaitedForIsEnded) {
  TempDir dir;
  const std::string file = dir.File("pid");
  pid_t pid = 0;
  {
    FedProcess child({"sh", "-c", "echo $$ > \"$1\"; exec sleep 60", "sh", file},
                     {"PATH=/usr/bin:/bin"});
    ASSERT_TRUE(child.Started());
    // Once it has said who it is (a few seconds at most).
    for (int i = 0; i < 10000 && pid == 0; ++i) {
      std::ifstream in(file);
      if (!(in >> pid)) {
        pid = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    ASSERT_GT(pid, 0);
  }
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  FedProcess missing({"vekpage-no-such-program"}, {"PATH=/usr/bin:/bin"});
  EXPECT_FALSE(missing.Started());
  EXPECT_FALSE(missing.Wait([](std::string_view) { return true; }, nullptr).started);
}

TEST(ProcessTest, ASignalEndsItWithStatusMinusOne) {
  const ProcessResult result = Shell("kill -TERM $$", {});
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.status, -1);
}

}  // namespace
}  // namespace vekpage

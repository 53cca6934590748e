/*
 * Checks the route to the window program from both ends: how its path is derived from an
 * executable's path, and how the command line parses --window and passes the files on. The
 * command-line tests replace the start callback of CommandLineIo with a lambda that records the
 * call, so they start no program.
 */
#include "cli/window_launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_line_options.h"
#include "test_support/expect_throw.h"

namespace vekpage {
namespace {

using ::testing::StartsWith;

TEST(WindowProgramTest, SitsInLibexecBesideBin) {
  EXPECT_EQ(std::string(kWindowProgramFromBin), "../libexec/vekpage/vekpage-window");
  EXPECT_EQ(WindowProgramFor("/usr/bin/vekpage"), "/usr/libexec/vekpage/vekpage-window");
  EXPECT_EQ(WindowProgramFor("/opt/vp/build/bin/vekpage"),
            "/opt/vp/build/libexec/vekpage/vekpage-window");
}

TEST(WindowProgramTest, OfTheRunningProgramIsBesideItsFolder) {
  // The test binary lives in the build tree's bin/, next to `vekpage`.
  EXPECT_EQ(WindowProgramPath(),
            std::string(VEKPAGE_BINARY_DIR) + "/libexec/vekpage/vekpage-window");
}

// A successful exec would replace the test process itself, so only the failing case can be tried
// here; the exception is what brings control back.
TEST(WindowProgramTest, MissingProgramRaisesWithItsName) {
  EXPECT_THROW_MSG(ExecWindowProgram("/nonexistent/vekpage-window", {"a.c"}),
                   std::runtime_error,
                   "cannot open the window: cannot run /nonexistent/vekpage-window: No "
                   "such file or directory");
}

struct WindowCase {
  std::vector<std::string> args;
  std::vector<std::string> files;
};

class WindowParseTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowParseTest, TakesFilesOnly) {
  const CommandLineOptions options = ParseCommandLine(GetParam().args);
  EXPECT_EQ(options.action, CommandLineOptions::Action::kWindow);
  EXPECT_EQ(options.files, GetParam().files);
}

// The option may stand before or after the files, no files at all is allowed, and after "--" even
// "-l" is taken as a file name.
INSTANTIATE_TEST_SUITE_P(Cases, WindowParseTest,
                         ::testing::Values(WindowCase{{"--window"}, {}},
                                           WindowCase{{"--window", "a.c", "b.pas"},
                                                      {"a.c", "b.pas"}},
                                           WindowCase{{"a.c", "--window"}, {"a.c"}},
                                           WindowCase{{"--window", "--", "-l"}, {"-l"}}));

TEST(WindowParseTest, RefusesOtherOptions) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--window", "-l", "3"},
                                             {"-y", "--window", "a.c"},
                                             {"--window", "-o", "x.pdf", "a.c"}}) {
    // Every list has at least two elements, so args[1] exists and tells the cases apart in a
    // failure report.
    EXPECT_THROW_MSG(ParseCommandLine(args), UsageError,
                     "--window takes no other option, only files")
        << args[1];
  }
}

TEST(WindowRunTest, HandsAbsoluteFilesToTheWindow) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  CommandLineIo io(in, out, err);
  // Relative names are resolved against this folder and not the real working directory, so the
  // expected paths hold wherever the test runs.
  io.current_dir = "/home/u/src";
  std::vector<std::string> started;
  io.start_window = [&started](const std::vector<std::string>& files) {
    started = files;
    return 7;
  };
  EXPECT_EQ(RunCommandLine({"--window", "a.c", "/etc/b.pas", "./x/../c.c"}, io), 7);
  // The leading "./" goes but "x/.." stays: dropping that by name could lead to another file if x
  // were a symbolic link.
  EXPECT_EQ(started, (std::vector<std::string>{"/home/u/src/a.c", "/etc/b.pas",
                                               "/home/u/src/x/../c.c"}));
  EXPECT_EQ(err.str(), "");
}

TEST(WindowRunTest, UsageErrorDoesNotStartIt) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  CommandLineIo io(in, out, err);
  bool started = false;
  io.start_window = [&started](const std::vector<std::string>&) {
    started = true;
    return 0;
  };
  // The options are refused before the callback is reached, so the exit code and the message come
  // from RunCommandLine alone.
  EXPECT_EQ(RunCommandLine({"--window", "-q"}, io), kExitUsage);
  EXPECT_FALSE(started);
  EXPECT_THAT(err.str(), StartsWith("vekpage: --window takes no other option"));
}

}  // namespace
}  // namespace vekpage

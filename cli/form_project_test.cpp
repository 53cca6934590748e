// A Delphi project as real ones are: units with their forms beside them,
// stored as text or binary, spelled .dfm or .DFM, printed whole by the
// program itself; and several runs at once on it, each converting in a
// scratch folder of its own.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "forms/form_fixture.h"
#include "test_support/files.h"
#include "test_support/pdf_tools.h"
#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::HasSubstr;
using ::vekpage::test_support::ExpectSoundPdf;
using ::vekpage::test_support::ReadFile;
using ::vekpage::test_support::RunProgram;
using ::vekpage::test_support::TempDir;
using ::vekpage::test_support::WriteFile;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

std::string Numbered(const char* pattern, int i) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, i);
  return text;
}

// The units of a project of `units` units under `folder`: Unit0000.pas on,
// each with a form whose caption is "Form NNNN". Even units have a text
// form, odd ones a binary one; every third form's extension is in capitals.
void MakeProject(const std::string& folder, int units) {
  ::mkdir(folder.c_str(), 0700);
  for (int i = 0; i < units; ++i) {
    const std::string unit = Numbered("Unit%04d", i);
    const std::string form_name = Numbered("TForm%04d", i);
    WriteFile(
        folder + "/" + unit + ".pas",
        "unit " + unit + ";\n\ninterface\n\nimplementation\n\n{$R *.dfm}\n\nend.\n");
    const std::string caption = Numbered("Form %04d", i);
    const std::string form = folder + "/" + unit + (i % 3 == 0 ? ".DFM" : ".dfm");
    if (i % 2 == 0) {
      WriteFile(form, "object " + Numbered("Form%04d", i) + ": " + form_name +
                          "\r\n  Caption = '" + caption + "'\r\nend\r\n");
    } else {
      FormBuilder body;
      body.Object(form_name, Numbered("Form%04d", i)).Property("Caption").String(caption);
      body.Property("Width").Int16(320).End().End();
      WriteFile(form, FormResource(body));
    }
  }
}

// The entries of `folder` whose names begin with "run-".
std::vector<std::string> RunFolders(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("run-", 0) == 0) names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// Starts vekpage with `args` and the private folder under `tmp`, its output
// in `log`; returns the child's pid.
pid_t StartRun(const std::vector<std::string>& args, const std::string& tmp,
               const std::string& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    std::FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (out == nullptr || ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(kVekpage.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int ExitCode(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FormProjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = dir_.path() + "/project";
    tmp_ = dir_.path() + "/tmp";
    ASSERT_EQ(::mkdir(tmp_.c_str(), 0700), 0);
    private_ = tmp_ + "/vekpage-" + std::to_string(::geteuid());
    MakeProject(project_, kUnits);
  }

  static constexpr int kUnits = 200;
  TempDir dir_;
  std::string project_;
  std::string tmp_;
  std::string private_;
};

TEST_F(FormProjectTest, PrintsEveryUnitAndEveryFormWithTheContents) {
  const std::string pdf = dir_.path() + "/project.pdf";
  const std::string log = dir_.path() + "/run.log";
  const int code =
      ExitCode(StartRun({"--toc", "--duplex=off", "-o", pdf, project_}, tmp_, log));
  ASSERT_EQ(code, 0) << ReadFile(log);
  ExpectSoundPdf(pdf);
  const std::string text = RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir_.path()).out;
  // The contents names the folder it lists, as a header shows a path.
  const std::string folder = project_;
  EXPECT_THAT(text, HasSubstr("page 1: contents of " + folder + " @ "));
  for (int i = 0; i < kUnits; ++i) {
    const std::string unit = Numbered("Unit%04d", i);
    EXPECT_THAT(text, HasSubstr("unit " + unit + ";")) << unit;
    EXPECT_THAT(text, HasSubstr("Caption = '" + Numbered("Form %04d", i) + "'")) << unit;
    // Converted from binary: the text the converter writes, never the bytes.
    if (i % 2 == 1) {
      EXPECT_THAT(text, HasSubstr("Width = 320")) << unit;
    }
  }
  EXPECT_EQ(text.find("TPF0"), std::string::npos);
  EXPECT_EQ(RunFolders(private_), std::vector<std::string>{});
}

TEST_F(FormProjectTest, FourRunsAtOnceAllSucceed) {
  std::vector<pid_t> runs;
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    runs.push_back(StartRun({"--toc", "-o", dir_.path() + "/run" + n + ".pdf", project_},
                            tmp_, dir_.path() + "/run" + n + ".log"));
  }
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(ExitCode(runs[i]), 0) << ReadFile(dir_.path() + "/run" + n + ".log");
  }
  for (int i = 0; i < 4; ++i) {
    const std::string pdf = dir_.path() + "/run" + std::to_string(i) + ".pdf";
    ExpectSoundPdf(pdf);
    const std::string text =
        RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir_.path()).out;
    EXPECT_THAT(text, HasSubstr(Numbered("Caption = 'Form %04d'", kUnits - 1))) << pdf;
  }
  // Each run's folder went with it.
  EXPECT_EQ(RunFolders(private_), std::vector<std::string>{});
}

TEST_F(FormProjectTest, AnEndedRunLeavesNoScratchFolder) {
  // Slow enough to be ended while it converts: each run prints the project
  // several times over, form by form.
  std::vector<std::string> args = {"-o", dir_.path() + "/ended.pdf"};
  for (int i = 0; i < 20; ++i) args.push_back(project_);
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const pid_t pid = StartRun(args, tmp_, dir_.path() + "/ended.log");
    // Until the run has made its folder (a few seconds, longer on a loaded
    // machine under the sanitizers).
    bool made = false;
    for (int wait = 0; wait < 6000 && !made; ++wait) {
      made = !RunFolders(private_).empty();
      if (!made) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(made);
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << status << " " << ReadFile(dir_.path() + "/ended.log");
    EXPECT_EQ(RunFolders(private_), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vekpage

#include "cli/preview_run.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "cli/command_line.h"
#include "cli/paths.h"
#include "cli/window_launcher.h"

namespace vekpage {

namespace {

// A folder that only the user can enter, removed with what it holds when the
// object goes.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
        "/vekpage-preview-XXXXXX";
    // mkdtemp makes it with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder for the preview in " +
                               std::filesystem::path(pattern).parent_path().string() +
                               ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() { Remove(); }

  const std::string& path() const { return path_; }
  void Remove() noexcept {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }

 private:
  std::string path_;
};

int RunWindow(CommandLineIo& io, const std::vector<std::string>& args) {
  if (io.run_window) return io.run_window(args);
  return RunWindowProgram(WindowProgramPath(), args);
}

}  // namespace

std::vector<std::string> PreviewArguments(const std::string& pdf, bool one_sided,
                                          const std::vector<std::string>& files) {
  std::vector<std::string> args{"--preview", pdf, one_sided ? "one-sided" : "two-sided"};
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

std::vector<std::string> SecondSideArguments(const SecondSideRequest& request) {
  return {"--second-side", std::to_string(request.sheets),
          std::to_string(request.first_side_pages)};
}

int PreviewThenPrint(const CommandLineOptions& options, CommandLineIo& io,
                     const PrintFunction& print) {
  CommandLineOptions to_print = options;
  to_print.preview = false;
  const DuplexMode sides = RunOptionsFor(to_print).duplex;

  PrivateFolder folder;
  CommandLineOptions preview = to_print;
  preview.output = folder.path() + "/preview.pdf";
  preview.printer.reset();
  if (!preview.paper) preview.paper = DefaultPaper();
  preview.duplex = sides == DuplexMode::kOff ? DuplexMode::kOff : DuplexMode::kAuto;
  // The -v report and the answer to the prompt belong to the run that prints.
  preview.verbose = false;
  preview.yes = true;
  const int made = print(preview, io);
  if (made != kExitOk) return made;

  // Absolute, as the window takes them, for the title.
  std::vector<std::string> files;
  for (const std::string& name : options.files) {
    files.push_back(AbsoluteArgument(name, io.current_dir));
  }
  int shown = kExitFailed;
  try {
    shown = RunWindow(
        io, PreviewArguments(*preview.output, sides == DuplexMode::kOff, files));
  } catch (const std::exception& e) {
    io.err << "vekpage: " << e.what() << '\n' << std::flush;
    return kExitFailed;
  }
  folder.Remove();
  if (shown == kWindowCancel) {
    io.err << "vekpage: the preview was cancelled: nothing printed\n" << std::flush;
    return kExitCancelled;
  }
  if (shown != kWindowPrint) return kExitFailed;

  if (io.stdin_is_terminal || io.ask_second_side) return print(to_print, io);
  CommandLineIo asking = io;
  asking.ask_second_side = [&io](const SecondSideRequest& request) {
    return RunWindow(io, SecondSideArguments(request)) == kWindowPrint;
  };
  return print(to_print, asking);
}

}  // namespace vekpage

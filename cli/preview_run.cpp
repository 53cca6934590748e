/*
 * Puts a look at the pages between the request and the printing: PreviewThenPrint calls the given
 * print function once to make a PDF in a private folder, shows it through RunWindow, and calls the
 * function again only when the window returns kWindowPrint. Both calls go through ShowingFailures,
 * which puts a StreamCopy on io.err so that a failing run's messages can be repeated in a window.
 * The argument builders turn each of these requests into the window program's command line.
 */
#include "cli/preview_run.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string_view>

#include "cli/exit_codes.h"
#include "cli/paths.h"
#include "cli/window_launcher.h"
#include "os/temporary_file.h"

namespace vekpage {

namespace {

// A folder that only the user can enter, removed with what it holds when the
// object goes.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = TemporaryFolder() + "/vekpage-preview-XXXXXX";
    // mkdtemp makes it with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder for the preview in " +
                               std::filesystem::path(pattern).parent_path().string() +
                               ": " + std::strerror(errno));
    }
    // mkdtemp has replaced the X's inside pattern, so the folder's real name is known only now. A
    // failed constructor leaves no folder behind to remove.
    path_ = pattern;
  }
  // Two objects with the same path_ would each remove the folder, the first while the other still
  // uses it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() { Remove(); }

  const std::string& path() const { return path_; }
  // Clearing path_ makes a second call do nothing, so PreviewThenPrint can remove the folder early
  // and the destructor can still run. The error_code overload reports file system errors without
  // throwing, and a failed removal is ignored.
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

// Keeps a copy of what goes to a stream, while it lives; the stream writes
// on as before.
class StreamCopy : public std::streambuf {
 public:
  // target_ takes the stream's present buffer before the body puts this object in its place. The
  // destructor puts that buffer back, so the stream must outlive the copy.
  explicit StreamCopy(std::ostream& stream) : stream_(stream), target_(stream.rdbuf()) {
    stream_.rdbuf(this);
  }
  StreamCopy(const StreamCopy&) = delete;
  StreamCopy& operator=(const StreamCopy&) = delete;
  ~StreamCopy() override { stream_.rdbuf(target_); }

  const std::string& Text() const { return copy_; }

 protected:
  // No put area is set up, so single characters arrive here and blocks in xsputn; both must copy
  // and forward. An eof argument carries no character and only gets a success value.
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    copy_.push_back(static_cast<char>(c));
    return target_->sputc(static_cast<char>(c));
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    copy_.append(text, static_cast<std::size_t>(count));
    return target_->sputn(text, count);
  }
  // A std::flush on the stream ends up here and has to be passed on, or the text could wait in the
  // target's buffer.
  int sync() override { return target_->pubsync(); }

 private:
  std::ostream& stream_;
  std::streambuf* target_;
  std::string copy_;
};

// A run that fails with no terminal to read its message (a desktop's "Open
// with") shows it in the window's error box.
int ShowingFailures(CommandLineIo& io, const std::function<int()>& run) {
  if (io.stderr_is_terminal) return run();
  std::string text;
  int code = kExitFailed;
  {
    // The inner block ends the copy before the error window runs, so io.err has its own buffer
    // back by then. If run() throws, the destructor restores it too and the exception passes on
    // without a window.
    StreamCopy copy(io.err);
    code = run();
    text = copy.Text();
  }
  // A cancel is the user's own choice and needs no error box.
  if (code == kExitOk || code == kExitCancelled || text.empty()) return code;
  try {
    RunWindow(io, ErrorArguments(text));
  } catch (const std::exception&) {
    // The message is on stderr already.
  }
  // The box's own exit status is dropped; the caller gets the code of the run that failed.
  return code;
}

}  // namespace

std::vector<std::string> PreviewArguments(const std::string& pdf, bool one_sided,
                                          const std::vector<std::string>& files) {
  std::vector<std::string> args{"--preview", pdf, one_sided ? "one-sided" : "two-sided"};
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

std::vector<std::string> ErrorArguments(const std::string& messages) {
  std::string text;
  std::size_t start = 0;
  while (start < messages.size()) {
    std::size_t end = messages.find('\n', start);
    // A last line without a newline ends at the text's end; start then passes size() and the loop
    // stops.
    if (end == std::string::npos) end = messages.size();
    std::string line = messages.substr(start, end - start);
    start = end + 1;
    constexpr std::string_view kPrefix = "vekpage: ";
    // The prefix goes first, so the test below also drops "vekpage: Usage: ...". For example
    // "vekpage: a\nUsage: x\n\nb" becomes "a\nb".
    if (line.compare(0, kPrefix.size(), kPrefix) == 0) line.erase(0, kPrefix.size());
    // The usage line is for a terminal's user.
    if (line.empty() || line.rfind("Usage:", 0) == 0) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return {"--error", text};
}

std::vector<std::string> SecondSideArguments(const SecondSideRequest& request) {
  return {"--second-side", std::to_string(request.sheets),
          std::to_string(request.first_side_pages)};
}

int PreviewThenPrint(const CommandLineOptions& options, CommandLineIo& io,
                     const PrintFunction& print) {
  CommandLineOptions to_print = options;
  // The preview's options are copied from to_print, so this clears the flag for both runs.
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
  const int made = ShowingFailures(io, [&] { return print(preview, io); });
  if (made != kExitOk) return made;

  // Absolute, as the window takes them, for the title.
  std::vector<std::string> files;
  for (const std::string& name : options.files) {
    files.push_back(AbsoluteArgument(name, io.current_dir));
  }
  int shown = kExitFailed;
  try {
    // The folder has to exist until RunWindow returns, because the window is given the PDF by its
    // path.
    shown = RunWindow(
        io, PreviewArguments(*preview.output, sides == DuplexMode::kOff, files));
  } catch (const std::exception& e) {
    io.err << "vekpage: " << e.what() << '\n' << std::flush;
    return kExitFailed;
  }
  // The early returns above leave this to the destructor; here it is done before a second run that
  // may wait at a prompt.
  folder.Remove();
  if (shown == kWindowCancel) {
    io.err << "vekpage: the preview was cancelled: nothing printed\n" << std::flush;
    return kExitCancelled;
  }
  if (shown != kWindowPrint) return kExitFailed;

  if (io.stdin_is_terminal || io.ask_second_side) {
    return ShowingFailures(io, [&] { return print(to_print, io); });
  }
  // The hook goes into a copy, so the caller's io stays without it. The lambda's reference to io
  // is good for the whole call, as print finishes before this function returns.
  CommandLineIo asking = io;
  asking.ask_second_side = [&io](const SecondSideRequest& request) {
    return RunWindow(io, SecondSideArguments(request)) == kWindowPrint;
  };
  return ShowingFailures(asking, [&] { return print(to_print, asking); });
}

}  // namespace vekpage

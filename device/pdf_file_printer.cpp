#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "device/pdf_destination.h"
#include "device/pdf_paper.h"
#include "device/pdf_printer.h"
#include "device/printers.h"
#include "os/signal_cleanup.h"
#include "os/file_io.h"
#include "os/temporary_file.h"
#include "os/unique_fd.h"

namespace vekpage {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether the link `link` may be followed as the kernel's protected_symlinks
// rule lets an open follow it: in a sticky folder that others can write
// (/tmp), only a link of the user's own or of the folder's owner, so that
// another user cannot plant a link there to a file of the user's.
bool MayFollow(const std::string& link) {
  struct stat link_st {};
  struct stat folder_st {};
  if (::lstat(link.c_str(), &link_st) != 0 ||
      ::stat(FolderOf(link).c_str(), &folder_st) != 0)
    return true;  // then readlink fails too, or the link is gone: nothing followed
  const bool shared =
      (folder_st.st_mode & S_ISVTX) != 0 && (folder_st.st_mode & S_IWOTH) != 0;
  return !shared || link_st.st_uid == ::geteuid() || link_st.st_uid == folder_st.st_uid;
}

// The file that writing to `path` reaches: a symbolic link as the last part
// of the name is followed (relative to the link's folder) until a name that
// is no link, which may not exist yet. Path lookup itself follows links in
// the folders. Raises EPrinter when the links go round, and "FILE: a link
// owned by another user in a shared folder; not followed" for a link that
// MayFollow refuses.
std::string LinkTarget(const std::string& path, const std::string& shown) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), target, sizeof target);
    // Not a link, missing or unreadable: the name as it is, and creating the
    // file says what is wrong with it.
    if (n < 0) return current;
    if (!MayFollow(current)) {
      throw EPrinter(shown +
                     ": a link owned by another user in a shared folder; not followed");
    }
    if (static_cast<std::size_t>(n) >= sizeof target) {
      throw EPrinter("Cannot create file " + shown + ": " + ErrnoText(ENAMETOOLONG));
    }
    const std::string link(target, static_cast<std::size_t>(n));
    current = link[0] == '/' ? link : FolderOf(current) + "/" + link;
  }
  throw EPrinter("Cannot create file " + shown + ": " + ErrnoText(ELOOP));
}

// The user's file-creation mask, read without changing it (umask(2) can only
// be read by setting it, which would race with other threads creating files).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
  }
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The document is written to a file with no name in the folder of the file it
// becomes (O_TMPFILE), so that a crash leaves nothing; it gets a name only
// when the document is complete, and replaces the old file in one rename.
// Where the file system has no unnamed files, a hidden temporary name is used,
// removed on every failure and by an ending signal. The file stays 0600 until
// it is complete, then takes the mode of the file it replaces, or 0666 less
// the umask for a new one. An output name that is a symbolic link keeps the
// link: its target is replaced.
class PdfFileDestination : public PdfDestination {
 public:
  PdfFileDestination(std::string path, Paper paper, int dpi)
      : path_(std::move(path)), paper_(paper), dpi_(dpi) {}
  PdfFileDestination(std::string path, const PaperLayout& layout)
      : path_(std::move(path)), dpi_(layout.dpi), layout_(layout) {}
  ~PdfFileDestination() override { Discard(); }

  PaperLayout Layout() override {
    return layout_ ? *layout_ : PdfPaperLayout(paper_, dpi_);
  }

  // A PDF file holds pages, not sheets: the sides are the reader's business.
  void Open(const std::string& /*title*/, const std::string& /*name*/,
            Sides /*sides*/) override {
    Discard();
    target_ = LinkTarget(path_, path_);
    RefuseSpecialTarget();
    UnnamedFileOptions options;
    options.access = FileAccess::kWriteOnly;
    options.keep_name = [this](const std::string& name) { Named(name); };
    try {
      fd_ = OpenUnnamedFile(FolderOf(target_), options);
    } catch (const ETemporaryFile& e) {
      throw EPrinter("Cannot create file " + path_ + ": " + ErrnoText(e.code().value()));
    }
  }

  void Write(const unsigned char* data, std::size_t size) override {
    if (const int err = WriteAll(fd_.Get(), data, size)) {
      throw EPrinter("Cannot write file " + path_ + ": " + ErrnoText(err));
    }
  }

  bool SendsOnFlush() const override { return false; }

  void Send(int /*pages*/, bool /*last*/) override {
    RefuseSpecialTarget();
    TakeOverMode();
    if (::fsync(fd_.Get()) != 0) {
      throw EPrinter("Cannot write file " + path_ + ": " + ErrnoText(errno));
    }
    if (temp_name_.empty()) {
      // An unnamed file cannot be renamed over the target: link it under a
      // temporary name first, then rename that.
      const int err = NameUnnamedFile(fd_.Get(), FolderOf(target_),
                                      [this](const std::string& name) { Named(name); });
      if (err != 0) throw EPrinter("Cannot create file " + path_ + ": " + ErrnoText(err));
    }
    {
      SignalsHeld held;
      if (::rename(temp_name_.c_str(), target_.c_str()) != 0) {
        throw EPrinter("Cannot create file " + path_ + ": " + ErrnoText(errno));
      }
      Unnamed();
    }
    fd_.Reset();
  }

  void Discard() noexcept override {
    fd_.Reset();
    if (!temp_name_.empty()) {
      SignalsHeld held;
      ::unlink(temp_name_.c_str());
      Unnamed();
    }
  }

  bool EndsOnDestroy() const override { return false; }

 private:
  // The file now has the temporary name `name`, which an ending signal
  // removes.
  void Named(const std::string& name) {
    temp_name_ = name;
    signal_token_ = RegisterRemovalOnSignal(name);
  }
  void Unnamed() noexcept {
    UnregisterRemovalOnSignal(signal_token_);
    signal_token_ = -1;
    temp_name_.clear();
  }

  // A device or a pipe as the output would be replaced by a plain file (a
  // device node, when run by root): only a regular file, or a name that is
  // free, takes the document. A folder fails at the rename.
  void RefuseSpecialTarget() const {
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
      throw EPrinter("Cannot create file " + path_ + ": Not a regular file");
    }
  }

  // The finished file gets the mode (and, where allowed, the owner and group)
  // of the file it replaces; set-user-ID, set-group-ID and sticky bits are
  // not carried over to a document.
  void TakeOverMode() {
    struct stat st {};
    mode_t mode = 0666 & ~CurrentUmask();
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      mode = st.st_mode & 0777;
      struct stat own {};
      if (::fstat(fd_.Get(), &own) == 0 &&
          (own.st_uid != st.st_uid || own.st_gid != st.st_gid)) {
        // Best effort: only root may give a file away; a group of one's own
        // may be kept.
        if (::fchown(fd_.Get(), st.st_uid, st.st_gid) != 0) {
          [[maybe_unused]] const int ignored =
              ::fchown(fd_.Get(), static_cast<uid_t>(-1), st.st_gid);
        }
      }
    }
    if (::fchmod(fd_.Get(), mode) != 0) {
      throw EPrinter("Cannot write file " + path_ + ": " + ErrnoText(errno));
    }
  }

  std::string path_;    // the output's name, as given
  std::string target_;  // the file it names, links followed; set by Open
  Paper paper_ = Paper::kA4;
  int dpi_;
  std::optional<PaperLayout> layout_;  // the paper given, instead of `paper_`
  UniqueFd fd_;
  std::string temp_name_;  // the file's temporary name, while it has one
  int signal_token_ = -1;
};

}  // namespace

std::optional<Paper> ParsePaper(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "a4") return Paper::kA4;
  if (lower == "letter") return Paper::kLetter;
  return std::nullopt;
}

Paper DefaultPaperFrom(const std::string& papersize_file) {
  std::ifstream in(papersize_file);
  std::string line;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    const auto end = line.find_first_of(" \t\r#", start);
    return ParsePaper(line.substr(start, end - start)).value_or(Paper::kA4);
  }
  return Paper::kA4;
}

Paper DefaultPaper() { return DefaultPaperFrom("/etc/papersize"); }

std::unique_ptr<PrinterDevice> MakePdfFilePrinterLike(const std::string& path,
                                                      PrinterDevice& model, int jobs) {
  model.SetOrientation(Orientation::kPortrait);
  const int dpi = model.UnitsPerInch();
  if (dpi <= 0) throw EPrinter(kPrinterNotValid);
  const DevicePoint paper = model.PhysicalPageSize();
  const DevicePoint offset = model.PrintingOffset();
  const int width = model.PageWidth();
  const int height = model.PageHeight();
  const auto points = [dpi](int units) { return units * 72.0 / dpi; };
  PaperLayout layout;
  layout.width = points(paper.x);
  layout.height = points(paper.y);
  layout.left = points(offset.x);
  layout.top = points(offset.y);
  layout.right = points(paper.x - offset.x - width);
  layout.bottom = points(paper.y - offset.y - height);
  layout.dpi = dpi;
  return std::make_unique<PdfPrinter>(std::make_unique<PdfFileDestination>(path, layout),
                                      jobs);
}

std::unique_ptr<PrinterDevice> MakePdfFilePrinter(const std::string& path, Paper paper,
                                                  int dpi, int jobs) {
  if (dpi <= 0) throw EPrinter(kPrinterNotValid);
  return std::make_unique<PdfPrinter>(
      std::make_unique<PdfFileDestination>(path, paper, dpi), jobs);
}

}  // namespace vekpage

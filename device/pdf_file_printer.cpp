#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "device/cairo_printer.h"
#include "device/printers.h"

namespace vekpage {

namespace {

constexpr double kInch = 72.0;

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

// A random name beside the target; the leading dot keeps it out of listings.
std::string TempNameIn(const std::string& folder) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + "/.vekpage-";
  for (int i = 0; i < 10; ++i) name += kChars[random() % (sizeof kChars - 1)];
  return name;
}

// The document is written to a file with no name in the target's folder
// (O_TMPFILE), so that a crash leaves nothing; it gets a name only when the
// document is complete. Where the file system has no unnamed files, a hidden
// temporary name is used and removed on every failure.
class PdfFileDestination : public PdfDestination {
 public:
  PdfFileDestination(std::string path, Paper paper, int dpi)
      : path_(std::move(path)), paper_(paper), dpi_(dpi) {}
  ~PdfFileDestination() override { Discard(); }

  PaperLayout Layout() override {
    PaperLayout layout;
    if (paper_ == Paper::kLetter) {
      layout.width = 8.5 * kInch;
      layout.height = 11 * kInch;
    } else {
      layout.width = 210 / 25.4 * kInch;
      layout.height = 297 / 25.4 * kInch;
    }
    layout.left = layout.top = layout.right = layout.bottom = kInch / 4;
    layout.dpi = dpi_;
    return layout;
  }

  void Open(const std::string& /*title*/) override {
    Discard();
    const std::string folder = FolderOf(path_);
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_name_ = TempNameIn(folder);
        fd_ = ::open(temp_name_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ < 0) temp_name_.clear();
        if (fd_ < 0 && errno != EEXIST) break;
      }
    }
    if (fd_ < 0) throw EPrinter("Cannot create file " + path_ + ": " + ErrnoText(errno));
  }

  void Write(const unsigned char* data, std::size_t size) override {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EPrinter("Cannot write file " + path_ + ": " + ErrnoText(errno));
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  bool SendsOnFlush() const override { return false; }

  void Send(int /*pages*/, bool /*last*/) override {
    if (::fsync(fd_) != 0) {
      throw EPrinter("Cannot write file " + path_ + ": " + ErrnoText(errno));
    }
    if (temp_name_.empty()) {
      // An unnamed file cannot be renamed over the target: link it under a
      // temporary name first, then rename that.
      const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
      const std::string folder = FolderOf(path_);
      int err = EEXIST;
      for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        const std::string name = TempNameIn(folder);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
          temp_name_ = name;
          err = 0;
        } else {
          err = errno;
        }
      }
      if (err != 0) throw EPrinter("Cannot create file " + path_ + ": " + ErrnoText(err));
    }
    if (::rename(temp_name_.c_str(), path_.c_str()) != 0) {
      throw EPrinter("Cannot create file " + path_ + ": " + ErrnoText(errno));
    }
    temp_name_.clear();
    ::close(fd_);
    fd_ = -1;
  }

  void Discard() noexcept override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_name_.empty()) ::unlink(temp_name_.c_str());
    temp_name_.clear();
  }

  bool EndsOnDestroy() const override { return false; }

 private:
  std::string path_;
  Paper paper_;
  int dpi_;
  int fd_ = -1;
  std::string temp_name_;  // the file's temporary name, while it has one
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

std::unique_ptr<PrinterDevice> MakePdfFilePrinter(const std::string& path, Paper paper,
                                                  int dpi) {
  if (dpi <= 0) throw EPrinter(kPrinterNotValid);
  return std::make_unique<CairoPrinter>(
      std::make_unique<PdfFileDestination>(path, paper, dpi));
}

}  // namespace vekpage

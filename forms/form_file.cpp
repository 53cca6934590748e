#include "forms/form_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form_scratch.h"
#include "os/file_io.h"
#include "os/signal_cleanup.h"
#include "os/signals_held.h"
#include "os/temporary_file.h"
#include "os/unique_fd.h"
#include "source/byte_source.h"
#include "source/source_errors.h"

namespace vekpage {
namespace {

constexpr char kScratchLeafName[] = "X.TXT";
// The run's folder: "run-PID-" and six letters from mkdtemp.
constexpr char kRunFolderPrefix[] = "run-";
constexpr char kRunFolderLetters[] = "XXXXXX";
constexpr std::size_t kSinkBufferSize = 64 * 1024;
constexpr char kInUseByAnotherRun[] = ": it is in use by another vekpage run";

bool IsFolder(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The form file, read through its own descriptor. A shared advisory lock is
// taken so that the file cannot be the scratch file that this or another
// vekpage is writing (whose writer holds an exclusive lock).
class FormFileSource : public ByteSource {
 public:
  explicit FormFileSource(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; reads block again
    // below.
    fd_ = OpenFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!fd_ || ::fstat(fd_.Get(), &identity_) != 0 || S_ISDIR(identity_.st_mode) ||
        ::flock(fd_.Get(), LOCK_SH | LOCK_NB) != 0) {
      throw EFOpenError("Cannot open file " + path);
    }
    const int flags = ::fcntl(fd_.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd_.Get(), F_SETFL, flags & ~O_NONBLOCK);
  }

  std::size_t Read(char* buffer, std::size_t n) override {
    const ReadResult got = ReadSome(fd_.Get(), buffer, n);
    if (got.error != 0) throw EInOutError(InOutCodeFromErrno(got.error, std::string()));
    return got.size;
  }

  // Nothing read can be lost by a failed close, so it is not reported.
  void Close() override { fd_.Reset(); }

  const struct stat& Identity() const { return identity_; }

 private:
  UniqueFd fd_;
  struct stat identity_ {};
};

// The scratch file's folder, of the current user alone: made 0700 when it is
// missing, and refused unless it is a real folder (no link) of the effective
// user that nobody else can write. Held open, so that the scratch file is
// opened in the folder that was checked.
class ScratchFolder {
 public:
  ScratchFolder(const std::string& path, const std::string& scratch_name) {
    // The reason says what is wrong, so that a folder planted by another
    // user is seen for what it is.
    const auto refuse = [&](const std::string& reason) {
      throw EFCreateError("Cannot create file " + scratch_name + ": " + reason);
    };
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) refuse(std::strerror(errno));
    fd_ = OpenFile(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd_) {
      const int err = errno;
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        refuse(path + " is a link");
      if (err == ENOTDIR) refuse(path + " is not a folder");
      refuse(std::strerror(err));
    }
    struct stat st;
    if (::fstat(fd_.Get(), &st) != 0) refuse(std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) refuse(path + " is not a folder");
    if (st.st_uid != ::geteuid()) refuse(path + " is owned by another user");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) refuse(path + " is writable by others");
  }

  int Fd() const { return fd_.Get(); }

 private:
  UniqueFd fd_;
};

std::string RunFolderTemplate(const std::string& private_folder) {
  return private_folder + "/" + kRunFolderPrefix + std::to_string(::getpid()) + "-" +
         kRunFolderLetters;
}

// The folder of this process's own under the private folder, which holds
// its scratch file: made by mkdtemp at the first conversion, so that runs
// side by side never share a scratch file, and removed with the file when
// the run ends (EndRunScratch), when the process exits, or on SIGINT,
// SIGTERM and SIGHUP. A child made by fork has none of its parent's: the
// folder is of the process that made it alone.
class RunFolder {
 public:
  ~RunFolder() { Remove(); }

  // The run folder's name when this process has one in `private_folder`
  // still, else empty.
  std::string NameIn(const std::string& private_folder) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ValidIn(private_folder) ? path_ : std::string();
  }

  // The run folder in the checked private folder `folder` (named
  // `private_folder`), made when there is none; `scratch_name` names the
  // scratch file in the messages. Raises EFCreateError("Cannot create file
  // <scratch_name>: REASON") when it cannot be made, or is, once opened
  // without following a link, no folder of the effective user alone.
  UniqueFd Open(int folder, const std::string& private_folder,
                const std::string& scratch_name) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto refuse = [&](const std::string& reason) {
      throw EFCreateError("Cannot create file " + scratch_name + ": " + reason);
    };
    if (!ValidIn(private_folder)) {
      RemoveLocked();
      std::string name = RunFolderTemplate(private_folder);
      {
        // The folder and its registration for removal come and go together.
        const SignalsHeld held;
        if (::mkdtemp(name.data()) == nullptr) refuse(std::strerror(errno));
        folder_token_ = RegisterRemovalOnSignal(name);
        file_token_ = RegisterRemovalOnSignal(name + "/" + kScratchLeafName);
      }
      path_ = name;
      private_ = private_folder;
      pid_ = ::getpid();
      struct stat st;
      if (::lstat(path_.c_str(), &st) != 0) refuse(std::strerror(errno));
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
    const std::string leaf = path_.substr(private_folder.size() + 1);
    UniqueFd fd(
        ::openat(folder, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) refuse(errno == ELOOP ? path_ + " is a link" : std::strerror(errno));
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) refuse(std::strerror(errno));
    if (st.st_dev != device_ || st.st_ino != inode_) refuse(path_ + " was replaced");
    if (st.st_uid != ::geteuid()) refuse(path_ + " is owned by another user");
    if ((st.st_mode & 077) != 0) refuse(path_ + " is open to others");
    return fd;
  }

  // Removes the scratch file and the run folder, when this process made
  // them; the next conversion makes a new folder.
  void Remove() {
    const std::lock_guard<std::mutex> lock(mutex_);
    RemoveLocked();
  }

 private:
  // Whether the folder this process made is still where it was made, in
  // `private_folder`.
  bool ValidIn(const std::string& private_folder) const {
    if (path_.empty() || pid_ != ::getpid() || private_ != private_folder) return false;
    struct stat st;
    return ::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_dev == device_ && st.st_ino == inode_;
  }

  void RemoveLocked() {
    if (path_.empty()) return;
    if (pid_ == ::getpid()) {
      const SignalsHeld held;
      // Only the folder this process made, and only what it put there.
      struct stat st;
      if (::lstat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
          st.st_dev == device_ && st.st_ino == inode_) {
        ::unlink((path_ + "/" + kScratchLeafName).c_str());
        ::rmdir(path_.c_str());
      }
      UnregisterRemovalOnSignal(file_token_);
      UnregisterRemovalOnSignal(folder_token_);
    }
    file_token_ = folder_token_ = -1;
    path_.clear();
    private_.clear();
  }

  std::mutex mutex_;
  std::string path_;
  std::string private_;
  pid_t pid_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  int folder_token_ = -1;
  int file_token_ = -1;
};

RunFolder& TheRunFolder() {
  // Never destroyed before the last conversion: made at first use, after
  // the statics a conversion may need.
  static RunFolder folder;
  return folder;
}

// The scratch file, opened without following links, refused unless it is a
// regular file of the current user with no other name (a hard link would
// carry the text into another file), locked exclusively and only then
// emptied. The lock is held until the file is closed, also while the text is
// read back (TakeForReading): a vekpage that prints from it holds it, and
// another that wants to convert is told so. Text is buffered and written in
// large pieces.
class ScratchFileSink : public TextSink {
 public:
  ScratchFileSink(int run_folder, const std::string& path, const struct stat& form) {
    const std::string message = "Cannot create file " + path;
    const auto refuse = [&message](const std::string& reason) {
      throw EFCreateError(message + ": " + reason);
    };
    // Made anew where the run's folder holds nothing yet; what is there is
    // the text of the run's last conversion, or something to refuse.
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    fd_.Reset(::openat(run_folder, kScratchLeafName, kFlags | O_CREAT | O_EXCL, 0600));
    if (!fd_ && errno == EEXIST)
      fd_.Reset(::openat(run_folder, kScratchLeafName, kFlags));
    if (!fd_) refuse(errno == ELOOP ? "it is a link" : std::strerror(errno));
    struct stat st;
    if (::fstat(fd_.Get(), &st) != 0) refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) refuse("not a regular file");
    if (st.st_uid != ::geteuid()) refuse("owned by another user");
    if (st.st_nlink != 1) refuse("it has a second name (a hard link)");
    if (st.st_dev == form.st_dev && st.st_ino == form.st_ino)
      refuse("it is the form file");
    if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) throw EFCreateError(message + kInUseByAnotherRun);
      refuse(std::strerror(errno));
    }
    if (::ftruncate(fd_.Get(), 0) != 0) refuse(std::strerror(errno));
    const int flags = ::fcntl(fd_.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd_.Get(), F_SETFL, flags & ~O_NONBLOCK);
    buffer_.reserve(kSinkBufferSize);
  }

  void Write(std::string_view text) override {
    if (buffer_.size() + text.size() > kSinkBufferSize) Flush();
    if (text.size() >= kSinkBufferSize) {
      WriteAll(text);
    } else {
      buffer_.append(text);
    }
  }

  void Flush() {
    std::string pending;
    pending.swap(buffer_);
    buffer_.reserve(kSinkBufferSize);
    WriteAll(pending);
  }

  // Closes the file; false when the system reports that the text could not
  // be stored.
  bool Close() { return fd_.Close() == 0; }

  // The file, still locked, as a source of the text written; the sink holds
  // nothing afterwards.
  std::unique_ptr<ByteSource> TakeForReading() {
    return std::make_unique<PositionalByteSource>(fd_.Release());
  }

 private:
  void WriteAll(std::string_view text) {
    if (vekpage::WriteAll(fd_.Get(), text.data(), text.size()) != 0) {
      throw EWriteError(kStreamWriteError);
    }
  }

  UniqueFd fd_;
  std::string buffer_;
};

// The conversion of `form` into the scratch file, which is returned open for
// reading when `keep_open`; `form_id` is the form's identity, so that a form
// that is the scratch file itself is not emptied while it is read.
std::unique_ptr<ByteSource> ConvertInto(ByteSource& form, const struct stat& form_id,
                                        bool keep_open) {
  const std::string private_folder = ScratchFolderName();
  const ScratchFolder folder(private_folder, ScratchFileName());
  const UniqueFd run_folder =
      TheRunFolder().Open(folder.Fd(), private_folder, ScratchFileName());
  const std::string scratch_name = ScratchFileName();
  ScratchFileSink scratch(run_folder.Get(), scratch_name, form_id);
  std::exception_ptr failure;
  try {
    FormResourceToText(form, scratch);
    scratch.Flush();
  } catch (...) {
    failure = std::current_exception();
    // Keep the text made up to the failure; a second write failure changes
    // nothing about the error already on its way.
    try {
      scratch.Flush();
    } catch (const EWriteError&) {
    }
  }
  if (failure) {
    scratch.Close();
    std::rethrow_exception(failure);
  }
  // Written text that the system could not store shows at the latest when
  // the file is closed; a file kept open is flushed to the page cache by
  // write already, which reports a full disk itself.
  if (keep_open) return scratch.TakeForReading();
  if (!scratch.Close()) throw EWriteError(kStreamWriteError);
  return nullptr;
}

}  // namespace

std::string ScratchFolderFor(const char* xdg_runtime_dir, const char* tmpdir,
                             unsigned long uid) {
  // One separator between folder and name, also for "/" or "dir/".
  const auto joined = [](std::string folder, const std::string& name) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.back() != '/') folder.push_back('/');
    return folder + name;
  };
  if (xdg_runtime_dir != nullptr && *xdg_runtime_dir != '\0' &&
      IsFolder(xdg_runtime_dir)) {
    return joined(xdg_runtime_dir, "vekpage");
  }
  return joined(TemporaryFolderFrom(tmpdir), "vekpage-" + std::to_string(uid));
}

std::string ScratchFolderName() {
  return ScratchFolderFor(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"),
                          ::geteuid());
}

std::string RunScratchFolderName() { return TheRunFolder().NameIn(ScratchFolderName()); }

std::string ScratchFileName() {
  const std::string private_folder = ScratchFolderName();
  std::string run = TheRunFolder().NameIn(private_folder);
  if (run.empty()) run = RunFolderTemplate(private_folder);
  return run + "/" + kScratchLeafName;
}

void CheckScratchFolder() {
  const std::string private_folder = ScratchFolderName();
  const ScratchFolder folder(private_folder, ScratchFileName());
  TheRunFolder().Open(folder.Fd(), private_folder, ScratchFileName());
}

void EndRunScratch() { TheRunFolder().Remove(); }

std::string ConvertFormFile(const std::string& file_name) {
  // Declared first, so the scratch file is released before the form file on
  // every path.
  FormFileSource form(file_name);
  ConvertInto(form, form.Identity(), false);
  form.Close();
  return ScratchFileName();
}

std::unique_ptr<ByteSource> OpenConvertedFormFile(const std::string& file_name) {
  FormFileSource form(file_name);
  std::unique_ptr<ByteSource> text = ConvertInto(form, form.Identity(), true);
  form.Close();
  return text;
}

std::unique_ptr<ByteSource> OpenConvertedForm(ByteSource& form) {
  struct stat none {};
  none.st_dev = static_cast<dev_t>(-1);
  none.st_ino = static_cast<ino_t>(-1);
  return ConvertInto(form, none, true);
}

}  // namespace vekpage

#include "print/run_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "forms/form_file.h"
#include "forms/form_names.h"
#include "os/file_io.h"
#include "os/temporary_file.h"
#include "source/file_names.h"
#include "source/source_errors.h"

namespace vekpage {

namespace {

// An input that passed its checks and must be read once: its descriptor,
// kept open until the copy is made (a FIFO opened twice would lose its data
// to the first open).
struct PendingCopy {
  std::size_t index;
  int fd;
  bool owned;  // false for the standard input, which stays open
};

class PendingCopies {
 public:
  PendingCopies() = default;
  ~PendingCopies() {
    for (const PendingCopy& pending : list_) {
      if (pending.owned) ::close(pending.fd);
    }
  }
  PendingCopies(const PendingCopies&) = delete;
  PendingCopies& operator=(const PendingCopies&) = delete;

  std::vector<PendingCopy>& List() { return list_; }

 private:
  std::vector<PendingCopy> list_;
};

[[noreturn]] void Refuse(const std::string& name, int err) {
  throw EInputFile(name, std::strerror(err));
}

std::optional<DosDateTime> DosTimeOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return DosTimeAt(st.st_mtime);
}

// The checks on one named input, before anything is printed. Returns the
// open descriptor of an input that must be copied, -1 for a regular file
// (which each pass opens again itself).
int CheckNamedInput(const std::string& name, std::optional<FileIdentity>& identity,
                    bool may_be_undated, bool& undated) {
  struct stat st;
  // A file a folder's walk found is a regular file by the walk: opened
  // without a stat first (one call less a file); what is opened is judged
  // below all the same, and the run checks it is the file found.
  if (may_be_undated) {
    st.st_mode = S_IFREG;
  } else if (::stat(name.c_str(), &st) != 0) {
    Refuse(name, errno);
  }
  if (S_ISDIR(st.st_mode)) Refuse(name, EISDIR);
  // A block device is never a terminal, and opening one can have effects.
  if (S_ISBLK(st.st_mode)) throw EInputFile(name, kIsADevice);
  // A FIFO is waited for, as cat waits: its writer may come after the run
  // has started ("vekpage fifo & producer > fifo"), and an open without
  // waiting would read it as empty while the writer then blocks for good.
  // A signal that ends the run ends the wait too. Anything else is opened
  // without waiting. O_NOCTTY: a terminal named here must not become the
  // process's controlling terminal.
  const int wait = S_ISFIFO(st.st_mode) ? 0 : O_NONBLOCK;
  UniqueFd fd = OpenFile(name, O_RDONLY | O_CLOEXEC | wait | O_NOCTTY);
  if (!fd) {
    // A file leased by another program opens once the lease is given up;
    // the pass waits for that.
    if (errno == EWOULDBLOCK && S_ISREG(st.st_mode)) return -1;
    Refuse(name, errno);
  }
  // The file opened may not be the one looked at: its own kind counts.
  if (::fstat(fd.Get(), &st) != 0) Refuse(name, errno);
  if (S_ISREG(st.st_mode)) {
    fd.Reset();
    if (!DosTimeAt(st.st_mtime)) {
      if (!may_be_undated) throw EUndatableInput(name);
      undated = true;
    }
    identity = FileIdentity::Of(st);
    return -1;
  }
  if (S_ISFIFO(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(fd.Get()) == 1)) {
    return fd.Release();
  }
  fd.Reset();
  // What a file found in a folder turned into since the walk, told as for
  // a name asked first.
  if (S_ISDIR(st.st_mode)) Refuse(name, EISDIR);
  if (S_ISBLK(st.st_mode)) throw EInputFile(name, kIsADevice);
  throw EInputFile(name, S_ISCHR(st.st_mode) ? kIsADevice : std::strerror(ENXIO));
}

// The standard input: any kind but a folder or a device other than a
// terminal.
void CheckStandardInput() {
  struct stat st;
  if (::fstat(STDIN_FILENO, &st) != 0) Refuse(kStandardInputShown, errno);
  if (S_ISDIR(st.st_mode)) Refuse(kStandardInputShown, EISDIR);
  if (S_ISBLK(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(STDIN_FILENO) != 1)) {
    throw EInputFile(kStandardInputShown, kIsADevice);
  }
}

struct stat Identity(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) st.st_ino = 0;
  return st;
}

std::string Shown(const std::string& output) {
  return output == kStandardOutputName ? kStandardOutputShown : output;
}

// Whether `a` and `b` are the same file.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::vector<RunInput> PrepareRunInputs(
    const FileList& files, std::time_t run_start,
    const std::function<bool(std::size_t)>& may_be_undated) {
  std::vector<RunInput> inputs(files.size());
  CheckRunInputs(
      files.size(), [&files](std::size_t i) { return files[i]; }, run_start, may_be_undated,
                 [&inputs](std::size_t i, RunInput& input) { inputs[i] = std::move(input); });
  return inputs;
}

void CheckRunInputs(std::size_t count, const std::function<std::string(std::size_t)>& name_of,
                    std::time_t run_start,
                    const std::function<bool(std::size_t)>& may_be_undated,
                    const std::function<void(std::size_t, RunInput&)>& take,
                    const std::function<std::optional<FileIdentity>(std::size_t)>& opened) {
  // Only the inputs still to copy are kept here, by index.
  std::map<std::size_t, RunInput> inputs;
  PendingCopies pending;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = name_of(i);
    if (name == kStandardInputName) {
      inputs[i].name = kStandardInputShown;
      CheckStandardInput();
      pending.List().push_back({i, STDIN_FILENO, false});
      continue;
    }
    RunInput input;
    input.name = name;
    const bool undated_allowed = may_be_undated && may_be_undated(i);
    if (std::optional<FileIdentity> known = opened ? opened(i) : std::nullopt) {
      // Opened and judged a moment ago: a regular file, which the passes
      // open again and hold to this identity.
      if (!DosTimeAt(known->modified.tv_sec)) {
        if (!undated_allowed) throw EUndatableInput(name);
        input.undated = true;
      }
      input.identity = known;
      take(i, input);
      continue;
    }
    const int fd = CheckNamedInput(name, input.identity, undated_allowed, input.undated);
    if (fd >= 0) {
      pending.List().push_back({i, fd, true});
      inputs[i] = std::move(input);
    } else {
      take(i, input);
    }
  }
  const std::string folder = TemporaryFolder();
  std::vector<PendingCopy>& copies = pending.List();
  for (std::size_t k = 0; k < copies.size(); ++k) {
    const PendingCopy& copy = copies[k];
    RunInput& input = inputs[copy.index];
    // The same pipe named twice ("- -", or a FIFO and /dev/stdin leading to
    // it) has one set of data: the later names share the first one's copy.
    const auto earlier = std::find_if(
        copies.begin(), copies.begin() + k, [&copy](const PendingCopy& other) {
          return SameFile(Identity(other.fd), Identity(copy.fd));
        });
    if (earlier != copies.begin() + k) {
      input.copy = inputs[earlier->index].copy;
      input.copy_time = inputs[earlier->index].copy_time;
      continue;
    }
    // Reads wait from here on, as they do for a file.
    const int flags = ::fcntl(copy.fd, F_GETFL);
    if (copy.owned && flags >= 0) ::fcntl(copy.fd, F_SETFL, flags & ~O_NONBLOCK);
    try {
      input.copy = SpooledCopy::Make(copy.fd, folder);
    } catch (const ECopyError& e) {
      throw EInputFile(input.name, e.what());
    }
    // A pipe's time is that of its last write, so the copy is stamped with
    // the end of its data; the standard input with the start of the run.
    const std::optional<DosDateTime> time =
        copy.owned ? DosTimeOf(copy.fd) : DosTimeAt(run_start);
    if (!time) throw EUndatableInput(input.name);
    input.copy_time = *time;
  }
  for (auto& [index, input] : inputs) take(index, input);
}

void CheckOutputIsNoInput(const std::string& output, const FileList& files) {
  CheckOutputIsNoInput(output, files.size(), [&files](std::size_t i) { return files[i]; });
}

void CheckOutputIsNoInput(
    const std::string& output, std::size_t count,
    const std::function<std::string(std::size_t)>& name_of,
    const std::function<std::optional<FileIdentity>(std::size_t)>& opened) {
  struct stat target;
  if (output == kStandardOutputName) {
    if (::fstat(STDOUT_FILENO, &target) != 0) return;
  } else if (::stat(output.c_str(), &target) != 0) {
    return;
  }
  // The list and its companions, without a copy of the list.
  FileList companions;
  for (std::size_t i = 0; i < count; ++i) {
    if (auto companion = FindCompanionForm(name_of(i)))
      companions.push_back(std::move(*companion));
  }
  bool converts_forms = !companions.empty();
  const auto check = [&](const std::string& name) {
    struct stat input;
    const bool known = name == kStandardInputName ? ::fstat(STDIN_FILENO, &input) == 0
                                                  : ::stat(name.c_str(), &input) == 0;
    if (known && SameFile(input, target)) throw EOutputIsInput(Shown(output));
    if (ConvertsAsForm(name)) converts_forms = true;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = name_of(i);
    const std::optional<FileIdentity> known = opened ? opened(i) : std::nullopt;
    if (!known) {
      check(name);
      continue;
    }
    if (known->device == target.st_dev && known->inode == target.st_ino)
      throw EOutputIsInput(Shown(output));
    if (ConvertsAsForm(name)) converts_forms = true;
  }
  for (const std::string& name : companions) check(name);
  struct stat scratch;
  if (converts_forms && ::stat(ScratchFileName().c_str(), &scratch) == 0 &&
      SameFile(scratch, target)) {
    throw EOutputIsInput(Shown(output));
  }
}

}  // namespace vekpage

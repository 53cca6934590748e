#include "lexer/lexer_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "os/file_io.h"

namespace vekpage {

const char* const kLexerModuleFromPrefix = VEKPAGE_LEXER_MODULE_FROM_PREFIX;

namespace {

// The window's folder under the prefix, "libexec/vekpage".
constexpr char kWindowFolder[] = VEKPAGE_WINDOW_FOLDER;

// Either the table or why there is none.
struct Loaded {
  const LexerModule* module = nullptr;
  std::string failure;
};

// dlerror() for `file`, without the file's name that it starts with when the
// fault is the file's own (the message names it already).
std::string Reason(const std::string& file) {
  const char* error = ::dlerror();
  std::string reason = error != nullptr ? error : "unknown error";
  const std::string prefix = file + ": ";
  if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  return reason;
}

// Whether the range of `size` bytes at `offset` lies inside a file of
// `file_size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

// Why the module cannot be loaded safely, or empty. The loader maps the
// file's segments as its headers describe them, and a page past the end of
// a cut file is a SIGBUS when touched: so an object of this build's kind
// must hold its headers, its segments and its section table whole. Anything
// else (missing, not ELF, another class) is left for dlopen to refuse,
// which it does from what it reads, without mapping.
std::string DamagedReason(const std::string& file) {
  const UniqueFd fd = OpenFile(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (!fd) return "";
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  const auto read_at = [&fd](void* data, std::size_t size, std::uint64_t offset) {
    return ReadAllAt(fd.Get(), static_cast<char*>(data), size, static_cast<off_t>(offset))
               .size == size;
  };
  unsigned char ident[EI_NIDENT] = {};
  if (file_size < SELFMAG || !read_at(ident, SELFMAG, 0) ||
      std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
    return "";
  }
  ElfW(Ehdr) header{};
  if (file_size < sizeof header || !read_at(&header, sizeof header, 0)) return "damaged";
  const unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (header.e_ident[EI_CLASS] != own_class) return "";
  if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
      !Inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)),
              file_size)) {
    return "damaged";
  }
  if (header.e_shoff != 0 &&
      (header.e_shentsize != sizeof(ElfW(Shdr)) ||
       !Inside(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(ElfW(Shdr)),
               file_size))) {
    return "damaged";
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!read_at(segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff))
    return "damaged";
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_NULL &&
        !Inside(segment.p_offset, segment.p_filesz, file_size))
      return "damaged";
  }
  return "";
}

Loaded Load(const std::string& file) {
  // dlerror() is per thread, but a message of one dlopen may be overwritten
  // by another thread's before it is read; loads are few, so one at a time.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  Loaded loaded;
  const std::string failure = "Cannot load the highlighting module " + file + ": ";
  if (const std::string damaged = DamagedReason(file); !damaged.empty()) {
    loaded.failure = failure + damaged;
    return loaded;
  }
  // RTLD_LOCAL: the module's libraries serve the module alone. The handle
  // stays open: the lexers serve until the process ends.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    loaded.failure = failure + Reason(file);
    return loaded;
  }
  void* entry = ::dlsym(handle, kLexerModuleEntry);
  if (entry == nullptr) {
    loaded.failure = failure + Reason(file);
    ::dlclose(handle);
    return loaded;
  }
  loaded.module = reinterpret_cast<decltype(&vekpage_lexer_module_2)>(entry)();
  return loaded;
}

Loaded LoadOwn() {
  std::string exe(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (length < 0) {
    return {nullptr, std::string("Cannot load the highlighting module: cannot find the "
                                 "program's own file: ") +
                         std::strerror(errno)};
  }
  if (static_cast<std::size_t>(length) >= exe.size()) {
    return {nullptr,
            "Cannot load the highlighting module: cannot find the program's own "
            "file: its path is too long"};
  }
  exe.resize(static_cast<std::size_t>(length));
  return Load(LexerModuleFor(exe));
}

}  // namespace

std::string LexerModuleFor(const std::string& program_path) {
  // The path has its links resolved, so a folder's ".." is its real parent
  // and names may be compared and dropped as text.
  const std::filesystem::path folder = std::filesystem::path(program_path).parent_path();
  const std::string window = std::string("/") + kWindowFolder;
  const std::string& text = folder.native();
  const std::filesystem::path prefix =
      text.size() > window.size() && text.ends_with(window)
          ? std::filesystem::path(text.substr(0, text.size() - window.size()))
          : folder.parent_path();
  return (prefix / kLexerModuleFromPrefix).lexically_normal().string();
}

const LexerModule& LoadLexerModule(const std::string& file) {
  const Loaded loaded = Load(file);
  if (loaded.module == nullptr) throw ELexer(loaded.failure);
  return *loaded.module;
}

namespace {
std::atomic<bool> asked_for{false};
}  // namespace

bool LexerModuleWasAskedFor() { return asked_for.load(); }

const LexerModule& TheLexerModule() {
  asked_for.store(true);
  static const Loaded loaded = LoadOwn();
  if (loaded.module == nullptr) throw ELexer(loaded.failure);
  return *loaded.module;
}

}  // namespace vekpage

#include "lexer/lexer_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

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

Loaded Load(const std::string& file) {
  // dlerror() is per thread, but a message of one dlopen may be overwritten
  // by another thread's before it is read; loads are few, so one at a time.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  Loaded loaded;
  const std::string failure = "Cannot load the highlighting module " + file + ": ";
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
  loaded.module = reinterpret_cast<decltype(&vekpage_lexer_module_1)>(entry)();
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

const LexerModule& TheLexerModule() {
  static const Loaded loaded = LoadOwn();
  if (loaded.module == nullptr) throw ELexer(loaded.failure);
  return *loaded.module;
}

// The functions of lexer.h, in the module.

std::vector<std::string> LanguageNames() { return TheLexerModule().language_names(); }

bool IsLanguageName(const std::string& name) {
  return TheLexerModule().is_language_name(name);
}

std::string LanguageForFile(const std::string& file_name, std::string_view first_line) {
  return TheLexerModule().language_for_file(file_name, first_line);
}

bool NameGivesLanguage(const std::string& file_name) {
  return TheLexerModule().name_gives_language(file_name);
}

std::unique_ptr<Lexer> MakeLexer(const std::string& language) {
  return TheLexerModule().make_lexer(language);
}

}  // namespace vekpage

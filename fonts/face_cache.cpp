#include "fonts/face_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "os/file_io.h"

namespace vekpage {
namespace {

constexpr std::string_view kHeader = "vekpage face cache 1";
// What the file may be at most; it holds a few hundred short lines.
constexpr off_t kMaxSize = 1 << 20;

// The variables that steer where fontconfig looks, or that name the
// locations recorded below.
constexpr const char* kEnvironment[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
    "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME"};

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A field of a line, appended to `out`: no tab, no newline.
void AppendEscaped(std::string& out, std::string_view text) {
  // Most paths have nothing to escape: appended at once.
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return c == '%' || c == '\t' || c == '\n'; })) {
    out.append(text);
    return;
  }
  for (const char c : text) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\t') {
      out += "%09";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
}

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

bool Unescape(std::string_view text, std::string& out) {
  if (text.find('%') == std::string_view::npos) {
    out.assign(text);
    return true;
  }
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const std::string_view code = text.substr(i + 1, 2);
    if (code == "25") {
      out += '%';
    } else if (code == "09") {
      out += '\t';
    } else if (code == "0A") {
      out += '\n';
    } else {
      return false;
    }
    i += 2;
  }
  return true;
}

// The fields of `line` into `fields` (what it held before is dropped).
void Fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
}

// `n` in decimal and a tab, as std::to_string writes it.
template <typename Number>
void AppendField(std::string& out, Number n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
  out += '\t';
}

// The key: a cache made by another version of the program or of fontconfig
// is not used.
std::string KeyLine() {
  return "key\t" + Escape(VEKPAGE_VERSION) + "\t" + std::to_string(FcGetVersion());
}

// A variable's line; an unset variable differs from an empty one.
std::string EnvLine(const char* name) {
  const char* value = std::getenv(name);
  return std::string("env\t") + name + "\t" + (value ? "=" + Escape(value) : "-");
}

// A path's identity as a line: whether and what it is, and for a file or a
// folder the change that rewriting or replacing it (or adding to, removing
// from it) makes.
// Written into `line`, whose room is kept from one path to the next.
void PathLine(const std::string& path, std::string& line) {
  struct stat st;
  line.assign("path\t");
  if (stat(path.c_str(), &st) == 0) {
    line += S_ISREG(st.st_mode) ? "file\t" : S_ISDIR(st.st_mode) ? "dir\t" : "other\t";
    AppendField(line, st.st_dev);
    AppendField(line, st.st_ino);
    AppendField(line, st.st_size);
    AppendField(line, st.st_mtim.tv_sec);
    AppendField(line, st.st_mtim.tv_nsec);
  } else {
    line += "none\t0\t0\t0\t0\t0\t";
  }
  AppendEscaped(line, path);
}

std::string PathLine(const std::string& path) {
  std::string line;
  PathLine(path, line);
  return line;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void AddAll(FcStrList* list, std::vector<std::string>& out, bool with_folder) {
  if (!list) return;
  while (FcChar8* item = FcStrListNext(list)) {
    const std::string path = reinterpret_cast<const char*>(item);
    out.push_back(path);
    if (with_folder) out.push_back(ParentOf(path));
  }
  FcStrListDone(list);
}

// The user's own configuration and font locations that fontconfig's standard
// configuration reads when they exist: their coming into being changes the
// answer as much as their change does.
void AddUserLocations(std::vector<std::string>& out) {
  const std::string home = Env("HOME");
  std::string config_home = Env("XDG_CONFIG_HOME");
  if (config_home.empty() && !home.empty()) config_home = home + "/.config";
  if (!config_home.empty()) {
    out.push_back(config_home + "/fontconfig");
    out.push_back(config_home + "/fontconfig/fonts.conf");
    out.push_back(config_home + "/fontconfig/conf.d");
  }
  const std::string data_home = Env("XDG_DATA_HOME");
  if (!data_home.empty()) out.push_back(data_home + "/fonts");
  if (!home.empty()) {
    out.push_back(home + "/.fonts.conf");
    out.push_back(home + "/.fonts");
    out.push_back(home + "/.local/share/fonts");
  }
}

// Whether `folder` is a folder of the user's own, not a symlink.
bool OwnFolder(const std::string& folder) {
  struct stat st;
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string FaceCache::DefaultFile() {
  std::string base = Env("XDG_CACHE_HOME");
  if (base.empty() || base[0] != '/') {
    const std::string home = Env("HOME");
    if (home.empty()) return "";
    base = home + "/.cache";
  }
  return base + "/vekpage/fonts";
}

FaceCache::FaceCache(std::string file) : file_(std::move(file)) {
  if (!file_.empty()) Read();
}

void FaceCache::Read() {
  if (!OwnFolder(ParentOf(file_))) return;
  // Not blocking: a FIFO in the cache's place would wait for a writer
  // forever; what is opened is then judged by its descriptor.
  const int fd = open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      st.st_size <= kMaxSize) {
    text.resize(static_cast<size_t>(st.st_size));
    text.resize(ReadAll(fd, text.data(), text.size()).size);
  }
  close(fd);

  // Line by line, in the order written: header, key, environment, paths,
  // answers, and the end with the number of lines before it (a cut file
  // has none). Anything amiss and the file gives no answer.
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) return;  // cut in a line
    lines.push_back(rest.substr(0, newline));
    rest.remove_prefix(newline + 1);
  }
  if (lines.size() < 3 || lines[0] != kHeader || lines[1] != KeyLine() ||
      lines.back() != "end\t" + std::to_string(lines.size() - 1))
    return;
  size_t k = 2;
  for (const char* name : kEnvironment) {
    if (k >= lines.size() || lines[k++] != EnvLine(name)) return;
  }
  std::vector<Entry> entries;
  std::string path, line;
  std::vector<std::string_view> fields;
  for (; k + 1 < lines.size(); ++k) {
    Fields(lines[k], fields);
    if (fields[0] == "path" && fields.size() == 8 && entries.empty()) {
      if (!Unescape(fields[7], path)) return;
      PathLine(path, line);
      if (line != lines[k]) return;
    } else if (fields[0] == "face" && fields.size() == 6) {
      Entry entry;
      const std::string_view bold = fields[2], italic = fields[3], index = fields[5];
      if (!Unescape(fields[1], entry.family) || !Unescape(fields[4], entry.face.file) ||
          (bold != "0" && bold != "1") || (italic != "0" && italic != "1") ||
          index.empty() || index.size() > 9 ||
          !std::all_of(index.begin(), index.end(),
                       [](char c) { return c >= '0' && c <= '9'; }))
        return;
      entry.bold = bold == "1";
      entry.italic = italic == "1";
      entry.face.index = std::stoi(std::string(index));
      entries.push_back(std::move(entry));
    } else {
      return;
    }
  }
  entries_ = std::move(entries);
}

std::optional<FaceCache::Face> FaceCache::Lookup(const std::string& family, bool bold,
                                                 bool italic) const {
  for (const Entry& entry : entries_) {
    if (entry.family == family && entry.bold == bold && entry.italic == italic)
      return entry.face;
  }
  return std::nullopt;
}

void FaceCache::Store(const std::string& family, bool bold, bool italic, const Face& face,
                      FcConfig* config) {
  if (file_.empty() || !config) return;
  if (!collected_) {
    collected_ = true;
    // A file added to conf.d changes the folder, not any file loaded.
    AddAll(FcConfigGetConfigFiles(config), dependencies_, true);
    AddAll(FcConfigGetFontDirs(config), dependencies_, false);
    AddAll(FcConfigGetCacheDirs(config), dependencies_, false);
    AddUserLocations(dependencies_);
  }
  std::erase_if(entries_, [&](const Entry& e) {
    return e.family == family && e.bold == bold && e.italic == italic;
  });
  entries_.push_back(Entry{family, bold, italic, face});

  std::vector<std::string> paths = dependencies_;
  for (const Entry& entry : entries_) paths.push_back(entry.face.file);
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  std::vector<std::string> lines = {std::string(kHeader), KeyLine()};
  for (const char* name : kEnvironment) lines.push_back(EnvLine(name));
  for (const std::string& path : paths) lines.push_back(PathLine(path));
  for (const Entry& entry : entries_) {
    lines.push_back("face\t" + Escape(entry.family) + "\t" + (entry.bold ? "1" : "0") +
                    "\t" + (entry.italic ? "1" : "0") + "\t" + Escape(entry.face.file) +
                    "\t" + std::to_string(entry.face.index));
  }
  lines.push_back("end\t" + std::to_string(lines.size()));
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  Write(text);
}

bool FaceCache::Write(const std::string& text) const {
  const std::string folder = ParentOf(file_);
  // The cache's base (~/.cache) and its own folder, private as the XDG rules
  // ask; a folder that is not the user's own is left alone.
  mkdir(ParentOf(folder).c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  if (!OwnFolder(folder)) return false;
  struct stat st;
  if (lstat(file_.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != geteuid()))
    return false;
  std::string temp = file_ + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  const bool put = WriteAll(fd, text.data(), text.size()) == 0;
  const bool written = close(fd) == 0 && put;
  if (written && rename(temp.c_str(), file_.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

}  // namespace vekpage

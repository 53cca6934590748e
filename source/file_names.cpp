/*
 * Splits and replaces file extensions, folds ASCII case and cleans paths on their text alone,
 * without looking at the file system. Both extension functions use one search for the start of the
 * extension, so they agree on which names have none. CleanPath runs the current folder, if needed,
 * and then the path through one segment loop that builds a single result.
 */
#include "source/file_names.h"

#include <string>
#include <string_view>

namespace vekpage {

namespace {

// Where the extension starts, or npos when the name has none: the last dot,
// unless a path or drive separator follows it.
std::size_t ExtensionStart(std::string_view name) {
  // Dots and separators are searched together, so the last hit decides: in "/a.b/c" it is the
  // second slash, and there is no extension.
  const std::size_t last = name.find_last_of(".\\/:");
  if (last == std::string_view::npos || name[last] != '.') return std::string_view::npos;
  return last;
}

char FoldUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char FoldLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ExtractFileExt(std::string_view name) {
  const std::size_t start = ExtensionStart(name);
  if (start == std::string_view::npos) return std::string();
  return std::string(name.substr(start));
}

std::string ChangeFileExt(std::string_view name, std::string_view ext) {
  // For a name without extension the length is npos, and substr gives the whole name.
  std::string result(name.substr(0, ExtensionStart(name)));
  result.append(ext);
  return result;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = FoldUpper(c);
  return result;
}

std::string AsciiLower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = FoldLower(c);
  return result;
}

std::string CleanPath(std::string_view path, std::string_view current_dir,
                      DotDot dot_dot) {
  std::string out;
  const auto add = [&out, dot_dot](std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('/', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view segment = text.substr(start, end - start);
      if (segment == ".." && dot_dot == DotDot::kResolve) {
        const std::size_t slash = out.rfind('/');
        // Cuts "/w/d" back to "/w"; an empty `out` is the root and stays empty.
        out.resize(slash == std::string::npos ? 0 : slash);
      } else if (!segment.empty() && segment != ".") {
        out += '/';
        out.append(segment);
      }
      start = end + 1;
    }
  };
  if (path.empty() || path.front() != '/') add(current_dir);
  add(path);
  return out.empty() ? "/" : out;
}

}  // namespace vekpage

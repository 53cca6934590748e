#include "source/file_names.h"

#include <string>
#include <string_view>

namespace vekpage {

namespace {

// Where the extension starts, or npos when the name has none: the last dot,
// unless a path or drive separator follows it.
std::size_t ExtensionStart(std::string_view name) {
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

bool IsFormFile(std::string_view name) { return ExtractFileExt(name) == ".DFM"; }

}  // namespace vekpage

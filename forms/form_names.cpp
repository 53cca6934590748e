#include "forms/form_names.h"

#include <dirent.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "forms/form_file.h"
#include "source/byte_source.h"
#include "source/file_names.h"
#include "source/file_time.h"

namespace vekpage {

namespace {

constexpr char kFormExtension[] = ".DFM";

// The extension of a form file in whatever letter case.
bool HasFormExtensionInAnyCase(std::string_view name) {
  return AsciiUpper(ExtractFileExt(name)) == kFormExtension;
}

}  // namespace

bool IsFormFile(std::string_view name) { return ExtractFileExt(name) == kFormExtension; }

bool IsPascalUnit(std::string_view name) {
  return AsciiUpper(ExtractFileExt(name)) == ".PAS";
}

bool HoldsBinaryForm(const std::string& path) {
  try {
    FileByteSource source(path);
    return BeginsAsFormResource(source);
  } catch (const std::exception&) {
    return false;
  }
}

bool IsFoundForm(const std::string& path) {
  return HasFormExtensionInAnyCase(path) && HoldsBinaryForm(path);
}

bool IsUnconvertedForm(const std::string& path) {
  return !IsFormFile(path) && IsFoundForm(path);
}

std::optional<std::string> FindCompanionForm(const std::string& unit) {
  if (!IsPascalUnit(unit)) return std::nullopt;
  const std::string wanted = ChangeFileExt(unit, kFormExtension);
  const std::size_t slash = wanted.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "" : wanted.substr(0, slash + 1);
  const std::string exact = wanted.substr(folder.size());
  const std::string folded = AsciiUpper(exact);

  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (AsciiUpper(name) == folded && DatableRegularFileExists(folder + name)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  if (names.empty()) return std::nullopt;
  // A case-sensitive folder may hold several spellings; the choice must not
  // depend on the order the folder lists them in.
  const auto rank = [&exact](const std::string& name) {
    if (name == exact) return 0;
    return IsFormFile(name) ? 1 : 2;
  };
  const auto best = std::min_element(
      names.begin(), names.end(), [&rank](const std::string& a, const std::string& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
      });
  return folder + *best;
}

void AppendCompanionForms(std::vector<std::string>& files) {
  const std::size_t count = files.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (auto companion = FindCompanionForm(files[i]))
      files.push_back(std::move(*companion));
  }
}

}  // namespace vekpage

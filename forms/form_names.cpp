#include "forms/form_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "forms/form_file.h"
#include "source/byte_source.h"
#include "source/file_names.h"
#include "source/file_time.h"
#include "text/utf16.h"

namespace vekpage {

namespace {

constexpr char kFormExtension[] = ".DFM";
// The cross-platform form designer's forms: the same stream format.
constexpr char kCrossPlatformFormExtension[] = ".XFM";

// How much of a file tells a text form: a form's first line is short, but
// blank lines or a long comment-free preamble may come first.
constexpr std::size_t kTextFormHead = 8192;

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

}  // namespace

bool HasFormExtension(std::string_view name) {
  const std::string extension = AsciiUpper(ExtractFileExt(name));
  return extension == kFormExtension || extension == kCrossPlatformFormExtension;
}

bool IsFormFile(std::string_view name) { return ExtractFileExt(name) == kFormExtension; }

bool IsPascalUnit(std::string_view name) {
  return AsciiUpper(ExtractFileExt(name)) == ".PAS";
}

bool HoldsBinaryForm(const std::string& path) {
  // A pipe named like a form must not lose its data to a look at its head.
  if (!IsRegularFile(path)) return false;
  try {
    FileByteSource source(path);
    return BeginsAsFormResource(source);
  } catch (const std::exception&) {
    return false;
  }
}

bool BeginsAsTextForm(std::string_view head) {
  const std::optional<Utf16Order> wide = Utf16ByteOrderMark(head);
  if (wide) {
    // Its text as the reader gives it; a unit cut by the head's end is left
    // out, so that a form whose head ends inside its first line still reads
    // as it begins.
    Utf16Decoder decoder(*wide);
    std::string text;
    decoder.Feed(head.substr(kUtf16MarkSize), text);
    return BeginsAsTextForm(text);
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (head.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    head.remove_prefix(kByteOrderMark.size());
  }
  std::size_t at = 0;
  while (at < head.size() && IsBlank(head[at])) ++at;
  for (const std::string_view word : {"OBJECT", "INHERITED", "INLINE"}) {
    if (head.size() - at < word.size()) continue;
    if (AsciiUpper(head.substr(at, word.size())) != word) continue;
    const std::size_t after = at + word.size();
    // "objects" or "inline_thing" is no keyword; the head may end inside
    // the first line only when the file does.
    if (after == head.size() || IsBlank(head[after])) return true;
  }
  return false;
}

bool HoldsTextForm(const std::string& path) {
  if (!IsRegularFile(path)) return false;
  try {
    FileByteSource source(path);
    std::string head(kTextFormHead, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
      const std::size_t n = source.Read(head.data() + got, head.size() - got);
      if (n == 0) break;
      got += n;
    }
    head.resize(got);
    return BeginsAsTextForm(head);
  } catch (const std::exception&) {
    return false;
  }
}

bool ConvertsAsForm(const std::string& path) {
  if (!HasFormExtension(path)) return false;
  if (HoldsBinaryForm(path)) return true;
  return IsFormFile(path) && !HoldsTextForm(path);
}

bool ConvertsAsCompanionForm(const std::string& path) { return !HoldsTextForm(path); }

bool IsTextForm(const std::string& path) {
  return HasFormExtension(path) && HoldsTextForm(path);
}

bool IsFoundForm(const std::string& path) {
  return HasFormExtension(path) && HoldsBinaryForm(path);
}

std::optional<std::string> FindCompanionForm(const std::string& unit) {
  if (!IsPascalUnit(unit)) return std::nullopt;
  const std::string wanted = ChangeFileExt(unit, kFormExtension);
  const std::size_t slash = wanted.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "" : wanted.substr(0, slash + 1);
  const std::string exact = wanted.substr(folder.size());
  const std::string folded = AsciiUpper(exact);
  const std::string exact_cross = ChangeFileExt(exact, kCrossPlatformFormExtension);
  const std::string folded_cross = AsciiUpper(exact_cross);

  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string upper = AsciiUpper(name);
    if ((upper == folded || upper == folded_cross) &&
        DatableRegularFileExists(folder + name)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  if (names.empty()) return std::nullopt;
  // A case-sensitive folder may hold several spellings; the choice must not
  // depend on the order the folder lists them in. A .dfm before an .xfm: a
  // project kept for both designers has the first as its own.
  const auto rank = [&](const std::string& name) {
    if (name == exact) return 0;
    if (IsFormFile(name)) return 1;
    if (AsciiUpper(name) == folded) return 2;
    if (name == exact_cross) return 3;
    return ExtractFileExt(name) == kCrossPlatformFormExtension ? 4 : 5;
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

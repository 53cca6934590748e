#ifndef VEKPAGE_SOURCE_FILE_NAMES_H_
#define VEKPAGE_SOURCE_FILE_NAMES_H_

#include <string>
#include <string_view>

namespace vekpage {

// The text from the last "." of `name` to its end, dot included, provided no
// path separator ("/", and "\" and ":" as on the original platform) comes
// after that dot; otherwise empty.
std::string ExtractFileExt(std::string_view name);

// `name` without its extension (as above), followed by `ext`.
std::string ChangeFileExt(std::string_view name, std::string_view ext);

// Case folding of the 26 ASCII letters only; every other byte stays.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// What CleanPath does with a ".." segment.
enum class DotDot {
  kResolve,  // takes the segment before it away (at the root it stays there)
  kKeep,     // stays, for the file system to resolve through any link
};

// `path` made absolute and cleaned by its text alone: a relative path is put
// under `current_dir` (an absolute path itself), then empty and "." segments
// go, and ".." is resolved or kept as `dot_dot` says. Symbolic links are not
// followed, so a resolved result names the file that the user named only when
// no link lies on the way. No trailing slash but for "/" itself.
std::string CleanPath(std::string_view path, std::string_view current_dir,
                      DotDot dot_dot = DotDot::kResolve);

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_FILE_NAMES_H_

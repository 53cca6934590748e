#ifndef VEKPAGE_PROJECT_GLOB_H_
#define VEKPAGE_PROJECT_GLOB_H_

#include <string_view>

namespace vekpage {

// Whether `path` (relative, parts joined by "/") matches the glob `pattern`:
// "*" any run of characters within one part, "?" one character but "/",
// "**" any run of characters across parts ("vendor/**", "**/gen/*.c"; "**/"
// also stands for no folder at all), every other character itself. The
// pattern may also match a leading part of the path that ends at a "/"
// ("vendor" stands for everything under it), and a pattern without "/" may
// match any one part of the path ("*.min.js" at any depth). Trailing "/" of
// the pattern are dropped; an empty pattern matches nothing.
//
// Takes time proportional to the path's length times the pattern's, however
// many "*" and "**" the pattern has.
bool MatchesGlob(std::string_view pattern, std::string_view path);

}  // namespace vekpage

#endif  // VEKPAGE_PROJECT_GLOB_H_

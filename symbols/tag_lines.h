#ifndef VEKPAGE_SYMBOLS_TAG_LINES_H_
#define VEKPAGE_SYMBOLS_TAG_LINES_H_

#include <optional>
#include <string_view>
#include <vector>

#include "symbols/definition.h"

namespace vekpage {

// One line of the finder's JSON output: a flat object of strings, numbers,
// true, false and null. A "tag" object with a name and a line above 0 gives
// its Definition (the fields "name", "kind", "scope", "language", "path",
// "line", "end"; the others are skipped); anything else (a pseudo tag, a line that
// is no such object, a broken one) gives nothing. Raises nothing.
std::optional<Definition> ReadTagLine(std::string_view line);

// Every definition of the lines of `text`, in their order.
std::vector<Definition> ReadTagLines(std::string_view text);

}  // namespace vekpage

#endif  // VEKPAGE_SYMBOLS_TAG_LINES_H_

#ifndef VEKPAGE_SYMBOLS_DEFINITION_RANGES_H_
#define VEKPAGE_SYMBOLS_DEFINITION_RANGES_H_

#include <climits>
#include <string>
#include <vector>

#include "symbols/definition.h"

namespace vekpage {

// A line after every line of a file: the end of a definition that runs to
// the file's end.
inline constexpr long long kLastLine = LLONG_MAX;

// Whether `definition` is a function, a method or a class (of any language
// the finder knows): what guide words name.
bool IsGuideDefinition(const Definition& definition);

// Whether `definition` belongs in an index: a guide definition or a type
// (typedef, enum, type alias...).
bool IsIndexDefinition(const Definition& definition);

// `definitions` in line order (stable), each with its last line: its own
// end where the finder gave one; else the line before the next definition
// that starts after it and does not lie in it (whose scope's last part, after
// "::" or ".", is not its name); else kLastLine.
std::vector<Definition> WithEnds(std::vector<Definition> definitions);

// The guide words of a file: for a line, the innermost function, method or
// class that it lies in.
class GuideWords {
 public:
  GuideWords() = default;
  // `definitions` as the finder gave them, in any order.
  explicit GuideWords(std::vector<Definition> definitions);

  // The name of the guide definition whose line .. end holds `line` and
  // that starts last (of two starting there, the shorter); empty when
  // `line` lies in none.
  std::string At(long long line) const;

 private:
  std::vector<Definition> definitions_;  // guide definitions, in line order, ends set
};

}  // namespace vekpage

#endif  // VEKPAGE_SYMBOLS_DEFINITION_RANGES_H_

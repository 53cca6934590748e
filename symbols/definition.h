#ifndef VEKPAGE_SYMBOLS_DEFINITION_H_
#define VEKPAGE_SYMBOLS_DEFINITION_H_

#include <string>
#include <vector>

namespace vekpage {

// A definition found in a source file: a function, a class, a type, a
// field... as the tag finder names it.
struct Definition {
  std::string name;
  std::string kind;   // "function", "method", "class", ... (the finder's word)
  std::string scope;  // the enclosing definition's name ("ns::C", "main.T"); may be empty
  std::string language;  // "C", "Python", ...; may be empty
  std::string path;      // the file, as the finder was given it; may be empty
  long long line = 0;    // its first line, 1-based
  long long end = 0;     // its last line; 0 when the finder does not say

  friend bool operator==(const Definition&, const Definition&) = default;
};

// What a file's definitions are known as.
enum class SymbolsStatus {
  kOk,        // `definitions` are the file's (none, for a file the finder cannot read)
  kNoFinder,  // the finder cannot be run at all
  kFailed,    // the finder ran and failed on the file; `message` says how
};

struct FileSymbols {
  SymbolsStatus status = SymbolsStatus::kOk;
  std::vector<Definition> definitions;
  std::string message;
};

}  // namespace vekpage

#endif  // VEKPAGE_SYMBOLS_DEFINITION_H_

/*
 * Turns a finder's unordered list of definitions into line ranges and answers which function,
 * method or class holds a line. WithEnds sorts the list and fills in the missing last lines;
 * GuideWords keeps the guide definitions of that result, and At searches them. At relies on the
 * line order and the filled ends that WithEnds leaves.
 */
#include "symbols/definition_ranges.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace vekpage {

namespace {

// The finder's words for functions, methods and classes across its
// languages (C, C++, Python, Go, Rust, Java, JavaScript, shell, Pascal and
// more).
constexpr std::array<std::string_view, 16> kGuideKinds = {
    "function",    "func",      "method",         "procedure",
    "subroutine",  "class",     "struct",         "union",
    "interface",   "trait",     "implementation", "singletonMethod",
    "constructor", "generator", "getter",         "setter"};

// The types an index lists besides them.
constexpr std::array<std::string_view, 7> kTypeKinds = {
    "typedef", "enum", "type", "alias", "typealias", "record", "protocol"};

// Takes either table: their lengths differ, so they are different types.
bool Among(std::string_view kind, const auto& kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The last part of a scope: "C" of "ns::C", "T" of "main.T".
std::string_view ScopeTail(std::string_view scope) {
  const std::size_t colons = scope.rfind("::");
  const std::size_t dot = scope.rfind('.');
  std::size_t cut = 0;
  if (colons != std::string_view::npos) cut = colons + 2;
  // The separator that ends later wins: in "a.b::C" the dot gives 2 and the colons 5, leaving "C".
  // Without a separator the cut stays 0 and the whole scope is returned.
  if (dot != std::string_view::npos && dot + 1 > cut) cut = dot + 1;
  return scope.substr(cut);
}

}  // namespace

bool IsGuideDefinition(const Definition& definition) {
  if (Among(definition.kind, kGuideKinds)) return true;
  // Python calls its methods members; other languages' members are fields.
  return definition.kind == "member" && definition.language == "Python";
}

bool IsIndexDefinition(const Definition& definition) {
  return IsGuideDefinition(definition) || Among(definition.kind, kTypeKinds);
}

std::vector<Definition> WithEnds(std::vector<Definition> definitions) {
  std::stable_sort(
      definitions.begin(), definitions.end(),
      [](const Definition& a, const Definition& b) { return a.line < b.line; });
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    Definition& outer = definitions[i];
    if (outer.end != 0) continue;
    outer.end = kLastLine;
    for (std::size_t j = i + 1; j < definitions.size(); ++j) {
      const Definition& next = definitions[j];
      // A definition on the same line cannot bound this one: the end would fall before its own
      // start.
      if (next.line <= outer.line) continue;
      // Only names are compared, so a member counts as inside whichever earlier definition bears
      // its scope's last name.
      if (!next.scope.empty() && ScopeTail(next.scope) == outer.name) continue;
      outer.end = next.line - 1;
      break;
    }
  }
  return definitions;
}

GuideWords::GuideWords(std::vector<Definition> definitions) {
  for (Definition& definition : WithEnds(std::move(definitions))) {
    if (IsGuideDefinition(definition)) definitions_.push_back(std::move(definition));
  }
}

std::string GuideWords::At(long long line) const {
  const Definition* best = nullptr;
  for (const Definition& definition : definitions_) {
    // The list is in line order, so nothing further on can hold the line.
    if (definition.line > line) break;
    if (definition.end < line) continue;
    // A later start means deeper nesting. On equal starts the smaller end wins, and of full ties
    // the first stays.
    if (best == nullptr || definition.line > best->line ||
        (definition.line == best->line && definition.end < best->end)) {
      best = &definition;
    }
  }
  return best == nullptr ? std::string() : best->name;
}

}  // namespace vekpage

#include "print/index_page.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "print/made_file.h"

namespace vekpage {

namespace {

constexpr std::size_t kWidestNameColumn = 40;

std::string Lowered(const std::string& text) {
  std::string lowered = text;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// The characters of UTF-8 text (other text: its bytes, near enough for a
// column's width).
std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t have = Width(text);
  return have >= width ? text : text + std::string(width - have, ' ');
}

}  // namespace

std::vector<IndexRow> IndexRows(const RunEntries& entries, RunSymbols& symbols,
                                const ListingGeometry& geometry,
                                PrintObserver& observer) {
  const long long per_page = std::max(
      1LL, static_cast<long long>(geometry.column_count) * (geometry.lines_per_page - 2));
  struct Sorted {
    IndexRow row;
    std::string key;
    std::size_t order;
  };
  std::vector<Sorted> sorted;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RunEntry entry = entries[i];
    for (const Definition& definition : symbols.DefinitionsOf(entry, observer)) {
      if (!IsIndexDefinition(definition)) continue;
      IndexRow row;
      row.name = definition.name;
      row.kind = definition.kind;
      row.file = entry.shown;
      row.target = entry.file.name;
      row.page = static_cast<int>((definition.line - 1) / per_page + 1);
      row.line = definition.line;
      sorted.push_back({std::move(row), Lowered(definition.name), i});
    }
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.row.name != b.row.name) return a.row.name < b.row.name;
    if (a.order != b.order) return a.order < b.order;
    return a.row.line < b.row.line;
  });
  std::vector<IndexRow> rows;
  rows.reserve(sorted.size());
  for (Sorted& s : sorted) rows.push_back(std::move(s.row));
  return rows;
}

std::string IndexText(const std::vector<IndexRow>& rows) {
  std::size_t name_width = Width("name");
  std::size_t kind_width = Width("kind");
  std::size_t file_width = Width("file");
  for (const IndexRow& row : rows) {
    name_width = std::max(name_width, std::min(Width(row.name), kWidestNameColumn));
    kind_width = std::max(kind_width, Width(row.kind));
    file_width = std::max(file_width, Width(row.file));
  }
  const auto line = [&](const std::string& name, const std::string& kind,
                        const std::string& file, const std::string& where) {
    return Padded(name, name_width) + "  " + Padded(kind, kind_width) + "  " +
           Padded(file, file_width) + "  " + where + "\n";
  };
  std::string text = line("name", "kind", "file", "page:line");
  for (const IndexRow& row : rows) {
    text += line(row.name, row.kind, row.file,
                 std::to_string(row.page) + ":" + std::to_string(row.line));
  }
  return text;
}

std::optional<RunEntry> IndexEntry(const RunEntries& entries,
                                   RunSymbols& symbols, const ListingGeometry& geometry,
                                   PrintObserver& observer, std::time_t run_start) {
  const std::vector<IndexRow> rows = IndexRows(entries, symbols, geometry, observer);
  if (!symbols.FinderFound()) return std::nullopt;
  auto links = std::make_shared<std::map<long long, LineLink>>();
  // Line 1 is the heading.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    (*links)[static_cast<long long>(i) + 2] = LineLink{rows[i].target, rows[i].page};
  }
  RunEntry entry{"", "index", false, MadeFile("index", IndexText(rows), run_start)};
  entry.index = true;
  entry.file.links = std::move(links);
  return entry;
}

}  // namespace vekpage

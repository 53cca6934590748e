#include "print/index_page.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "print/made_file.h"

namespace vekpage {

namespace {

constexpr std::size_t kWidestNameColumn = 40;

// Compares `a` and `b` as their ASCII letters lowered would: <0, 0 or >0.
int CompareLowered(const std::string& a, const std::string& b) {
  const auto lower = [](char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = lower(a[i]);
    const unsigned char y = lower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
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
  // Sorted as references into the definitions, which stay where they are
  // for the run: the rows are made once, in their order.
  struct Found {
    const Definition* definition;
    std::size_t order;   // the entry's
    std::size_t source;  // into `sources`
  };
  std::vector<Found> found;
  // The shown name and the name read of each entry with rows, in order.
  std::vector<std::pair<std::string, std::string>> sources;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RunEntry entry = entries[i];
    bool listed = false;
    for (const Definition& definition : symbols.DefinitionsOf(entry, observer)) {
      if (!IsIndexDefinition(definition)) continue;
      if (!listed) sources.push_back({entry.shown, entry.file.name});
      listed = true;
      found.push_back({&definition, i, sources.size() - 1});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const std::string& x = a.definition->name;
    const std::string& y = b.definition->name;
    if (const int lowered = CompareLowered(x, y)) return lowered < 0;
    if (const int exact = x.compare(y)) return exact < 0;
    if (a.order != b.order) return a.order < b.order;
    return a.definition->line < b.definition->line;
  });
  std::vector<IndexRow> rows;
  rows.reserve(found.size());
  for (const Found& f : found) {
    const Definition& definition = *f.definition;
    IndexRow row;
    row.name = definition.name;
    row.kind = definition.kind;
    row.file = sources[f.source].first;
    row.target = sources[f.source].second;
    row.page = static_cast<int>((definition.line - 1) / per_page + 1);
    row.line = definition.line;
    rows.push_back(std::move(row));
  }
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

std::optional<RunEntry> IndexEntry(const RunEntries& entries, RunSymbols& symbols,
                                   const ListingGeometry& geometry,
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

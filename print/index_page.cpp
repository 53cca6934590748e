#include "print/index_page.h"

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "print/made_file.h"

namespace vekpage {

namespace {

constexpr std::size_t kWidestNameColumn = 40;

// `text` with its ASCII letters lowered.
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

// Appends `text` to `out`, then spaces up to `width` characters.
void AppendPadded(std::string& out, const std::string& text, std::size_t width) {
  out += text;
  const std::size_t have = Width(text);
  if (have < width) out.append(width - have, ' ');
}

}  // namespace

std::vector<IndexRow> IndexRows(const RunEntries& entries, RunSymbols& symbols,
                                const ListingGeometry& geometry,
                                PrintObserver& observer) {
  const long long per_page = std::max(
      1LL, static_cast<long long>(geometry.column_count) * (geometry.lines_per_page - 2));
  // Sorted as references into the definitions, which stay where they are
  // for the run: the rows are made once, in their order. A name's place
  // among the names is found once for all its definitions (a tree's files
  // share many names), so that the sort compares numbers.
  struct Found {
    const Definition* definition;
    std::size_t order;   // the entry's
    std::size_t source;  // into `sources`
    std::size_t rank;    // its name's among the names
  };
  std::vector<Found> found;
  // The shown name and the name read of each entry with rows, in order.
  std::vector<std::pair<std::string, std::string>> sources;
  std::unordered_map<std::string_view, std::size_t> name_of;  // into `names`
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const RunEntry entry = entries[i];
    bool listed = false;
    for (const Definition& definition : symbols.DefinitionsOf(entry, observer)) {
      if (!IsIndexDefinition(definition)) continue;
      if (!listed) sources.push_back({entry.shown, entry.file.name});
      listed = true;
      const auto [at, added] = name_of.emplace(definition.name, names.size());
      if (added) names.push_back(definition.name);
      found.push_back({&definition, i, sources.size() - 1, at->second});
    }
  }
  // Letter case aside first (bytes as unsigned, as std::string compares
  // them), then as written.
  std::vector<std::string> lowered;
  lowered.reserve(names.size());
  for (const std::string_view name : names) lowered.push_back(Lowered(std::string(name)));
  std::vector<std::size_t> by_name(names.size());
  std::iota(by_name.begin(), by_name.end(), std::size_t{0});
  std::sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) {
    if (const int lower = lowered[a].compare(lowered[b])) return lower < 0;
    return names[a] < names[b];
  });
  std::vector<std::size_t> rank(names.size());
  for (std::size_t r = 0; r < by_name.size(); ++r) rank[by_name[r]] = r;
  for (Found& f : found) f.rank = rank[f.rank];
  // Then in the run's order, then by line; two definitions of one line
  // keep the finder's order.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.order != b.order) return a.order < b.order;
    if (a.definition->line != b.definition->line)
      return a.definition->line < b.definition->line;
    return a.definition < b.definition;
  });
  std::vector<IndexRow> rows(found.size());
  for (std::size_t k = 0; k < found.size(); ++k) {
    const Definition& definition = *found[k].definition;
    IndexRow& row = rows[k];
    row.name = definition.name;
    row.kind = definition.kind;
    row.file = sources[found[k].source].first;
    row.target = sources[found[k].source].second;
    row.page = static_cast<int>((definition.line - 1) / per_page + 1);
    row.line = definition.line;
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
  std::string text;
  text.reserve((rows.size() + 1) * (name_width + kind_width + file_width + 20));
  const auto line = [&](const std::string& name, const std::string& kind,
                        const std::string& file) {
    AppendPadded(text, name, name_width);
    text += "  ";
    AppendPadded(text, kind, kind_width);
    text += "  ";
    AppendPadded(text, file, file_width);
    text += "  ";
  };
  line("name", "kind", "file");
  text += "page:line\n";
  for (const IndexRow& row : rows) {
    line(row.name, row.kind, row.file);
    text += std::to_string(row.page);
    text += ':';
    text += std::to_string(row.line);
    text += '\n';
  }
  return text;
}

std::optional<RunEntry> IndexEntry(const RunEntries& entries, RunSymbols& symbols,
                                   const ListingGeometry& geometry,
                                   PrintObserver& observer, std::time_t run_start) {
  if (!symbols.FinderRuns(observer)) return std::nullopt;
  const std::vector<IndexRow> rows = IndexRows(entries, symbols, geometry, observer);
  auto links = std::make_shared<std::map<long long, LineLink>>();
  // Line 1 is the heading.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    links->emplace_hint(links->end(), static_cast<long long>(i) + 2,
                        LineLink{rows[i].target, rows[i].page});
  }
  std::string text = IndexText(rows);
  RunEntry entry{"", "index", false, MadeFile("index", text, run_start)};
  entry.index = true;
  entry.file.links = std::move(links);
  return entry;
}

}  // namespace vekpage

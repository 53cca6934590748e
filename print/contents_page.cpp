#include "print/contents_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "print/made_file.h"
#include "print/run_inputs.h"
#include "source/file_time.h"
#include "source/source_errors.h"
#include "source/spooled_copy.h"

namespace vekpage {

namespace {

// Pages of a listing of `lines` lines under `geometry`; an empty file has one.
int PagesOf(long long lines, const ListingGeometry& geometry) {
  const long long per_page =
      static_cast<long long>(geometry.column_count) * (geometry.lines_per_page - 2);
  return static_cast<int>(std::max(1LL, (lines + per_page - 1) / per_page));
}

// A number right-aligned in `width` characters.
std::string Column(const std::string& text, std::size_t width) {
  return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

}  // namespace

namespace {

// The row of `entry`, which starts at `next` (sheet or page) if it prints;
// `next` moves past it.
ContentsRow CountRow(const RunEntry& entry, bool sheets, PrintRunState& run, int& next) {
  ContentsRow row;
  row.name = entry.path == kStandardInputName ? entry.file.name : entry.shown;
  row.lines = run.CountFileLines(entry.file);
  const int pages = PagesOf(row.lines, run.Geometry());
  int taken_sheets = 0;
  for (int page = 1; page <= pages; ++page) {
    // The run's own documents print whole.
    if (!MadeByRun(entry) && !run.Wanted(page)) continue;
    ++row.pages;
    if (page % 2 == 1) ++taken_sheets;
  }
  const int taken = sheets ? taken_sheets : row.pages;
  if (taken > 0) row.start = next;
  next += taken;
  return row;
}

// Where the first file starts: after the contents' own pages, a heading
// and a line per file.
int FirstStart(std::size_t files, bool sheets, PrintRunState& run) {
  const int own_pages = PagesOf(static_cast<long long>(files) + 1, run.Geometry());
  return sheets ? (own_pages + 1) / 2 + 1 : own_pages + 1;
}

std::string HeadingText(bool sheets) {
  return std::string(sheets ? "sheet   page" : " page") + "  pages    lines  file\n";
}

std::string RowText(const ContentsRow& row, bool sheets) {
  const auto start = [](int number) { return number > 0 ? std::to_string(number) : "-"; };
  std::string text;
  if (sheets) {
    text += Column(start(row.start), 5) + "  " +
            Column(start(StartPageOf(row.start, DuplexMode::kAuto)), 5) + "  ";
  } else {
    text += Column(start(row.start), 5) + "  ";
  }
  return text + Column(std::to_string(row.pages), 5) + "  " +
         Column(std::to_string(row.lines), 7) + "  " + row.name + "\n";
}

}  // namespace

std::vector<ContentsRow> CountContents(const RunEntries& entries, bool sheets,
                                       PrintRunState& run) {
  std::vector<ContentsRow> rows;
  int next = FirstStart(entries.size(), sheets, run);
  for (const RunEntry& entry : entries) rows.push_back(CountRow(entry, sheets, run, next));
  return rows;
}

std::string ContentsText(const std::vector<ContentsRow>& rows, bool sheets) {
  std::string text = HeadingText(sheets);
  for (const ContentsRow& row : rows) text += RowText(row, sheets);
  return text;
}

int StartPageOf(int start, DuplexMode duplex) {
  if (start <= 0) return 0;
  return duplex == DuplexMode::kAuto ? 2 * start - 1 : start;
}

std::string ContentsName(const FileList& named, const std::optional<WorkTreeHead>& head) {
  std::string name = "contents";
  if (named.empty()) return name;
  const std::string& first = named.front();
  name += " of " + (first == kStandardInputName ? std::string("the standard input")
                                                : HeaderPath(first));
  if (named.size() > 1) name += " and " + std::to_string(named.size() - 1) + " more";
  if (head) {
    name += " at " + head->commit;
    if (!head->branch.empty()) name += " (" + head->branch + ")";
  }
  return name;
}

RunEntry ContentsEntry(const RunEntries& entries, const FileList& named,
                       const RunOptions& options, PrintRunState& run,
                       std::time_t run_start) {
  const bool sheets = options.duplex != DuplexMode::kOff;
  // Row by row into the contents' file, each row's link a number: a run of
  // many files holds no row.
  MadeFileWriter text;
  text.Append(HeadingText(sheets));
  auto page_links = std::make_shared<std::vector<int>>();
  page_links->reserve(entries.size());
  int next = FirstStart(entries.size(), sheets, run);
  for (const RunEntry& entry : entries) {
    const ContentsRow row = CountRow(entry, sheets, run, next);
    text.Append(RowText(row, sheets));
    page_links->push_back(StartPageOf(row.start, options.duplex));
  }
  // The commit the listing shows, for one folder or file named: several
  // may lie in several work trees.
  std::optional<WorkTreeHead> head;
  if (options.revision && named.size() == 1 && named.front() != kStandardInputName) {
    struct stat st {};
    const std::string& only = named.front();
    const bool folder = ::stat(only.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const std::size_t slash = only.rfind('/');
    head = HeadOf(folder ? only
                  : slash == std::string::npos ? std::string(".")
                  : slash == 0                 ? std::string("/")
                                               : only.substr(0, slash));
  }
  RunEntry entry{"", "", true, text.Finish(ContentsName(named, head), run_start)};
  // The heading is line 1; the rows follow it.
  entry.file.page_links = std::move(page_links);
  entry.file.first_page_link = 2;
  return entry;
}

}  // namespace vekpage

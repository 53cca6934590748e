#include "print/line_layout.h"

#include <algorithm>

#include "bidi/visual_order.h"
#include "print/listing_text.h"
#include "text/ascii_bytes.h"
#include "text/ascii_line.h"
#include "text/cell_width.h"
#include "text/emoji_cluster.h"
#include "text/plain_wide.h"
#include "text/utf8.h"

namespace vekpage {

namespace {

// True when every byte of `line` is ASCII other than a tab: each byte is then
// one character of one cell, whichever way the line is read.
// A Ctrl-Z in a line (read on past it, --ctrl-z=show) is drawn as the
// symbol for it, so that it shows in its one cell.
constexpr char32_t kCtrlZ = 0x1A;
constexpr char32_t kCtrlZSymbol = 0x241A;

bool IsPlainAscii(std::string_view line) {
  // No tab and no Ctrl-Z, which the layout draws otherwise.
  return IsAsciiWithout(line, '\t', static_cast<unsigned char>(kCtrlZ));
}

// Signs of the Indic scripts, Myanmar and Khmer that go on the consonant
// before them into one cluster, though they take a cell of their own: the
// vowel signs and the virama, whose next consonant joins the cluster too.
bool IsVirama(char32_t code) {
  if (code >= 0x0900 && code < 0x0D80) return (code & 0x7F) == 0x4D;
  return code == 0x0DCA || code == 0x1039 || code == 0x17D2;
}

bool ContinuesCluster(char32_t code) {
  if (code >= 0x0900 && code < 0x0D80) {
    const char32_t offset = code & 0x7F;
    return (offset >= 0x3E && offset <= 0x4D) || offset == 0x57 || offset == 0x62 ||
           offset == 0x63 || (offset >= 0x01 && offset <= 0x03);
  }
  return (code >= 0x0DCF && code <= 0x0DDF) || (code >= 0x102B && code <= 0x103E) ||
         (code >= 0x17B6 && code <= 0x17D3);
}

// The common line of a source file, laid out a byte a cell without decoding:
// the runs break only where the style changes. Runs are reused with their
// strings' capacity.
void LayOutPlainAscii(std::string_view line, std::int32_t max_cells,
                      std::span<const StyledSpan> spans, const TextStyle& base,
                      LineLayout& out) {
  struct Sink {
    LineLayout& out;
    std::size_t used = 0;
    void Run(std::int32_t cell, const TextStyle& style) {
      if (used == out.runs.size()) out.runs.emplace_back();
      LineRun& run = out.runs[used++];
      run.cell = cell;
      run.text.clear();
      run.style = style;
    }
    void Bytes(std::string_view text) { out.runs[used - 1].text.append(text); }
    void Spaces(std::size_t count) { out.runs[used - 1].text.append(count, ' '); }
  } sink{out};
  // No tab comes here: the tab size is never asked for.
  const AsciiLineFit fit = LayOutAsciiLine(line, max_cells, 1, spans, base, sink);
  out.runs.resize(sink.used);
  out.cells = fit.cells;
  out.cut = fit.cut;
}

// A line of printable ASCII and plain wide characters (IsPlainText), such
// as most lines with CJK in them: each character is its own bytes in its
// own cells, so the runs are pieces of the line, cut where the style
// changes, as LayOutPlainAscii cuts a line of ASCII; false, with `out` as it
// was, for any other line.
bool LayOutPlainWide(std::string_view line, std::int32_t max_cells,
                     std::span<const StyledSpan> spans, const TextStyle& base,
                     LineLayout& out) {
  if (!MayBePlainText(line)) return false;
  // The characters that fit: the bytes [0, kept) in `cells` cells.
  std::size_t kept = 0;
  std::int32_t cells = 0;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const Utf8Char c = PlainCharAt(line, pos);
    if (c.length == 0) return false;
    const std::int32_t width = c.length == 1 ? 1 : 2;
    pos += c.length;
    if (cells <= max_cells - width) {
      cells += width;
      kept = pos;
    } else {
      max_cells = cells;  // a character did not fit: none after it does
    }
  }
  if (spans.empty()) {
    // One run of the base style: the line's common case without
    // highlighting.
    if (out.runs.empty()) out.runs.emplace_back();
    out.runs.resize(1);
    LineRun& run = out.runs.front();
    run.cell = 0;
    run.text.assign(line.substr(0, kept));
    run.style = base;
    out.cells = cells;
    out.cut = line.find_first_not_of(' ', kept) != std::string_view::npos;
    return true;
  }
  std::size_t used = 0;
  std::int32_t cell = 0;
  // The cells of the bytes [begin, end): one an ASCII byte, two a wide
  // character's first byte.
  const auto cells_of = [line](std::size_t begin, std::size_t end) {
    std::int32_t n = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const auto b = static_cast<unsigned char>(line[i]);
      n += b < 0x80 ? 1 : b >= 0xC0 ? 2 : 0;
    }
    return n;
  };
  const auto add_run = [&](std::size_t begin, std::size_t end, const TextStyle& style) {
    if (used > 0 && out.runs[used - 1].style == style) {
      out.runs[used - 1].text.append(line.substr(begin, end - begin));
      cell += cells_of(begin, end);
      return;
    }
    if (used == out.runs.size()) out.runs.emplace_back();
    LineRun& run = out.runs[used++];
    run.cell = cell;
    run.text.assign(line.substr(begin, end - begin));
    run.style = style;
    cell += cells_of(begin, end);
  };
  // A span's bytes start and end at characters' starts, else the character
  // goes by the span that holds its first byte.
  const auto char_start = [line, kept](std::size_t at) {
    at = std::min(at, kept);
    while (at < kept && IsUtf8Continuation(line[at])) ++at;
    return at;
  };
  pos = 0;
  for (const StyledSpan& span : spans) {
    if (pos >= kept) break;
    const std::size_t begin = char_start(std::max(span.begin, pos));
    const std::size_t end = char_start(span.end);
    if (begin > pos) add_run(pos, begin, base);
    if (end > begin) {
      add_run(begin, end, span.style);
      pos = end;
    } else {
      pos = begin;
    }
  }
  if (pos < kept || used == 0) add_run(pos, kept, base);
  out.runs.resize(used);
  out.cells = cells;
  out.cut = line.find_first_not_of(' ', kept) != std::string_view::npos;
  return true;
}

// Puts the `used` runs of `out`, laid out in reading order, in the order
// they are seen: a run per stretch of one style, from the left.
void ReorderRuns(LineLayout& out, std::size_t used) {
  std::u32string codes;
  std::vector<std::size_t> run_of;
  out.read_as.clear();
  for (std::size_t r = 0; r < used; ++r) {
    const std::string& text = out.runs[r].text;
    for (std::size_t pos = 0; pos < text.size();) {
      const Utf8Char c = DecodeUtf8At(text, pos);
      codes.push_back(c.code);
      run_of.push_back(r);
      pos += c.length == 0 ? 1 : c.length;
    }
  }
  std::vector<TextStyle> styles;
  styles.reserve(used);
  for (std::size_t r = 0; r < used; ++r) styles.push_back(out.runs[r].style);
  const std::u32string read = codes;
  std::vector<std::int32_t> visual;
  VisualOrder(codes, visual);
  // An emoji sequence stays in its own order wherever it goes: its first
  // character, where the sequence is seen, then the rest.
  std::vector<std::size_t> cluster_of(codes.size());
  EmojiCluster emoji;
  for (std::size_t k = 0; k < codes.size(); ++k)
    cluster_of[k] = emoji.Joins(read[k]) && k > 0 ? cluster_of[k - 1] : k;
  std::vector<bool> done(codes.size());
  std::vector<LineRun> runs;
  std::int32_t cell = 0;
  for (const std::int32_t i : visual) {
    const std::size_t first = cluster_of[static_cast<std::size_t>(i)];
    for (std::size_t at = first; at < codes.size() && cluster_of[at] == first; ++at) {
      if (done[at]) continue;
      done[at] = true;
      const TextStyle& style = styles[run_of[at]];
      if (runs.empty() || runs.back().style != style)
        runs.push_back(LineRun{cell, {}, style});
      AppendUtf8(runs.back().text, codes[at]);
      AppendUtf8(out.read_as, read[at]);
      if (at == first) cell += CellWidth(codes[at]);
    }
  }
  if (runs.empty()) runs.push_back(LineRun{0, {}, styles.front()});
  out.runs = std::move(runs);
}

}  // namespace

void LayOutLine(std::string_view line, std::int32_t max_cells, int tab_size,
                std::span<const StyledSpan> spans, const TextStyle& base,
                LineLayout& out) {
  out.read_as.clear();
  if (IsPlainAscii(line)) {
    LayOutPlainAscii(line, max_cells, spans, base, out);
    return;
  }
  if (LayOutPlainWide(line, max_cells, spans, base, out)) return;
  if (tab_size < 1) tab_size = 1;
  // Runs are reused with their strings' capacity; `used` counts the live ones.
  std::size_t used = 0;
  const auto start_run = [&out, &used](std::int32_t cell, const TextStyle& style) {
    if (used == out.runs.size()) out.runs.emplace_back();
    LineRun& run = out.runs[used++];
    run.cell = cell;
    run.text.clear();
    run.style = style;
  };
  std::int32_t cell = 0;
  bool full = max_cells <= 0;
  bool cut = false;
  bool reorder = false;
  EmojiCluster emoji;
  // Where the cluster of the last kept character began: its run, the size
  // of that run's text before it, and its cell.
  std::size_t cluster_run = 0;
  std::size_t cluster_size = 0;
  std::int32_t cluster_cell = 0;
  bool after_virama = false;
  std::size_t span = 0;
  ForEachListingChar(line, [&](char32_t code, std::size_t begin, std::size_t /*end*/) {
    if (code == kCtrlZ) code = kCtrlZSymbol;
    if (full) {
      // Only whether anything visible is lost is left to find out.
      if (code != ' ' && code != '\t') {
        cut = true;
        return false;
      }
      return true;
    }
    while (span < spans.size() && spans[span].end <= begin) ++span;
    const TextStyle& style =
        (span < spans.size() && spans[span].begin <= begin) ? spans[span].style : base;
    std::int32_t width = 0;
    std::int32_t kept = 0;
    if (code == '\t') {
      width = tab_size - cell % tab_size;
      kept = width <= max_cells - cell ? width : max_cells - cell;
    } else {
      // A character that joins an emoji sequence goes in its first's cells.
      width = emoji.Joins(code) ? 0 : CellWidth(code);
      kept = width <= max_cells - cell ? width : 0;
    }
    const bool continues = code != '\t' && (after_virama || ContinuesCluster(code));
    after_virama = IsVirama(code);
    if (kept < width && continues && used > 0) {
      // An Indic cluster goes whole or not at all.
      used = cluster_run + 1;
      out.runs[cluster_run].text.resize(cluster_size);
      if (cluster_size == 0) --used;
      cell = cluster_cell;
      full = true;
      cut = true;
      return false;
    }
    if (kept < width) {
      // A blank that would pass the limit still fills the cells up to it.
      if (kept > 0) {
        if (used == 0 || out.runs[used - 1].style != style) start_run(cell, style);
        out.runs[used - 1].text.append(static_cast<std::size_t>(kept), ' ');
        cell += kept;
      }
      full = true;
      if (code != ' ' && code != '\t') {
        cut = true;
        return false;
      }
      return true;
    }
    if (used == 0 || out.runs[used - 1].style != style) start_run(cell, style);
    std::string& text = out.runs[used - 1].text;
    if (!continues && width > 0) {
      cluster_run = used - 1;
      cluster_size = text.size();
      cluster_cell = cell;
    }
    if (code == '\t') {
      text.append(static_cast<std::size_t>(width), ' ');
    } else {
      AppendUtf8(text, code);
      reorder = reorder || MayReorder(code);
    }
    cell += width;
    return true;
  });
  if (used == 0) start_run(0, base);
  if (reorder) {
    ReorderRuns(out, used);
  } else {
    out.runs.resize(used);
  }
  out.cells = cell;
  out.cut = cut;
}

LineLayout LayOutLine(std::string_view line, std::int32_t max_cells, int tab_size,
                      std::span<const StyledSpan> spans, const TextStyle& base) {
  LineLayout out;
  LayOutLine(line, max_cells, tab_size, spans, base, out);
  return out;
}

}  // namespace vekpage

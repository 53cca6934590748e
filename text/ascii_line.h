#ifndef VEKPAGE_TEXT_ASCII_LINE_H_
#define VEKPAGE_TEXT_ASCII_LINE_H_

// A line of ASCII laid out in the cells of a fixed-pitch listing, run by run
// of one style: the common line of a source file, on its short way. The one
// place that says how such a line is cut and how its tabs expand, for the
// listing's own layout and for a device that lays lines out later, on
// another thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vekpage {

// What a line took: its cells, and whether something visible did not fit.
struct AsciiLineFit {
  std::int32_t cells = 0;
  bool cut = false;
};

// Lays out `line`, every byte of it ASCII other than a Ctrl-Z (byte 26),
// in at most `max_cells` cells: each byte one cell, but a tab, which moves
// on to the next multiple of `tab_size` cells (below 1 counts as 1) as
// spaces; the line stops before the first character that does not fit, a
// tab that crosses the limit filling the cells up to it. `cut` is true when
// a byte other than a space or a tab was dropped. `max_cells` of 0 or less
// keeps nothing.
//
// `spans` (sorted by `begin`, not overlapping; each with `begin`, `end` and
// `style`) style the bytes [begin, end); the others take `base`. The runs
// go to `sink`, left to right, without gaps, consecutive bytes of one style
// in one run: sink.Run(cell, style) starts a run at `cell`, then
// sink.Bytes(text) and sink.Spaces(count) add to it. A line with nothing
// kept is one empty run at cell 0 in `base`.
template <typename Span, typename Style, typename Sink>
AsciiLineFit LayOutAsciiLine(std::string_view line, std::int32_t max_cells, int tab_size,
                             std::span<const Span> spans, const Style& base, Sink& sink) {
  AsciiLineFit fit;
  bool any = false;
  const Style* current = nullptr;
  const auto use = [&](std::size_t cell, const Style& style) {
    if (any && *current == style) return;
    sink.Run(static_cast<std::int32_t>(cell), style);
    current = &style;
    any = true;
  };
  if (line.find('\t') == std::string_view::npos) {
    // A byte a cell: the runs are slices of the line, broken where the
    // style changes.
    const std::size_t kept =
        max_cells <= 0 ? 0 : std::min(line.size(), static_cast<std::size_t>(max_cells));
    const auto add = [&](std::size_t begin, std::size_t end, const Style& style) {
      use(begin, style);
      sink.Bytes(line.substr(begin, end - begin));
    };
    std::size_t pos = 0;
    for (const Span& span : spans) {
      if (pos >= kept) break;
      const std::size_t begin = std::min(std::max<std::size_t>(span.begin, pos), kept);
      const std::size_t end = std::min<std::size_t>(span.end, kept);
      if (begin > pos) add(pos, begin, base);
      if (end > begin) {
        add(begin, end, span.style);
        pos = end;
      } else {
        pos = begin;
      }
    }
    if (pos < kept || !any) add(pos, kept, base);
    fit.cells = static_cast<std::int32_t>(kept);
    fit.cut = line.find_first_not_of(' ', kept) != std::string_view::npos;
    return fit;
  }
  if (tab_size < 1) tab_size = 1;
  std::int32_t cell = 0;
  bool full = max_cells <= 0;
  std::size_t span = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const bool blank = c == ' ' || c == '\t';
    if (full) {
      // Only whether anything visible is lost is left to find out.
      if (!blank) {
        fit.cut = true;
        break;
      }
      continue;
    }
    while (span < spans.size() && spans[span].end <= i) ++span;
    const Style& style =
        span < spans.size() && spans[span].begin <= i ? spans[span].style : base;
    const std::int32_t room = max_cells - cell;
    if (c == '\t') {
      const std::int32_t width = tab_size - cell % tab_size;
      const std::int32_t kept = std::min(width, room);
      if (kept > 0) {
        use(static_cast<std::size_t>(cell), style);
        sink.Spaces(static_cast<std::size_t>(kept));
        cell += kept;
      }
      full = kept < width;
      continue;
    }
    if (room < 1) {
      full = true;
      if (!blank) {
        fit.cut = true;
        break;
      }
      continue;
    }
    use(static_cast<std::size_t>(cell), style);
    sink.Bytes(line.substr(i, 1));
    ++cell;
  }
  if (!any) use(0, base);
  fit.cells = cell;
  return fit;
}

}  // namespace vekpage

#endif  // VEKPAGE_TEXT_ASCII_LINE_H_

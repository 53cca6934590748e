#include "print/line_layout.h"

#include "print/listing_text.h"
#include "source/cell_width.h"
#include "source/utf8.h"

namespace vekpage {

void LayOutLine(std::string_view line, std::int32_t max_cells, int tab_size,
                std::span<const StyledSpan> spans, const TextStyle& base,
                LineLayout& out) {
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
  std::size_t span = 0;
  ForEachListingChar(line, [&](char32_t code, std::size_t begin, std::size_t /*end*/) {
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
      width = CellWidth(code);
      kept = width <= max_cells - cell ? width : 0;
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
    if (code == '\t') {
      text.append(static_cast<std::size_t>(width), ' ');
    } else {
      AppendUtf8(text, code);
    }
    cell += width;
    return true;
  });
  if (used == 0) start_run(0, base);
  out.runs.resize(used);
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

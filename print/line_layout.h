#ifndef VEKPAGE_PRINT_LINE_LAYOUT_H_
#define VEKPAGE_PRINT_LINE_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/printer_device.h"

namespace vekpage {

// Text of one style, to be drawn `cell` cells right of the line's start.
struct LineRun {
  std::int32_t cell = 0;
  std::string text;  // UTF-8, tabs already expanded to spaces
  TextStyle style;

  friend bool operator==(const LineRun&, const LineRun&) = default;
};

// A source line laid out in cells.
struct LineLayout {
  // In cell order, without gaps; never empty: a line with nothing to show is
  // one empty run at cell 0 in the base style.
  std::vector<LineRun> runs;
  std::int32_t cells = 0;  // cells taken by the runs together
  bool cut = false;        // something visible did not fit (see LayOutLine)
  // When the runs are reordered: the characters that they show, in the
  // order they are drawn, each as it was written (a bracket not mirrored),
  // for a text layer; empty otherwise.
  std::string read_as;

  friend bool operator==(const LineLayout&, const LineLayout&) = default;
};

// Lays out `line` (read as ListingText reads it: UTF-8, else Windows-1252)
// in at most `max_cells` cells of a fixed-pitch listing:
//   - a tab moves on to the next multiple of `tab_size` cells and becomes as
//     many spaces (a `tab_size` below 1 counts as 1: one space per tab);
//   - every other character takes CellWidth(code) cells: 2 for wide ones,
//     none for combining marks, 1 otherwise (control characters stay in the
//     text, one cell each, but a Ctrl-Z, byte 26, which is drawn as its
//     symbol U+241A); a character that joins an emoji sequence
//     (EmojiCluster: a skin tone, a ZWJ's next, a flag's second letter)
//     takes none, so that the sequence is one wide character;
//   - the line stops before the first character that does not fit whole, so
//     a wide character is never split and a tab that crosses the limit is
//     cut there; the marks that join the last kept character are kept.
// `cut` is true when a character other than a space or a tab was dropped:
// blanks at the end of a line are no lost text.
// A line that holds right-to-left text is cut in reading order first; then
// the kept characters are put in the order they are seen, left to right
// (VisualOrder: brackets mirrored, marks after their base), the runs and
// their cells following that order; `read_as` has their characters.
// `spans` (sorted by `begin`, not overlapping) style the line; bytes outside
// every span take `base`. Consecutive characters of one style form one run.
// `max_cells` of 0 or less keeps nothing. Never raises but std::bad_alloc.
// The overload with `out` reuses its storage, for a caller that lays out
// millions of lines.
void LayOutLine(std::string_view line, std::int32_t max_cells, int tab_size,
                std::span<const StyledSpan> spans, const TextStyle& base,
                LineLayout& out);
LineLayout LayOutLine(std::string_view line, std::int32_t max_cells, int tab_size,
                      std::span<const StyledSpan> spans = {},
                      const TextStyle& base = TextStyle{});

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_LINE_LAYOUT_H_

#ifndef VEKPAGE_PDF_ASCII_LINES_H_
#define VEKPAGE_PDF_ASCII_LINES_H_

// The ascii line ops of a page (page_ops.h) laid out into the ops they
// stand for, when the page is built, often on a worker thread: so that the
// thread drawing the pages only records each line's bytes.

#include <array>
#include <cstdint>
#include <vector>

#include "pdf/page_ops.h"

namespace vekpage {

// How a face draws printable ASCII as the bytes of its text (see
// PdfWriter::AddAsciiFace): its font, size and width scale, and each
// character's offset from its cell's pen (indexed by the character).
struct AsciiLineFace {
  int font = 0;
  double size = 0;
  double width_scale = 1;
  std::array<double, 128> dx{};
};

// The characters of each face that a page's ascii lines draw: bit c of
// word c / 64 of the face's entry, by face number.
using AsciiLineUse = std::vector<std::array<std::uint64_t, 2>>;

// Replaces `out` with the ops of `in`, each ascii line laid out
// (text/ascii_line.h) into the fills and ascii ops of its runs, as drawing
// each run with PageOps::SetFill and AddAscii (its first glyph at its
// cell's x plus the face's dx) would have made them, and the other ops as
// they are; runs without bytes draw nothing. `faces` are the faces that
// the lines' styles name by number, each present. `use` gets the
// characters drawn (sized to `faces`). Never raises but std::bad_alloc.
void LayOutAsciiLines(const PageOps& in, const std::vector<const AsciiLineFace*>& faces,
                      PageOps& out, AsciiLineUse& use);

}  // namespace vekpage

#endif  // VEKPAGE_PDF_ASCII_LINES_H_

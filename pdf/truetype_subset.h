#ifndef VEKPAGE_PDF_TRUETYPE_SUBSET_H_
#define VEKPAGE_PDF_TRUETYPE_SUBSET_H_

// The subset of a face with TrueType outlines (glyf and loca) that a PDF
// embeds: the glyphs it draws and every glyph that their composite glyphs
// are built from, numbered anew in the order of their numbers in the face
// (so glyph 0, the missing-glyph box, stays 0). The subset has the tables
// a PDF reader needs to draw glyphs by number (head, hhea, maxp, hmtx,
// loca, glyf), the hinting programs and values (fpgm, prep, cvt), OS/2 and
// a post table without glyph names; each glyph's outline bytes are the
// face's, the glyph numbers in composites renumbered.

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/sfnt.h"

namespace vekpage {

// The font program of the subset of `face` with the glyphs `glyphs` (in
// ascending order; numbers at or past the face's glyph count are left
// out), and in `new_ids` each one's number in the subset (0 for one left
// out). Empty, `new_ids` too, when the face has no TrueType outlines or
// its tables are damaged (a glyph reaching past glyf, a loca that goes
// backwards).
std::string SubsetTrueType(const SfntFace& face, const std::vector<unsigned>& glyphs,
                           std::vector<std::uint16_t>& new_ids);

}  // namespace vekpage

#endif  // VEKPAGE_PDF_TRUETYPE_SUBSET_H_

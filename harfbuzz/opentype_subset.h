#ifndef VEKPAGE_HARFBUZZ_OPENTYPE_SUBSET_H_
#define VEKPAGE_HARFBUZZ_OPENTYPE_SUBSET_H_

// HarfBuzz's subsetter (loaded when first used, harfbuzz_library.h) for the
// faces that our own TrueType subsetter does not take: CFF outlines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vekpage {

// The font program of the subset of face `index` of the font file bytes
// `font` with the glyphs `glyphs`, and in `new_ids` each one's number in the
// subset; with `keep_numbers` every glyph keeps its number (CFF outlines,
// whose CIDs are their glyph numbers). The tables that choose glyphs for
// text (GSUB, GPOS and the like) are left out. Empty when HarfBuzz cannot be
// loaded or makes no subset. Thread-safe.
std::string SubsetWithHarfBuzz(std::string_view font, int index,
                               const std::vector<unsigned>& glyphs, bool keep_numbers,
                               std::vector<std::uint16_t>& new_ids);

}  // namespace vekpage

#endif  // VEKPAGE_HARFBUZZ_OPENTYPE_SUBSET_H_

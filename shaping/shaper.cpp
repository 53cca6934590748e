/*
 * Turns runs of text into positioned glyphs through HarfBuzz, whose functions are called through a
 * table of pointers. Shape keeps one entry for each file and face index, holding a font and a
 * buffer that later runs reuse. A failed opening is kept as well and is not tried again. The two
 * range checks at the end need no font.
 */
#include "shaping/shaper.h"

#include "harfbuzz/harfbuzz_library.h"

namespace vekpage {

// `font` and `buffer` are set together or both null. Without a function table both stay null, so
// the destructor does not touch `hb`.
struct Shaper::Font {
  const HarfBuzzFunctions* hb = nullptr;
  hb_font_t* font = nullptr;
  hb_buffer_t* buffer = nullptr;
  ~Font() {
    if (buffer) hb->buffer_destroy(buffer);
    if (font) hb->font_destroy(font);
  }
};

// Defined here because destroying the map's unique_ptrs needs the complete Font.
Shaper::Shaper() = default;
Shaper::~Shaper() = default;

bool Shaper::Shape(const std::string& file, int index, const char32_t* codes,
                   std::size_t count, bool rtl, std::vector<ShapedGlyph>& out) {
  out.clear();
  const std::string key = file + ":" + std::to_string(index);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    auto font = std::make_unique<Font>();
    // HarfBuzz is loaded by the first run that needs shaping; without it
    // no font can be shaped.
    font->hb = TheHarfBuzz();
    const HarfBuzzFunctions* hb = font->hb;
    hb_blob_t* blob =
        hb == nullptr ? nullptr : hb->blob_create_from_file_or_fail(file.c_str());
    if (blob != nullptr) {
      hb_face_t* face = hb->face_create(blob, static_cast<unsigned>(index));
      hb->blob_destroy(blob);
      // HarfBuzz returns an empty face, not null, for data it cannot use; the glyph count tells
      // them apart.
      if (hb->face_get_glyph_count(face) > 0) {
        font->font = hb->font_create(face);
        font->buffer = hb->buffer_create();
      }
      hb->face_destroy(face);
    }
    it = fonts_.emplace(key, std::move(font)).first;
  }
  Font& font = *it->second;
  if (font.font == nullptr || count == 0) return font.font != nullptr;
  const HarfBuzzFunctions* hb = font.hb;
  hb_buffer_t* buffer = font.buffer;
  hb->buffer_clear_contents(buffer);
  hb->buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(codes),
                       static_cast<int>(count), 0, static_cast<int>(count));
  // Set for each run, since clearing the buffer resets it; the guess below fills in only what is
  // unset, such as the script.
  hb->buffer_set_direction(buffer, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb->buffer_guess_segment_properties(buffer);
  hb->shape(font.font, buffer, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb->buffer_get_glyph_infos(buffer, &n);
  const hb_glyph_position_t* pos = hb->buffer_get_glyph_positions(buffer, &n);
  out.reserve(n);
  // HarfBuzz gives a right-to-left run's glyphs from the left already.
  for (unsigned i = 0; i < n; ++i) {
    out.push_back(ShapedGlyph{info[i].codepoint, info[i].cluster, pos[i].x_advance,
                              pos[i].x_offset, pos[i].y_offset});
  }
  return true;
}

bool ShapesRightToLeft(char32_t code) {
  return (code >= 0x0600 && code <= 0x08FF) || (code >= 0xFB50 && code <= 0xFDFF) ||
         (code >= 0xFE70 && code <= 0xFEFF);
}

bool NeedsShaping(char32_t code) {
  if (code < 0x0600) return false;
  if (ShapesRightToLeft(code)) return true;
  // Devanagari to Sinhala, Thai, Lao, Tibetan, Myanmar; Khmer.
  return (code >= 0x0900 && code <= 0x109F) || (code >= 0x1780 && code <= 0x17FF);
}

}  // namespace vekpage

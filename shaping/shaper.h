#ifndef VEKPAGE_SHAPING_SHAPER_H_
#define VEKPAGE_SHAPING_SHAPER_H_

// The glyphs that a font's own rules (OpenType shaping, by HarfBuzz behind
// this interface) give a run of text of one script: the joining forms of
// Arabic letters, the conjuncts and reordered vowels of Indic scripts, marks
// placed on their letters.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vekpage {

// One glyph of a shaped run, in font units. `cluster` is the index in the
// run's text of the first character that the glyph belongs to: the
// characters from there to the next cluster's first one draw as the glyphs
// of that cluster.
struct ShapedGlyph {
  unsigned glyph = 0;
  std::uint32_t cluster = 0;
  int x_advance = 0;
  int x_offset = 0;
  int y_offset = 0;  // upwards
};

// Not thread-safe; keeps every font it has opened.
class Shaper {
 public:
  Shaper();
  ~Shaper();
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;

  // Shapes the `count` characters `codes`, in reading order, in face `index`
  // of the font file `file`, right to left when `rtl`. `out` gets the glyphs
  // from the left, as they are seen. False, `out` empty, when the file is
  // no font that can be read. Never raises but std::bad_alloc.
  bool Shape(const std::string& file, int index, const char32_t* codes, std::size_t count,
             bool rtl, std::vector<ShapedGlyph>& out);

 private:
  struct Font;
  std::unordered_map<std::string, std::unique_ptr<Font>> fonts_;  // by file:index
};

// True for a character of a script whose letters change with their
// neighbours or are drawn as clusters: Arabic, Syriac, N'Ko, the Indic
// scripts, Thai, Lao, Tibetan, Myanmar, Khmer. False for all of ASCII.
bool NeedsShaping(char32_t code);

// True for the scripts among them that are written right to left.
bool ShapesRightToLeft(char32_t code);

}  // namespace vekpage

#endif  // VEKPAGE_SHAPING_SHAPER_H_

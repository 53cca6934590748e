#ifndef VEKPAGE_FONTS_CELL_FONT_H_
#define VEKPAGE_FONTS_CELL_FONT_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/listing_fonts.h"
#include "shaping/shaper.h"

namespace vekpage {

// A glyph placed on a page, in device units: drawn from `font` at an em of
// `x_scale` wide by `y_scale` high, its origin (on the baseline) at (x, y).
// `code` is the character that it shows, for a text layer: a tab shows
// U+0020, a missing glyph U+FFFD, a letter and its mark drawn as one glyph
// the character they compose.
struct PlacedGlyph {
  const OutlineFont* font = nullptr;
  unsigned glyph = 0;
  char32_t code = 0;
  double x_scale = 0;
  double y_scale = 0;
  double x = 0;
  double y = 0;
  // No installed font draws the character: the glyph is a box, and `code`
  // says nothing of what it stands for. (Control characters are boxes that
  // are not lost: they show U+FFFD on purpose.)
  bool lost = false;
  // A glyph that does not read back as its character by itself and its
  // place: a mark drawn over the glyph before it as a glyph of its own
  // (a text layer may take it for a letter apart), or a glyph of a shaped
  // cluster (a joining form, a conjunct).
  bool over = false;
};

// The listing font at an em of `em` device units, as a grid of cells: where
// every character of a text goes, for any renderer (one that draws with
// cairo, one that writes PDF itself), so that they all put each glyph at the
// same place.
//
//   - The cell is the digit's advance in the regular face, rounded to a
//     whole unit; each listing face is widened by the fraction that rounding
//     adds, so that its cells are exactly as wide as they are spaced. The
//     height is the regular face's ascent plus descent, each rounded.
//   - A character takes CellWidth cells: one of its own advance when the
//     listing face of the style has it (control characters too: a tab is
//     blank, the others the missing-glyph box), two for a wide one (centred),
//     none for a combining mark: the character before it and the mark are
//     drawn as the character that they compose (ComposePair) when the font
//     has it in the same cells, else the mark goes over the middle of that
//     character's cells, as high as the font's mark positioning (HarfBuzz)
//     puts it there when both are of one font, so that a mark over a
//     capital or over another mark clears it.
//   - A character that the face lacks comes from the fallback that
//     ListingFonts finds, scaled so that the font's line height (ascender plus
//     descender) is the cell's and its advance its cells' width (widened by
//     at most half; a narrower glyph is centred), its ascender at the cell's
//     top.
//   - A run of characters of a script that is shaped (NeedsShaping: Arabic
//     and the other joining scripts, the Indic ones, Thai, ...) all of which
//     one font has is shaped by that font's rules, as it is drawn: Arabic
//     letters in their joining forms, an Indic cluster as its conjunct.
//     Each cluster still takes the cells of its characters (a lam-alef
//     ligature its two), its glyphs widened or narrowed to fill them. A run
//     of a right-to-left script is taken to come as it is seen (reordered
//     already), and is shaped in reading order.
//   - An emoji sequence (EmojiCluster) draws as its first emoji, in its two
//     cells: a page is black on white, and no such font has the sequence
//     whole; a flag as its two letters, one in each cell. The joiners, direction marks
//     and variation selectors draw nothing.
//   - Invalid UTF-8 is U+FFFD, byte by byte.
// With an em of 0 or less everything measures 0 and nothing is placed.
// Styles: 0 regular, 1 bold, 2 italic, 3 bold italic.
// Not thread-safe (its caches); the ListingFonts may be shared.
class CellFont {
 public:
  CellFont(std::shared_ptr<ListingFonts> fonts, int em);
  CellFont(const CellFont&) = delete;
  CellFont& operator=(const CellFont&) = delete;

  const ListingFonts& fonts() const { return *fonts_; }
  int em() const { return em_; }
  int ascent() const { return ascent_; }
  int height() const { return ascent_ + descent_; }
  int cell() const { return cell_; }

  // The pen's advance over `text`.
  int TextWidth(std::string_view text, int style = 0);
  // Appends the glyphs of `text` with its first cell's top-left corner at
  // (x, top); returns the pen's advance.
  int Place(std::string_view text, int style, double x, double top,
            std::vector<PlacedGlyph>& out);

  // The printable ASCII characters (U+0020 to U+007E) of a style where the
  // style's listing face draws them all: one font, one scale and one
  // baseline for every one of them, so that a text of them is one run of
  // glyphs. Place gives the same glyphs, at pen + dx, top + baseline. For a
  // renderer that draws a plain line without going through Place.
  struct AsciiCell {
    unsigned glyph = 0;
    double dx = 0;
    int advance = 0;
  };
  struct AsciiFace {
    const OutlineFont* font = nullptr;
    double x_scale = 0;
    double y_scale = 0;
    double baseline = 0;
    std::array<AsciiCell, 128> cells{};  // indexed by the character
  };
  // Null when some printable ASCII character of the style comes from
  // another font or scale (or the em is 0 or less). Valid as long as this
  // CellFont.
  const AsciiFace* Ascii(int style);

  // How character `code` of a style is drawn where it stands alone, as
  // Place draws a character of a text of IsPlainText: glyph `index` of
  // `font` at an em of `x_scale` by `y_scale`, at the pen plus `dx`, on a
  // baseline `baseline` below the cell's top, the pen moving on by
  // `advance`. For a renderer that draws such a text without going
  // through Place. Valid as long as this CellFont.
  struct Glyph {
    const OutlineFont* font = nullptr;  // null: nothing to draw
    unsigned index = 0;
    char32_t shows = 0;  // the character of the text layer
    double x_scale = 0;
    double y_scale = 0;
    double dx = 0;          // from the pen to the glyph's origin
    double baseline = 0;    // from the cell's top
    int advance = 0;        // of the pen
    bool joins = false;     // a mark that goes over the character before it
    double ink_center = 0;  // of a joining mark, from its origin
    bool lost = false;      // see PlacedGlyph
  };
  const Glyph& GlyphOf(char32_t code, int style) { return Draw(code, style); }

 private:
  static constexpr char32_t kLatin = 256;

  const Glyph& Draw(char32_t code, int style);
  // Place for a text of IsPlainText, setting `advance`; false, with `out`
  // as it was, for any other text.
  bool PlacePlain(std::string_view text, int style, double x, double top,
                  std::vector<PlacedGlyph>& out, int& advance);
  // Places the shaped run `seen` (as drawn) at `pen`, moving it on; false,
  // with nothing placed, when no one font has all of it.
  bool PlaceShaped(const std::u32string& seen, int style, double& pen, double top,
                   std::vector<PlacedGlyph>& out);
  Glyph Resolve(char32_t code, int style);
  double ListingXScale(int style);

  std::shared_ptr<ListingFonts> fonts_;
  int em_;
  int ascent_ = 0;
  int descent_ = 0;
  int cell_ = 0;
  std::array<double, 4> listing_x_scale_{};  // 0: not yet worked out
  Glyph nothing_;
  // The glyphs by blocks of 256 code points, each made as a character of
  // theirs is first drawn: a line of CJK looks up its glyphs as cheaply as
  // one of ASCII, and a style never drawn costs no memory.
  struct GlyphBlock {
    std::array<Glyph, 256> glyphs{};
    std::array<bool, 256> known{};
  };
  static_assert(kLatin == 256, "the first block is the characters below kLatin");
  std::array<std::unique_ptr<GlyphBlock>, 4> latin_;  // U+0000 to U+00FF
  std::array<std::vector<std::unique_ptr<GlyphBlock>>, 4> others_;
  std::array<std::unordered_map<char32_t, Glyph>, 4> beyond_;  // > U+10FFFF
  std::array<std::unique_ptr<AsciiFace>, 4> ascii_;
  std::array<bool, 4> ascii_known_{};
  Shaper shaper_;
  std::u32string run_;         // scratch of Place
  std::u32string base_marks_;  // the letter being drawn and its marks so far
  std::vector<ShapedGlyph> shaped_;
};

}  // namespace vekpage

#endif  // VEKPAGE_FONTS_CELL_FONT_H_

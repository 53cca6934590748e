#include "fonts/cell_font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vekpage {
namespace {

std::shared_ptr<ListingFonts> Fonts() {
  static auto fonts = std::make_shared<ListingFonts>("Courier New");
  return fonts;
}

// 7 pt at 600 dpi: an em of 58 units. Liberation Mono: ascent 1705, descent
// 615, advance 1229 of 2048: 48 + 17 high, 34.80 -> 35 wide.
TEST(CellFontTest, CellOfTheListingFont) {
  CellFont font(Fonts(), 58);
  EXPECT_EQ(font.ascent(), 48);
  EXPECT_EQ(font.height(), 65);
  EXPECT_EQ(font.cell(), 35);
  EXPECT_EQ(font.TextWidth("int x;"), 6 * 35);
  for (int style = 0; style < 4; ++style)
    EXPECT_EQ(font.TextWidth("Wi", style), 70) << style;
}

TEST(CellFontTest, CellsOfCharacters) {
  CellFont font(Fonts(), 58);
  const struct {
    const char* text;
    int cells;
  } cases[] = {{"\t", 1},
               {"\x01", 1},
               {"\xE6\x97\xA5", 2},              // 日
               {"\xED\x95\x9C\xEA\xB8\x80", 4},  // 한글
               {"\xF0\x9F\x98\x80", 2},          // 😀
               {"\xE2\x9C\x93", 1},              // ✓
               {"e\xCC\x81", 1},                 // e + combining acute
               {"\xFF", 1}};                     // invalid: U+FFFD
  for (const auto& c : cases) EXPECT_EQ(font.TextWidth(c.text), c.cells * 35) << c.text;
}

TEST(CellFontTest, PlacesEveryGlyphInItsCells) {
  CellFont font(Fonts(), 58);
  std::vector<PlacedGlyph> glyphs;
  EXPECT_EQ(font.Place("a\xE6\x97\xA5z", 0, 100, 200, glyphs), 4 * 35);
  ASSERT_EQ(glyphs.size(), 3u);
  const OutlineFont& regular = font.fonts().Face(false, false);
  EXPECT_EQ(glyphs[0].font, &regular);
  EXPECT_DOUBLE_EQ(glyphs[0].x, 100);
  EXPECT_DOUBLE_EQ(glyphs[0].y, 248);  // the baseline
  EXPECT_DOUBLE_EQ(glyphs[0].y_scale, 58);
  EXPECT_NEAR(glyphs[0].x_scale, 58 * 35 / (1229 * 58 / 2048.0), 1e-9);
  EXPECT_DOUBLE_EQ(glyphs[2].x, 100 + 3 * 35);
  EXPECT_EQ(glyphs[0].code, U'a');
  EXPECT_EQ(glyphs[1].code, U'\u65e5');
  EXPECT_EQ(glyphs[2].code, U'z');

  // The fallback's line height is the cell's, its advance the two cells.
  const PlacedGlyph& wide = glyphs[1];
  ASSERT_NE(wide.font, &regular);
  const OutlineFont& fallback = *wide.font;
  EXPECT_NEAR((fallback.ascender() + fallback.descender()) * wide.y_scale /
                  fallback.units_per_em(),
              65, 1e-9);
  EXPECT_NEAR(wide.y, 200 + fallback.ascender() * wide.y_scale / fallback.units_per_em(),
              1e-9);
  const double advance =
      fallback.Metrics(wide.glyph).advance * wide.x_scale / fallback.units_per_em();
  EXPECT_NEAR(advance, 70, 0.1);
  EXPECT_NEAR(wide.x - 135 + advance / 2, 35, 0.1);  // centred in its cells
}

TEST(CellFontTest, MarkAndItsCharacterAreDrawnComposed) {
  CellFont font(Fonts(), 58);
  std::vector<PlacedGlyph> decomposed;
  std::vector<PlacedGlyph> composed;
  // e + acute, then u + diaeresis + acute (composed twice), then a + ring.
  EXPECT_EQ(font.Place("xe\xCC\x81u\xCC\x88\xCC\x81"
                       "a\xCC\x8A",
                       0, 0, 0, decomposed),
            4 * 35);
  EXPECT_EQ(font.Place("x\xC3\xA9\xC7\x98\xC3\xA5", 0, 0, 0, composed), 4 * 35);
  ASSERT_EQ(decomposed.size(), 4u);
  ASSERT_EQ(composed.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(decomposed[i].code, composed[i].code);
    EXPECT_EQ(decomposed[i].font, composed[i].font);
    EXPECT_EQ(decomposed[i].glyph, composed[i].glyph);
    EXPECT_DOUBLE_EQ(decomposed[i].x, composed[i].x);
  }
}

// A mark with no composed form goes over the middle of its character.
TEST(CellFontTest, MarkSitsOverTheMiddleOfItsCharacter) {
  CellFont font(Fonts(), 58);
  std::vector<PlacedGlyph> glyphs;
  EXPECT_EQ(font.Place("xq\xCC\x81", 0, 0, 0, glyphs), 70);
  ASSERT_EQ(glyphs.size(), 3u);
  const PlacedGlyph& mark = glyphs[2];
  const OutlineFont::GlyphMetrics ink = mark.font->Metrics(mark.glyph);
  const double center = mark.x + (ink.ink_left + ink.ink_right) / 2.0 * mark.x_scale /
                                     mark.font->units_per_em();
  EXPECT_NEAR(center, 35 + 17.5, 1e-9);
}

// A mark goes as high as the font puts it: over a capital higher than over
// a small letter, clear of it.
TEST(CellFontTest, MarksTakeTheFontsHeights) {
  CellFont font(Fonts(), 58);
  std::vector<PlacedGlyph> capital, small;
  // Neither Q nor q has a composed form with a diaeresis.
  font.Place("Q\xCC\x88", 0, 0, 0, capital);
  font.Place("q\xCC\x88", 0, 0, 0, small);
  ASSERT_EQ(capital.size(), 2u);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_LT(capital[1].y, small[1].y);  // y grows down the page
  EXPECT_DOUBLE_EQ(capital[0].y, small[0].y);
}

TEST(CellFontTest, WhatEachGlyphShows) {
  CellFont font(Fonts(), 58);
  std::vector<PlacedGlyph> glyphs;
  font.Place("\t\x01\xFF\xCD\xB8x", 0, 0, 0, glyphs);  // tab, SOH, bad byte, U+0378
  ASSERT_EQ(glyphs.size(), 5u);
  const char32_t shows[] = {U' ', 0xFFFD, 0xFFFD, 0xFFFD, U'x'};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(glyphs[i].code, shows[i]) << i;
  EXPECT_EQ(glyphs[0].glyph, font.fonts().Face(false, false).GlyphIndex(' '));
  EXPECT_EQ(glyphs[1].glyph, 0u);
}

TEST(CellFontTest, NoEmNoGlyphs) {
  CellFont font(Fonts(), 0);
  std::vector<PlacedGlyph> glyphs;
  EXPECT_EQ(font.Place("abc", 0, 0, 0, glyphs), 0);
  EXPECT_TRUE(glyphs.empty());
  EXPECT_EQ(font.height(), 0);
  EXPECT_EQ(font.TextWidth("abc"), 0);
}

// The ASCII table that a renderer draws plain lines from gives every
// printable ASCII character the glyph, place and advance of Place.
TEST(CellFontTest, AsciiTableAgreesWithPlace) {
  for (int style = 0; style < 4; ++style) {
    CellFont font(Fonts(), 58);
    const CellFont::AsciiFace* face = font.Ascii(style);
    ASSERT_NE(face, nullptr) << style;
    EXPECT_EQ(font.Ascii(style), face) << "made once";
    for (char c = 0x20; c < 0x7F; ++c) {
      std::vector<PlacedGlyph> placed;
      const int advance = font.Place(std::string(1, c), style, 100, 200, placed);
      ASSERT_EQ(placed.size(), 1u) << c;
      const CellFont::AsciiCell& cell = face->cells[static_cast<unsigned char>(c)];
      EXPECT_EQ(placed[0].font, face->font) << c;
      EXPECT_EQ(placed[0].glyph, cell.glyph) << c;
      EXPECT_EQ(placed[0].x, 100 + cell.dx) << c;
      EXPECT_EQ(placed[0].y, 200 + face->baseline) << c;
      EXPECT_EQ(placed[0].x_scale, face->x_scale) << c;
      EXPECT_EQ(placed[0].y_scale, face->y_scale) << c;
      EXPECT_EQ(advance, cell.advance) << c;
    }
  }
  CellFont no_em(Fonts(), 0);
  EXPECT_EQ(no_em.Ascii(0), nullptr);
}

// A text of ASCII and plain wide characters is placed a character at a
// time; a tab after it sends the same text the general way. Both give the
// same glyphs, where the text appends them after glyphs placed before.
TEST(CellFontTest, PlainTextPlacedAsTheGeneralWayPlacesIt) {
  const std::string texts[] = {
      "/* \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E: \xE3\x81\x8B\xE3\x81\xAA */ int x;",
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\xA3\xBC\xEC\x84\x9D",
      "\xEF\xBC\x81\xE3\x80\x80\xF0\xA0\x80\x80", "plain ASCII", ""};
  for (int style = 0; style < 4; ++style) {
    for (const std::string& text : texts) {
      CellFont font(Fonts(), 58);
      std::vector<PlacedGlyph> plain(1), general(1);
      const int plain_advance = font.Place(text, style, 100, 200, plain);
      const int general_advance = font.Place(text + "\t", style, 100, 200, general);
      ASSERT_EQ(general.size(), plain.size() + 1) << text;
      EXPECT_EQ(general_advance, plain_advance + 35) << text;
      for (std::size_t k = 1; k < plain.size(); ++k) {
        const PlacedGlyph& a = plain[k];
        const PlacedGlyph& b = general[k];
        EXPECT_EQ(a.font, b.font) << text << " " << k;
        EXPECT_EQ(a.glyph, b.glyph) << text << " " << k;
        EXPECT_EQ(a.code, b.code) << text << " " << k;
        EXPECT_EQ(a.x, b.x) << text << " " << k;
        EXPECT_EQ(a.y, b.y) << text << " " << k;
        EXPECT_EQ(a.x_scale, b.x_scale) << text << " " << k;
        EXPECT_EQ(a.y_scale, b.y_scale) << text << " " << k;
        EXPECT_EQ(a.lost, b.lost) << text << " " << k;
        EXPECT_EQ(a.over, b.over) << text << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace vekpage

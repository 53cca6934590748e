/*
 * Runs the font lookup against the fonts installed on the machine, so the expected names and
 * numbers are those of the real font files. Most tests share one set of fonts, whose opened faces,
 * glyph metrics and fallback choices carry over from test to test. They follow a character from
 * the listing face through the fallbacks to the missing glyph, then compare the two ways of
 * reading an advance. The last test builds its own fonts for several families and repeats each
 * request through fontconfig directly.
 */
#include "fonts/listing_fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vekpage {
namespace {

// Built on the first call, so a constructor that throws for want of a font fails the calling test
// rather than program start. It lives until exit, which keeps every face pointer comparable
// between calls.
ListingFonts& Fonts() {
  static ListingFonts fonts("Courier New");
  return fonts;
}

TEST(ListingFontsTest, CourierNewIsLiberationMonoInFourFaces) {
  struct Case {
    bool bold, italic;
    const char* postscript;
  };
  const Case cases[] = {{false, false, "LiberationMono"},
                        {true, false, "LiberationMono-Bold"},
                        {false, true, "LiberationMono-Italic"},
                        {true, true, "LiberationMono-BoldItalic"}};
  for (const Case& c : cases) {
    const OutlineFont& face = Fonts().Face(c.bold, c.italic);
    EXPECT_EQ(face.family(), "Liberation Mono");
    EXPECT_EQ(face.postscript_name(), c.postscript);
    EXPECT_EQ(face.bold(), c.bold);
    EXPECT_EQ(face.italic(), c.italic);
    // Every face has the one advance, so styles never move a character.
    EXPECT_EQ(face.units_per_em(), 2048);
    EXPECT_EQ(face.ascender(), 1705);
    // The font stores its descender as -615; OutlineFont turns the sign.
    EXPECT_EQ(face.descender(), 615);
    // 1229 of 2048 units is 0.6 em.
    EXPECT_EQ(face.Metrics(face.GlyphIndex('0')).advance, 1229);
    EXPECT_EQ(face.Metrics(face.GlyphIndex('W')).advance, 1229);
  }
}

TEST(ListingFontsTest, TheListingFaceDrawsWhatItHas) {
  for (const char32_t code : {U'a', U'{', U'\u00e9', U'\u20ac', U'\u0436', U'\u2014'}) {
    const ListingFonts::Choice choice = Fonts().Find(code, false, false);
    // Comparing addresses is enough, since Open keeps one OutlineFont for each file and index.
    EXPECT_EQ(choice.font, &Fonts().Face(false, false)) << static_cast<unsigned>(code);
    EXPECT_FALSE(choice.fallback);
    EXPECT_NE(choice.glyph, 0u);
  }
  const ListingFonts::Choice bold = Fonts().Find(U'a', true, false);
  EXPECT_EQ(bold.font, &Fonts().Face(true, false));
}

// Japanese, Korean, a check mark and emoji come from other installed fonts,
// each an outline font with the glyph; never a colour font.
TEST(ListingFontsTest, OtherScriptsComeFromFallbackFonts) {
  for (const char32_t code :
       {U'\u65e5', U'\u3042', U'\uac00', U'\u2713', U'\U0001F600', U'\U0001F44D'}) {
    SCOPED_TRACE(static_cast<unsigned>(code));
    const ListingFonts::Choice choice = Fonts().Find(code, false, false);
    EXPECT_TRUE(choice.fallback);
    EXPECT_NE(choice.font, &Fonts().Face(false, false));
    EXPECT_NE(choice.glyph, 0u);
    // A glyph number has meaning only in the font returned with it, so the check asks that font
    // and not the listing face.
    EXPECT_EQ(choice.font->GlyphIndex(code), choice.glyph);
    EXPECT_GT(choice.font->ascender() + choice.font->descender(), 0);
    EXPECT_GT(choice.font->Metrics(choice.glyph).advance, 0);
    EXPECT_EQ(choice.font->file().find("Color"), std::string::npos)
        << choice.font->file();
    // The same answer again, from the cache.
    const ListingFonts::Choice again = Fonts().Find(code, false, false);
    EXPECT_EQ(again.font, choice.font);
    EXPECT_EQ(again.glyph, choice.glyph);
  }
}

TEST(ListingFontsTest, ACharacterNoFontHasIsTheMissingGlyph) {
  // U+0378 is unassigned.
  const ListingFonts::Choice choice = Fonts().Find(0x378, false, false);
  // With every candidate passed over, Find keeps the choice it began with: the style's own face,
  // glyph 0 and no fallback.
  EXPECT_EQ(choice.font, &Fonts().Face(false, false));
  EXPECT_EQ(choice.glyph, 0u);
  EXPECT_FALSE(choice.fallback);
}

TEST(ListingFontsTest, InkOfACombiningMark) {
  const OutlineFont& face = Fonts().Face(false, false);
  const OutlineFont::GlyphMetrics acute = face.Metrics(face.GlyphIndex(0x301));
  EXPECT_LT(acute.ink_left, acute.ink_right);
  const OutlineFont::GlyphMetrics space = face.Metrics(face.GlyphIndex(' '));
  // A space has zero width, so Metrics leaves both edges at 0 but still sets the advance.
  EXPECT_EQ(space.ink_left, 0);
  EXPECT_EQ(space.ink_right, 0);
  EXPECT_EQ(space.advance, 1229);
}

// The advance read alone is the one a loaded outline has, for every glyph of
// the listing's faces and of a fallback font (CJK, with thousands of glyphs).
TEST(ListingFontsTest, AnAdvanceAloneIsTheLoadedGlyphs) {
  std::vector<const OutlineFont*> faces;
  // Bit 0 is bold and bit 1 italic: style 3 is both.
  for (int style = 0; style < 4; ++style)
    faces.push_back(&Fonts().Face((style & 1) != 0, (style & 2) != 0));
  faces.push_back(Fonts().Find(U'\u65e5', false, false).font);
  for (const OutlineFont* face : faces) {
    SCOPED_TRACE(face->file());
    int nonzero = 0;
    for (unsigned g = 0; g < 3000; ++g) {
      // Advance has to come before Metrics, which stores its result where Advance looks first; the
      // other way round, the value would be compared with itself.
      const int advance = face->Advance(g);
      EXPECT_EQ(advance, face->Metrics(g).advance) << "glyph " << g;
      if (advance != 0) ++nonzero;
    }
    // Keeps the loop from passing on zeros alone, which both calls give for a glyph that fails to
    // load.
    EXPECT_GT(nonzero, 600);
  }
}

// The faces are those that fontconfig's own initialisation (FcInit, as every
// other program of the desktop starts it) chooses for the same request.
TEST(ListingFontsTest, FacesAreThoseOfFontconfigsDefaultConfiguration) {
  // Sets up the current configuration, which the null arguments below stand for; ListingFonts
  // normally loads a separate one.
  ASSERT_TRUE(FcInit());
  for (const char* family : {"Courier New", "monospace", "DejaVu Sans Mono",
                             "Liberation Sans", "No Such Family"}) {
    ListingFonts fonts(family);
    for (int style = 0; style < 4; ++style) {
      const bool bold = (style & 1) != 0;
      const bool italic = (style & 2) != 0;
      FcPattern* pattern = FcPatternCreate();
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
      FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      // The same two substitutions in the same order as StylePattern, as FcFontMatch needs a
      // pattern prepared by both.
      FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, pattern, &result);
      ASSERT_NE(match, nullptr) << family;
      FcChar8* file = nullptr;
      int index = 0;
      ASSERT_EQ(FcPatternGetString(match, FC_FILE, 0, &file), FcResultMatch);
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      const OutlineFont& face = fonts.Face(bold, italic);
      EXPECT_EQ(face.file(), reinterpret_cast<const char*>(file))
          << family << " " << style;
      EXPECT_EQ(face.index(), index) << family << " " << style;
      // The file string belongs to the match, so this waits until the comparisons are done.
      FcPatternDestroy(match);
      FcPatternDestroy(pattern);
    }
  }
}

}  // namespace
}  // namespace vekpage

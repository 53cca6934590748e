#include "shaping/shaper.h"

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vekpage {
namespace {

// The file of the font that fontconfig gives `family`.
std::string FontFile(const std::string& family) {
  std::string file;
  FILE* pipe = ::popen(("fc-match -f '%{file}' '" + family + "'").c_str(), "r");
  if (pipe == nullptr) return file;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) file += buf;
  ::pclose(pipe);
  return file;
}

std::vector<ShapedGlyph> Shaped(const std::string& file, const std::u32string& text,
                                bool rtl) {
  Shaper shaper;
  std::vector<ShapedGlyph> out;
  EXPECT_TRUE(shaper.Shape(file, 0, text.data(), text.size(), rtl, out)) << file;
  return out;
}

TEST(ShaperTest, ArabicLettersTakeTheirJoiningForms) {
  const std::string file = FontFile("Noto Sans Arabic");
  ASSERT_NE(file.find("NotoSansArabic"), std::string::npos) << file;
  // Beh alone, then three behs joined: final, medial, initial from the left.
  const std::vector<ShapedGlyph> alone = Shaped(file, U"\u0628", true);
  const std::vector<ShapedGlyph> three = Shaped(file, U"\u0628\u0628\u0628", true);
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].cluster, 2u);  // seen from the left: the last one read
  EXPECT_EQ(three[2].cluster, 0u);
  EXPECT_NE(three[0].glyph, alone[0].glyph);
  EXPECT_NE(three[1].glyph, three[0].glyph);
  EXPECT_NE(three[2].glyph, three[1].glyph);
  // Lam-alef: one glyph for the two letters.
  EXPECT_EQ(Shaped(file, U"\u0644\u0627", true).size(), 1u);
}

TEST(ShaperTest, DevanagariClustersAndMarks) {
  const std::string file = FontFile("Noto Sans Devanagari");
  ASSERT_NE(file.find("NotoSansDevanagari"), std::string::npos) << file;
  // Ki: the vowel sign drawn before its consonant, both in cluster 0.
  const std::vector<ShapedGlyph> ki = Shaped(file, U"\u0915\u093F", false);
  ASSERT_EQ(ki.size(), 2u);
  EXPECT_EQ(ki[0].cluster, 0u);
  EXPECT_EQ(ki[1].cluster, 0u);
}

TEST(ShaperTest, NoFontNoGlyphs) {
  Shaper shaper;
  std::vector<ShapedGlyph> out{ShapedGlyph{}};
  const std::u32string text = U"\u0628";
  EXPECT_FALSE(shaper.Shape("/nonexistent/font.ttf", 0, text.data(), 1, true, out));
  EXPECT_TRUE(out.empty());
}

TEST(ShaperTest, WhichScriptsAreShaped) {
  for (char32_t c = 0; c < 0x80; ++c) EXPECT_FALSE(NeedsShaping(c));
  for (const char32_t c :
       {U'\u0628', U'\u0710', U'\u07CA', U'\u0915', U'\u0E01', U'\u1780'})
    EXPECT_TRUE(NeedsShaping(c)) << static_cast<unsigned>(c);
  EXPECT_FALSE(NeedsShaping(U'\u05D0'));  // Hebrew is reordered, not joined
  EXPECT_TRUE(ShapesRightToLeft(U'\u0628'));
  EXPECT_FALSE(ShapesRightToLeft(U'\u0915'));
}

}  // namespace
}  // namespace vekpage

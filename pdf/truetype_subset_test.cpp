#include "pdf/truetype_subset.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "os/mapped_file.h"
#include "test_support/pdf_tools.h"

namespace vekpage {
namespace {

using test_support::FontFile;

// A glyph as FreeType loads it, unscaled and unhinted, its composites
// resolved: the points, their flags, the contours' ends and the advance.
struct Outline {
  std::vector<long> points;
  std::string tags;
  std::vector<short> contours;
  long advance = 0;
  bool composite = false;
  bool operator==(const Outline& o) const {
    return points == o.points && tags == o.tags && contours == o.contours &&
           advance == o.advance;
  }
};

class FreeTypeFace {
 public:
  explicit FreeTypeFace(std::string_view bytes) {
    FT_Init_FreeType(&library_);
    ok_ = FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes.data()),
                             static_cast<FT_Long>(bytes.size()), 0, &face_) == 0;
  }
  ~FreeTypeFace() {
    if (ok_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  bool ok() const { return ok_; }
  unsigned glyphs() const { return static_cast<unsigned>(face_->num_glyphs); }
  unsigned GlyphOf(char32_t c) const { return FT_Get_Char_Index(face_, c); }
  Outline Load(unsigned glyph) const {
    Outline o;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) == 0)
      o.composite = face_->glyph->format == FT_GLYPH_FORMAT_COMPOSITE;
    EXPECT_EQ(FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
    const FT_Outline& outline = face_->glyph->outline;
    for (int i = 0; i < outline.n_points; ++i) {
      o.points.push_back(outline.points[i].x);
      o.points.push_back(outline.points[i].y);
      o.tags += static_cast<char>(outline.tags[i]);
    }
    o.contours.assign(outline.contours, outline.contours + outline.n_contours);
    o.advance = face_->glyph->metrics.horiAdvance;
    return o;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  bool ok_ = false;
};

std::uint32_t Sum(std::string_view bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) sum += SfntU32(bytes, i);
  return sum;
}

TEST(TrueTypeSubsetTest, KeepsEveryGlyphAskedForAndTheComponentsOfComposites) {
  for (const std::string family : {"Liberation Mono", "DejaVu Sans"}) {
    SCOPED_TRACE(family);
    MappedFile bytes;
    ASSERT_EQ(bytes.Open(FontFile(family)), 0);
    SfntFace face;
    ASSERT_TRUE(face.Open(bytes.bytes(), 0));
    const FreeTypeFace original(bytes.bytes());
    ASSERT_TRUE(original.ok());
    // Letters with accents are composites of a letter and a mark in these
    // faces; the letters and marks themselves are not asked for.
    std::vector<unsigned> glyphs{0};
    for (char32_t c : std::u32string_view(U" %AZaz{}\u00C5\u00E9\u00F1\u0151\u01FA")) {
      const unsigned g = original.GlyphOf(c);
      ASSERT_NE(g, 0u) << static_cast<unsigned>(c);
      glyphs.push_back(g);
    }
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    int composites = 0;
    for (unsigned g : glyphs) composites += original.Load(g).composite;
    ASSERT_GE(composites, 3);

    std::vector<std::uint16_t> ids;
    const std::string program = SubsetTrueType(face, glyphs, ids);
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(ids.size(), glyphs.size());
    const FreeTypeFace subset(program);
    ASSERT_TRUE(subset.ok());
    // The components came along, and nothing else: fewer than twice the
    // glyphs asked for.
    EXPECT_GT(subset.glyphs(), glyphs.size());
    EXPECT_LT(subset.glyphs(), 2 * glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      SCOPED_TRACE(glyphs[i]);
      // Numbered anew in the face's order.
      if (i > 0) {
        EXPECT_GT(ids[i], ids[i - 1]);
      }
      EXPECT_TRUE(original.Load(glyphs[i]) == subset.Load(ids[i]));
    }
    EXPECT_EQ(ids[0], 0);

    // The checksums hold: the whole font's sum is the format's constant,
    // each table's its directory entry.
    EXPECT_EQ(Sum(program), 0xB1B0AFBAu);
    SfntFace reread;
    ASSERT_TRUE(reread.Open(program, 0));
    EXPECT_EQ(reread.GlyphCount(), subset.glyphs());
    for (const char* tag : {"cvt ", "fpgm", "prep", "OS/2"}) {
      const std::uint32_t t = (std::uint32_t(std::uint8_t(tag[0])) << 24) |
                              (std::uint32_t(std::uint8_t(tag[1])) << 16) |
                              (std::uint32_t(std::uint8_t(tag[2])) << 8) |
                              std::uint8_t(tag[3]);
      EXPECT_EQ(reread.Table(t), face.Table(t)) << tag;
    }
    EXPECT_TRUE(reread.Table(SfntTag("GSUB")).empty());
    EXPECT_TRUE(reread.Table(SfntTag("name")).empty());
  }
}

TEST(TrueTypeSubsetTest, AGlyphPastTheFaceIsLeftOut) {
  MappedFile bytes;
  ASSERT_EQ(bytes.Open(FontFile("Liberation Mono")), 0);
  SfntFace face;
  ASSERT_TRUE(face.Open(bytes.bytes(), 0));
  std::vector<std::uint16_t> ids;
  const std::string program = SubsetTrueType(face, {0, 36, 60000}, ids);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0, 1, 0}));
  SfntFace reread;
  ASSERT_TRUE(reread.Open(program, 0));
  EXPECT_EQ(reread.GlyphCount(), 2u);
}

TEST(TrueTypeSubsetTest, DamagedOrCffFacesGiveNoSubset) {
  std::vector<std::uint16_t> ids{7};
  // CFF outlines: no glyf.
  MappedFile cff;
  ASSERT_EQ(cff.Open("/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf"), 0);
  SfntFace face;
  ASSERT_TRUE(face.Open(cff.bytes(), 0));
  EXPECT_EQ(SubsetTrueType(face, {0, 5}, ids), "");
  EXPECT_TRUE(ids.empty());

  // loca going backwards: its second offset written below the first one.
  MappedFile bytes;
  ASSERT_EQ(bytes.Open(FontFile("Liberation Mono")), 0);
  ASSERT_TRUE(face.Open(bytes.bytes(), 0));
  std::string damaged(bytes.bytes());
  const std::size_t loca =
      static_cast<std::size_t>(face.Table(SfntTag("loca")).data() - bytes.bytes().data());
  const bool long_loca = SfntS16(face.Table(SfntTag("head")), 50) != 0;
  const std::size_t second = loca + (long_loca ? 4 : 2) * 2;
  damaged[second] = '\0';
  damaged[second + 1] = '\0';
  if (long_loca) damaged[second + 2] = damaged[second + 3] = '\0';
  SfntFace broken;
  ASSERT_TRUE(broken.Open(damaged, 0));
  EXPECT_EQ(SubsetTrueType(broken, {0, 36}, ids), "");

  // glyf cut short: the directory entry still says the whole length, so
  // the table reads as absent.
  const std::size_t glyf =
      static_cast<std::size_t>(face.Table(SfntTag("glyf")).data() - bytes.bytes().data());
  ASSERT_TRUE(broken.Open(bytes.bytes().substr(0, glyf + 100), 0));
  EXPECT_EQ(SubsetTrueType(broken, {0, 36}, ids), "");
}

// A face of TrueType outlines built here from `glyphs` (each glyph's glyf
// bytes), long loca, every advance 500.
std::string FontOf(const std::vector<std::string>& glyphs) {
  std::string head(54, '\0'), hhea(36, '\0'), maxp(32, '\0'), hmtx, loca, glyf;
  head[18] = 0x04;  // 1024 units per em
  head[51] = 1;     // long loca
  AppendSfntU32(hhea, 0);
  hhea[34] = static_cast<char>(glyphs.size() >> 8);
  hhea[35] = static_cast<char>(glyphs.size() & 0xFF);
  maxp[1] = 1;  // version 1.0
  maxp[4] = static_cast<char>(glyphs.size() >> 8);
  maxp[5] = static_cast<char>(glyphs.size() & 0xFF);
  for (const std::string& glyph : glyphs) {
    AppendSfntU16(hmtx, 500);
    AppendSfntU16(hmtx, 0);
    AppendSfntU32(loca, static_cast<std::uint32_t>(glyf.size()));
    glyf += glyph;
    if (glyf.size() % 2) glyf += '\0';
  }
  AppendSfntU32(loca, static_cast<std::uint32_t>(glyf.size()));
  const std::vector<std::pair<const char*, std::string*>> tables = {
      {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
      {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}};
  std::string font;
  AppendSfntU32(font, 0x00010000);
  AppendSfntU16(font, static_cast<unsigned>(tables.size()));
  AppendSfntU16(font, 64);
  AppendSfntU16(font, 2);
  AppendSfntU16(font, 32);
  std::string data;
  for (const auto& [tag, bytes] : tables) {
    font.append(tag, 4);
    AppendSfntU32(font, 0);
    AppendSfntU32(font, static_cast<std::uint32_t>(12 + 16 * tables.size() + data.size()));
    AppendSfntU32(font, static_cast<std::uint32_t>(bytes->size()));
    data += *bytes;
    data.append((4 - bytes->size() % 4) % 4, '\0');
  }
  return font + data;
}

// A glyph of one point; a composite of glyph `part`.
std::string SimpleGlyph(int x) {
  std::string g;
  AppendSfntU16(g, 1);  // one contour
  for (const int v : {x, 0, x, 0}) AppendSfntU16(g, static_cast<unsigned>(v));
  AppendSfntU16(g, 0);  // its last point
  AppendSfntU16(g, 0);  // no instructions
  g += '\x31';   // on the curve, at the last point's place
  return g;
}

std::string CompositeGlyph(unsigned part) {
  std::string g;
  AppendSfntU16(g, 0xFFFF);  // a composite
  for (int i = 0; i < 4; ++i) AppendSfntU16(g, 0);
  AppendSfntU16(g, 0x0002);  // x and y offsets, bytes; no more components
  AppendSfntU16(g, part);
  g += '\x05';
  g += '\x06';
  return g;
}

TEST(TrueTypeSubsetTest, TheMissingGlyphsPartsComeAlongRenumbered) {
  // Glyph 0 is built from glyph 3; glyph 2 is not asked for.
  const std::string font =
      FontOf({CompositeGlyph(3), SimpleGlyph(1), SimpleGlyph(2), SimpleGlyph(3)});
  SfntFace face;
  ASSERT_TRUE(face.Open(font, 0));
  std::vector<std::uint16_t> ids;
  const std::string program = SubsetTrueType(face, {0, 1}, ids);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0, 1}));
  SfntFace subset;
  ASSERT_TRUE(subset.Open(program, 0));
  ASSERT_EQ(subset.GlyphCount(), 3u);
  const std::string_view glyf = subset.Table(SfntTag("glyf"));
  const std::string_view loca = subset.Table(SfntTag("loca"));
  const bool long_loca = SfntS16(subset.Table(SfntTag("head")), 50) != 0;
  const auto offset = [&](unsigned g) {
    return long_loca ? SfntU32(loca, 4 * g) : 2u * SfntU16(loca, 2 * g);
  };
  // Glyph 0 now names glyph 3 by its new number, 2; glyph 2 is the old 3.
  EXPECT_EQ(glyf.substr(offset(0), offset(1) - offset(0)), CompositeGlyph(2));
  EXPECT_EQ(glyf.substr(offset(2), 15), SimpleGlyph(3));
  EXPECT_EQ(Sum(program), 0xB1B0AFBAu);

  // A part past the face's glyphs is a damaged face.
  SfntFace broken;
  const std::string bad = FontOf({CompositeGlyph(7), SimpleGlyph(1)});
  ASSERT_TRUE(broken.Open(bad, 0));
  EXPECT_EQ(SubsetTrueType(broken, {0, 1}, ids), "");
}

}  // namespace
}  // namespace vekpage

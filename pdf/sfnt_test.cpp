/*
 * Checks the font reader two ways: against HarfBuzz on real installed faces, and against small or
 * damaged inputs whose right answer is written out. The comparison maps a file, opens a face of it
 * and sets each value beside a HarfBuzzReading taken separately from the same path and index. The
 * damage tests cut real bytes short or build a one-table font by hand, then check that the reader
 * refuses the face, reports a table as absent or skips a bad group. The mapped bytes are declared
 * before the faces read from them, as a face needs its bytes to outlive it.
 */
#include "pdf/sfnt.h"

#include <gtest/gtest.h>
#include <hb-ot.h>
#include <hb.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "os/mapped_file.h"
#include "test_support/pdf_tools.h"

namespace vekpage {
namespace {

using test_support::FontFile;

// What HarfBuzz reads from face `index` of `file`, to set ours beside.
struct HarfBuzzReading {
  // Zero is also what stands for a metric HarfBuzz does not find, in line with CapHeight, which
  // gives 0 when the face has none.
  unsigned glyphs = 0, upem = 0;
  std::vector<int> advances;
  int ascender = 0, descender = 0, cap_height = 0;
  std::string name;
  std::vector<std::pair<char32_t, std::uint16_t>> map;
};

// The scale is set to the units per em so that HarfBuzz's positions come out in font units, the
// unit of Advances and the other metrics.
HarfBuzzReading ReadWithHarfBuzz(const std::string& file, int index) {
  HarfBuzzReading r;
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  hb_font_t* font = hb_font_create(face);
  r.glyphs = hb_face_get_glyph_count(face);
  r.upem = hb_face_get_upem(face);
  hb_font_set_scale(font, static_cast<int>(r.upem), static_cast<int>(r.upem));
  for (unsigned g = 0; g < r.glyphs; ++g)
    r.advances.push_back(hb_font_get_glyph_h_advance(font, g));
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
    r.ascender = v;
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
    r.descender = v;
  if (hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v))
    r.cap_height = v;
  // size goes in as the buffer's capacity and comes back as the length written, so a name of more
  // than 127 bytes would be cut.
  char name[128];
  unsigned size = sizeof name;
  if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                          name) > 0) {
    r.name = name;
  }
  hb_set_t* codes = hb_set_create();
  hb_face_collect_unicodes(face, codes);
  // Starting from the invalid value makes hb_set_next give the smallest code first. The codes then
  // come in rising order, the order CharacterMap promises, so the two vectors can be compared
  // directly.
  for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(codes, &c);) {
    hb_codepoint_t glyph = 0;
    // Codes that lead to glyph 0 are dropped because CharacterMap leaves them out too.
    if (hb_font_get_nominal_glyph(font, c, &glyph) && glyph != 0)
      r.map.emplace_back(c, static_cast<std::uint16_t>(glyph));
  }
  hb_set_destroy(codes);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return r;
}

TEST(SfntTest, ReadsWhatHarfBuzzReadsFromTheInstalledFaces) {
  const std::pair<std::string, int> faces[] = {
      {FontFile("Liberation Mono"), 0},
      {FontFile("Liberation Mono:bold"), 0},
      {FontFile("DejaVu Sans"), 0},
      {FontFile("WenQuanYi Micro Hei"), 0},
      {FontFile("WenQuanYi Micro Hei"), 1},
      {"/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", 0},
  };
  for (const auto& [file, index] : faces) {
    SCOPED_TRACE(file + " " + std::to_string(index));
    MappedFile bytes;
    ASSERT_EQ(bytes.Open(file), 0);
    SfntFace face;
    ASSERT_TRUE(face.Open(bytes.bytes(), index));
    const HarfBuzzReading hb = ReadWithHarfBuzz(file, index);
    // HarfBuzz gives an empty face for a file it cannot read; without this floor, two empty
    // readings could agree and prove nothing.
    ASSERT_GT(hb.glyphs, 100u);
    EXPECT_EQ(face.GlyphCount(), hb.glyphs);
    EXPECT_EQ(face.UnitsPerEm(), hb.upem);
    EXPECT_EQ(face.Advances(), hb.advances);
    EXPECT_EQ(face.Ascender(), hb.ascender);
    EXPECT_EQ(face.Descender(), hb.descender);
    EXPECT_EQ(face.CapHeight(), hb.cap_height);
    EXPECT_EQ(face.PostScriptName(), hb.name);
    EXPECT_EQ(face.CharacterMap(), hb.map);
    // A range of it: printable ASCII, and a block that some faces have.
    for (const auto& [first, end] :
         {std::pair<char32_t, char32_t>{0x20, 0x7F}, {0x4E00, 0x4E80}}) {
      // The expected part is filtered from the whole map with `end` left out. For a face without
      // the second block it is empty, and the reader must then give an empty map too.
      std::vector<std::pair<char32_t, std::uint16_t>> part;
      for (const auto& pair : hb.map) {
        if (pair.first >= first && pair.first < end) part.push_back(pair);
      }
      EXPECT_EQ(face.CharacterMap(first, end), part) << static_cast<unsigned>(first);
    }
  }
}

TEST(SfntTest, AFaceThatIsNotThereOrNoFontIsRefused) {
  MappedFile bytes;
  ASSERT_EQ(bytes.Open(FontFile("Liberation Mono")), 0);
  SfntFace face;
  EXPECT_FALSE(face.Open(bytes.bytes(), 1));
  EXPECT_FALSE(face.Open(bytes.bytes(), -1));
  EXPECT_FALSE(face.Open("not a font at all", 0));
  EXPECT_FALSE(face.Open("", 0));
  // A directory that promises more tables than the bytes hold.
  EXPECT_FALSE(face.Open(bytes.bytes().substr(0, 40), 0));
  // The comparison test opens faces 0 and 1 of this collection, so 2 is the first index past its
  // end.
  ASSERT_EQ(bytes.Open(FontFile("WenQuanYi Micro Hei")), 0);
  EXPECT_FALSE(face.Open(bytes.bytes(), 2));
}

TEST(SfntTest, ATableThatReachesPastTheBytesIsAbsent) {
  MappedFile bytes;
  ASSERT_EQ(bytes.Open(FontFile("Liberation Mono")), 0);
  SfntFace whole;
  ASSERT_TRUE(whole.Open(bytes.bytes(), 0));
  const std::string_view glyf = whole.Table(SfntTag("glyf"));
  ASSERT_FALSE(glyf.empty());
  // The same bytes cut in the middle of glyf.
  const std::size_t cut =
      static_cast<std::size_t>(glyf.data() - bytes.bytes().data()) + 10;
  SfntFace face;
  // The directory lies before the cut and is still whole, so the face opens; the cut shows only
  // when a table that crosses it is asked for.
  ASSERT_TRUE(face.Open(bytes.bytes().substr(0, cut), 0));
  EXPECT_TRUE(face.Table(SfntTag("glyf")).empty());
  EXPECT_TRUE(face.Table(SfntTag("none")).empty());
  // One byte is too short for a 16-bit read, and three below for a 32-bit one: both give 0 and not
  // a partial number.
  EXPECT_EQ(SfntU16("\x12", 0), 0u);
  EXPECT_EQ(SfntU32("\x12\x34\x56\x78", 0), 0x12345678u);
  EXPECT_EQ(SfntU32("\x12\x34\x56", 0), 0u);
  EXPECT_EQ(SfntS16("\xFF\xFE", 0), -2);
}

// A font of one table, cmap, with one subtable (3, 10) of format 12 and
// the groups `groups` (first, last, glyph).
std::string FontWithGroups(const std::vector<std::array<std::uint32_t, 3>>& groups) {
  std::string cmap;
  AppendSfntU16(cmap, 0);  // version
  AppendSfntU16(cmap, 1);  // subtables
  AppendSfntU16(cmap, 3);
  AppendSfntU16(cmap, 10);
  // The cmap header takes 4 bytes and its single subtable record 8, so the subtable starts at 12.
  AppendSfntU32(cmap, 12);  // offset of the subtable
  AppendSfntU16(cmap, 12);  // format
  AppendSfntU16(cmap, 0);
  // The subtable's length: 16 bytes of header and 12 for each group, so four groups make 64.
  AppendSfntU32(cmap, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  AppendSfntU32(cmap, 0);  // language
  AppendSfntU32(cmap, static_cast<std::uint32_t>(groups.size()));
  for (const auto& group : groups) {
    for (const std::uint32_t v : group) AppendSfntU32(cmap, v);
  }
  std::string font;
  AppendSfntU32(font, 0x00010000);
  AppendSfntU16(font, 1);
  AppendSfntU16(font, 16);
  AppendSfntU16(font, 0);
  AppendSfntU16(font, 0);
  AppendSfntU32(font, SfntTag("cmap"));
  AppendSfntU32(font, 0);
  // The table follows the 12-byte font header and one 16-byte directory entry, hence offset 28.
  // The checksum before it is left 0, and Open accepts that.
  AppendSfntU32(font, 28);
  AppendSfntU32(font, static_cast<std::uint32_t>(cmap.size()));
  return font + cmap;
}

TEST(SfntTest, AMapsGroupsThatOverlapAreDamagedAndPassedOver) {
  // The second group reaches back over the first and on to the last code:
  // it is passed over, so that the map never grows past the codes.
  const std::string font = FontWithGroups(
      {{0x41, 0x43, 10}, {0x42, 0x10FFFF, 20}, {0x50, 0x51, 30}, {0x50, 0x10FFFF, 40}});
  SfntFace face;
  ASSERT_TRUE(face.Open(font, 0));
  const std::vector<std::pair<char32_t, std::uint16_t>> want = {
      {0x41, 10}, {0x42, 11}, {0x43, 12}, {0x50, 30}, {0x51, 31}};
  EXPECT_EQ(face.CharacterMap(), want);
  // The range starts inside the first group, yet 0x42 still maps to 11: glyphs count from the
  // group's own start, 10 + (0x42 - 0x41). 0x51 is the end and stays out.
  EXPECT_EQ(face.CharacterMap(0x42, 0x51),
            (std::vector<std::pair<char32_t, std::uint16_t>>{
                {0x42, 11}, {0x43, 12}, {0x50, 30}}));
}

}  // namespace
}  // namespace vekpage

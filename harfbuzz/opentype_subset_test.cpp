#include "harfbuzz/opentype_subset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harfbuzz/harfbuzz_library.h"
#include "os/mapped_file.h"

namespace vekpage {
namespace {

constexpr char kCffFont[] =
    "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf";

TEST(OpenTypeSubsetTest, SubsetsCffOutlinesKeepingTheirNumbers) {
  MappedFile font;
  ASSERT_EQ(font.Open(kCffFont), 0);
  const std::vector<unsigned> glyphs{0, 5, 40, 41};
  std::vector<std::uint16_t> ids;
  const std::string program = SubsetWithHarfBuzz(font.bytes(), 0, glyphs, true, ids);
  EXPECT_TRUE(HarfBuzzWasAskedFor());
  ASSERT_GT(program.size(), 100u);
  // "OTTO" is the OpenType signature for a font with CFF outlines, so the result is a whole font
  // file and not a bare CFF table.
  EXPECT_EQ(program.substr(0, 4), "OTTO");
  EXPECT_LT(program.size(), font.bytes().size() / 4);
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0, 5, 40, 41}));
  // Numbered anew, in order, when the numbers need not be kept.
  const std::string renumbered = SubsetWithHarfBuzz(font.bytes(), 0, glyphs, false, ids);
  ASSERT_FALSE(renumbered.empty());
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0, 1, 2, 3}));
}

TEST(OpenTypeSubsetTest, TheLibraryIsLoadedOnceWithEveryFunction) {
  const HarfBuzzFunctions* hb = TheHarfBuzz();
  ASSERT_NE(hb, nullptr);
  // The same address comes back because the table is a static filled once.
  EXPECT_EQ(TheHarfBuzz(), hb);
  ASSERT_NE(TheHarfBuzzSubset(), nullptr);
  // A function called through the table works as HarfBuzz's own.
  hb_buffer_t* buffer = hb->buffer_create();
  const std::uint32_t text[] = {'a', 'b'};
  hb->buffer_add_utf32(buffer, text, 2, 0, 2);
  unsigned n = 0;
  hb->buffer_get_glyph_infos(buffer, &n);
  // Before shaping, the buffer holds one entry per code point, hence two for 'a' and 'b'.
  EXPECT_EQ(n, 2u);
  hb->buffer_destroy(buffer);
}

TEST(OpenTypeSubsetTest, NoFontGivesNoSubset) {
  std::vector<std::uint16_t> ids{1};
  // These bytes give a face without glyphs, so the call returns at the glyph count check.
  EXPECT_EQ(SubsetWithHarfBuzz("not a font at all", 0, {0, 1}, true, ids), "");
}

}  // namespace
}  // namespace vekpage

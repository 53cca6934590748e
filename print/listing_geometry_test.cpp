/*
 * Checks the listing geometry against a recording device: the numbers computed from given
 * measurements, the calls made and their order, the settings for each layout, and the equality of
 * the result type. The table of examples loads the device with chosen measurements, while the
 * tests of call order and settings run on its defaults and look at the log or the state left
 * behind.
 */
#include "print/listing_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/recording_device.h"
#include "print/test_support.h"

namespace vekpage {
namespace {

using test_support::Geometry;

// One row of measurements and the geometry they must give. Rows fill the fields by position, and
// the neighbouring ints would swap without a compile error, so their order matters.
struct GeometryCase {
  const char* name;
  int layout;
  int physical_width, page_width, left_margin;
  int char_width, text_height, page_height;
  ListingGeometry expected;
};

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, Computes) {
  const auto& c = GetParam();
  RecordingDevice::Metrics m;
  // The heights 1234 here and 77 below must not influence the result: the computation reads just
  // the x of both points.
  m.physical_size = {c.physical_width, 1234};
  m.page_width = c.page_width;
  m.printing_offset = {c.left_margin, 77};
  m.char_width = c.char_width;
  m.text_height = c.text_height;
  m.page_height = c.page_height;
  RecordingDevice device(m);
  EXPECT_EQ(ComputeListingGeometry(device, c.layout), c.expected);
}

// EqualMargins: the right margin is 850 - 800 - 25 = 25, so there is no offset and the full 800 is
// used; 800 / 2 = 400, 400 / 7 - 2 = 55 and 990 / 12 = 82. NarrowPage: margins of 20 and 40 leave
// 220, then 220 / 3 = 73 and 73 / 40 - 2 = -1. NegativeHeightTruncates: -25 / 12 gives -2, where
// flooring would give -3.
INSTANTIATE_TEST_SUITE_P(
    Examples, GeometryTest,
    ::testing::Values(GeometryCase{"EqualMargins", 2, 850, 800, 25, 7, 12, 990,
                                   Geometry(0, 2, 400, 55, 12, 82, 7)},
                      GeometryCase{"WiderRightMargin", 3, 850, 810, 10, 5, 12, 990,
                                   Geometry(20, 3, 263, 50, 12, 82, 5)},
                      GeometryCase{"WiderLeftMargin", 3, 850, 810, 30, 5, 12, 990,
                                   Geometry(0, 3, 263, 50, 12, 82, 5)},
                      GeometryCase{"NarrowPage", 3, 300, 240, 20, 40, 12, 990,
                                   Geometry(20, 3, 73, -1, 12, 82, 40)},
                      GeometryCase{"PortraitOneColumn", 1, 850, 800, 25, 7, 12, 990,
                                   Geometry(0, 1, 800, 112, 12, 82, 7)},
                      // Usable width -20: division truncates toward zero (-6, then 0 -
                      // 2), where flooring would give -7 and -3.
                      GeometryCase{"NegativeWidthTruncates", 3, 100, 100, 60, 7, 12, 990,
                                   Geometry(0, 3, -6, -2, 12, 82, 7)},
                      GeometryCase{"NegativeHeightTruncates", 2, 850, 800, 25, 7, 12, -25,
                                   Geometry(0, 2, 400, 55, 12, -2, 7)}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the whole log, queries included, so an added, dropped or moved call fails here. The
// default metrics must give "0" a height and width other than 0, or the computation would throw.
TEST(GeometryTest, SetUpCallsInOrder) {
  RecordingDevice device;
  ComputeListingGeometry(device, 2);
  EXPECT_EQ(device.Calls(),
            (std::vector<std::string>{"orientation landscape", "font size 7",
                                      "font name \"Courier New\"", "textheight \"0\"",
                                      "pageheight", "physpagesize", "printingoffset",
                                      "pagewidth", "pagewidth", "textwidth \"0\""}));
}

struct LayoutCase {
  int layout;
  Orientation orientation;
  const char* orientation_log;
  int font_size;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, SetsOrientationAndFont) {
  RecordingDevice device;
  const auto g = ComputeListingGeometry(device, GetParam().layout);
  EXPECT_EQ(device.GetOrientation(), GetParam().orientation);
  EXPECT_EQ(device.FontSize(), GetParam().font_size);
  EXPECT_EQ(device.FontName(), "Courier New");
  // Layout numbers and column counts coincide, so the parameter serves as both.
  EXPECT_EQ(g.column_count, GetParam().layout);
  // A fatal check, so that a short log ends the test before the indexing below reads past it.
  ASSERT_GE(device.Calls().size(), 3u);
  EXPECT_EQ(device.Calls()[0], GetParam().orientation_log);
  EXPECT_EQ(device.Calls()[1], "font size " + std::to_string(GetParam().font_size));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    ::testing::Values(LayoutCase{1, Orientation::kPortrait, "orientation portrait", 7},
                      LayoutCase{2, Orientation::kLandscape, "orientation landscape", 7},
                      LayoutCase{3, Orientation::kLandscape, "orientation landscape",
                                 5}));

// 4 and 0 lie just outside the valid range on either side. The empty log shows that the number is
// rejected before the first device call, so orientation and font stay as they were.
TEST(GeometryTest, UnknownLayoutTouchesNothing) {
  RecordingDevice device;
  EXPECT_THROW(ComputeListingGeometry(device, 4), std::invalid_argument);
  EXPECT_THROW(ComputeListingGeometry(device, 0), std::invalid_argument);
  EXPECT_TRUE(device.Calls().empty());
}

// Raises one field at a time through member pointers, so a comparison that skipped one of them
// would be caught. The list is kept by hand: a field added to ListingGeometry needs its pointer
// here to be covered.
TEST(GeometryTest, EqualOnlyWhenEveryFieldIs) {
  const ListingGeometry base = Geometry(5, 2, 100, 18, 10, 10, 5);
  EXPECT_EQ(base, Geometry(5, 2, 100, 18, 10, 10, 5));
  for (std::int32_t ListingGeometry::*field :
       {&ListingGeometry::left_offset, &ListingGeometry::column_count,
        &ListingGeometry::column_width, &ListingGeometry::chars_per_line,
        &ListingGeometry::line_height, &ListingGeometry::lines_per_page,
        &ListingGeometry::char_width}) {
    // A fresh copy in each round keeps the difference to a single field.
    ListingGeometry other = base;
    ++(other.*field);
    EXPECT_NE(other, base);
  }
}

}  // namespace
}  // namespace vekpage

/*
 * Turns a layout number into printer settings, applies them to the device, and derives the column
 * and line sizes from what the device then reports. The settings are looked up first, so an
 * unknown number throws before the device is called. Sums, differences and quotients are formed in
 * 64 bits and then narrowed, so no intermediate step overflows.
 */
#include "print/listing_geometry.h"

#include <cstdint>
#include <stdexcept>

namespace vekpage {

namespace {

struct LayoutSettings {
  Orientation orientation;
  std::int32_t column_count;
  int font_size;
};

LayoutSettings SettingsForLayout(int layout) {
  switch (layout) {
    case 1:
      return {Orientation::kPortrait, 1, 7};
    case 2:
      return {Orientation::kLandscape, 2, 7};
    case 3:
      return {Orientation::kLandscape, 3, 5};
    default:
      throw std::invalid_argument("Layout must be 1, 2 or 3");
  }
}

// The device units are signed 32-bit values; the arithmetic wraps as theirs
// does instead of overflowing.
std::int32_t Wrap32(std::int64_t value) { return static_cast<std::int32_t>(value); }

// Signed 32-bit division truncating toward zero.
std::int32_t Div32(std::int32_t dividend, std::int32_t divisor) {
  if (divisor == 0) throw EDivByZero();
  // The quotient needs the wider type too: INT32_MIN / -1 is 2147483648, which wraps back to
  // INT32_MIN.
  return Wrap32(static_cast<std::int64_t>(dividend) / divisor);
}

}  // namespace

ListingGeometry ComputeListingGeometry(PrinterDevice& printer, int layout) {
  const LayoutSettings settings = SettingsForLayout(layout);
  ListingGeometry geometry;
  geometry.column_count = settings.column_count;

  // The measurements below are taken with these settings in force. They are not undone if a zero
  // text size then throws.
  printer.SetOrientation(settings.orientation);
  printer.SetFontSize(settings.font_size);
  printer.SetFontName("Courier New");
  geometry.line_height = printer.TextHeight("0");
  geometry.lines_per_page = Div32(printer.PageHeight(), geometry.line_height);
  const std::int32_t physical_width = printer.PhysicalPageSize().x;
  const std::int32_t left_margin = printer.PrintingOffset().x;
  const std::int32_t right_margin = Wrap32(static_cast<std::int64_t>(physical_width) -
                                           printer.PageWidth() - left_margin);
  std::int32_t usable_width = 0;
  // Narrows the area by the difference of the margins, which centres it on the sheet. With a sheet
  // of 850, a page of 810 and a left margin of 10, the right margin is 30: offset 20, width 790.
  // With a left margin of 30 the offset is 0 and the width is 790 again.
  if (left_margin < right_margin) {
    geometry.left_offset = Wrap32(static_cast<std::int64_t>(right_margin) - left_margin);
    usable_width =
        Wrap32(static_cast<std::int64_t>(printer.PageWidth()) - geometry.left_offset);
  } else {
    geometry.left_offset = 0;
    usable_width = Wrap32(static_cast<std::int64_t>(printer.PageWidth()) -
                          (static_cast<std::int64_t>(left_margin) - right_margin));
  }
  geometry.column_width = Div32(usable_width, geometry.column_count);
  geometry.char_width = printer.TextWidth("0");
  // Two cells of the column are left out of the count. A column of 73 with cells of 40 gives 1 - 2
  // = -1, returned as it is.
  geometry.chars_per_line = Wrap32(
      static_cast<std::int64_t>(Div32(geometry.column_width, geometry.char_width)) - 2);
  return geometry;
}

}  // namespace vekpage

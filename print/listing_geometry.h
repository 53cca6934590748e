#ifndef VEKPAGE_PRINT_LISTING_GEOMETRY_H_
#define VEKPAGE_PRINT_LISTING_GEOMETRY_H_

#include <cstdint>
#include <stdexcept>

#include "device/printer_device.h"

namespace vekpage {

// Integer division by zero while measuring: "Division by zero".
class EDivByZero : public std::runtime_error {
 public:
  EDivByZero() : std::runtime_error("Division by zero") {}
};

// A page too small for the listing font (fewer than 3 lines per page).
class EPageTooSmall : public std::runtime_error {
 public:
  EPageTooSmall() : std::runtime_error("The page is too small for the font") {}
};

// The page geometry of one print run, in device units. Computed once before
// the document begins (ComputeListingGeometry), read only by the file pass.
struct ListingGeometry {
  std::int32_t left_offset = 0;   // x of the header and the first column, >= 0
  std::int32_t column_count = 1;  // 1, 2 or 3
  std::int32_t column_width = 0;
  std::int32_t chars_per_line = 0;  // characters kept of each source line
  std::int32_t line_height = 0;     // height of "0" in the listing font
  std::int32_t lines_per_page = 0;  // whole lines in the printable height
  std::int32_t char_width = 0;      // width of "0": one cell of a line

  friend bool operator==(const ListingGeometry&, const ListingGeometry&) = default;
};

// Measures `printer` for `layout` (1, 2 or 3): sets orientation, font size,
// then font name "Courier New", and computes the geometry with signed 32-bit
// division truncating toward zero. Raises EDivByZero when "0" measures 0, and
// the printer's EPrinter.
// The printer is asked in this order: TextHeight("0"), PageHeight,
// PhysicalPageSize, PrintingOffset, PageWidth (once for the right margin and
// once for the usable width), TextWidth("0"). Sums and differences wrap as
// 32-bit values. A layout other than 1 to 3 raises std::invalid_argument
// before the printer is touched.
ListingGeometry ComputeListingGeometry(PrinterDevice& printer, int layout);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_LISTING_GEOMETRY_H_

#ifndef VEKPAGE_PRINT_LISTING_GEOMETRY_H_
#define VEKPAGE_PRINT_LISTING_GEOMETRY_H_

#include <cstdint>

namespace vekpage {

// The page geometry of one print run, in device units. Computed once before
// the document begins (ComputeListingGeometry), read only by the file pass.
struct ListingGeometry {
  std::int32_t LeftOffset = 0;   // x of the header and the first column, >= 0
  std::int32_t ColumnCount = 1;  // 1, 2 or 3
  std::int32_t ColumnWidth = 0;
  std::int32_t CharsPerLine = 0;  // characters kept of each source line
  std::int32_t LineHeight = 0;    // height of "0" in the listing font
  std::int32_t LinesPerPage = 0;  // whole lines in the printable height
  std::int32_t CharWidth = 0;     // width of "0": one cell of a line
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_LISTING_GEOMETRY_H_

#ifndef VEKPAGE_PDF_PDF_TYPES_H_
#define VEKPAGE_PDF_PDF_TYPES_H_

// The values that the PDF writer's callers hand it (pdf_writer.h), apart
// from the writer, so that the parts of the writer can use them too.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

namespace vekpage {

// A failure of the writer itself (a font it cannot read or subset). Failures
// of the sink pass through unchanged.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the bytes of the PDF go. Write may raise anything; the writer then
// stops (see PdfWriter).
class PdfSink {
 public:
  virtual ~PdfSink() = default;
  virtual void Write(const unsigned char* data, std::size_t size) = 0;
};

// One glyph of a text run: its index in its font and the x of its origin.
// In the text layer it reads as the first character that the font's
// character map gives it, or U+FFFD.
struct PdfGlyph {
  std::uint16_t id = 0;
  double x = 0;
};

// The pages of one PDF at a time.
struct PdfPageSetup {
  double width_pt = 595.28;  // the page in points
  double height_pt = 841.89;
  int dpi = 600;  // device units per inch
};

struct PdfInfo {
  std::string title;    // UTF-8
  std::string subject;  // UTF-8; empty: none
  std::string creator = "vekpage";
  std::time_t created = 0;  // 0: now
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_PDF_TYPES_H_

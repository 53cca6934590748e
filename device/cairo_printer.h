#ifndef VEKPAGE_DEVICE_CAIRO_PRINTER_H_
#define VEKPAGE_DEVICE_CAIRO_PRINTER_H_

// The one renderer behind every real printer: pages are drawn with cairo into
// PDF, and a PdfDestination decides where the PDF goes (a file, a print
// queue). Internal to device/; callers use printers.h.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/printer_device.h"

namespace vekpage {

class ListingFonts;
class OutlineFont;
struct PlacedGlyph;

// The paper of a destination in portrait, in points (1/72 inch), and the
// device resolution. Margins are the unprintable strips on each edge.
struct PaperLayout {
  double width = 0;
  double height = 0;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  int dpi = 600;
};

// Where the PDF of a document goes. The renderer calls, for one document:
// Open, then Write any number of times, then Send once for every complete PDF
// (a flush or the document's end), Write again for the next PDF after a
// non-final Send; or Discard at any point. Every call but Discard may raise
// EPrinter; after a failure the renderer calls Discard.
class PdfDestination {
 public:
  virtual ~PdfDestination() = default;
  // The paper; may raise EPrinter when the destination cannot be reached.
  // Called by the first operation needing a measurement; the answer is kept.
  virtual PaperLayout Layout() = 0;
  // A document named `title` (never empty) begins, its pages to go on the
  // sheets as `sides` says. A destination with sheets that cannot print
  // them so raises ETwoSidedUnsupported.
  virtual void Open(const std::string& title, Sides sides) = 0;
  virtual void Write(const unsigned char* data, std::size_t size) = 0;
  // Whether FlushPages should end the PDF so far and Send it.
  virtual bool SendsOnFlush() const = 0;
  // The bytes written since Open or the last Send are a complete PDF of
  // `pages` pages (at least one). `last` is true at the document's end.
  virtual void Send(int pages, bool last) = 0;
  // Drops whatever has not been sent. Never raises.
  virtual void Discard() noexcept = 0;
  // Whether destroying the printer with a document open ends the document
  // (its pages print) rather than discarding it.
  virtual bool EndsOnDestroy() const = 0;
  // Where the destination's warnings go (PrinterDevice::SetWarningHandler).
  virtual void SetWarningHandler(DeviceWarningHandler handler) { (void)handler; }
};

// A printer drawing with cairo into the PDF of `destination`.
//
// Text: UTF-8 (invalid bytes show as U+FFFD), drawn in the face of the text
// style of the font's family, every glyph where CellFont places it: a
// character of the listing face in one cell of its own advance (a tab blank,
// other control characters the missing-glyph box), a wide one in two, a
// combining mark in none; what the face lacks from a fallback font
// (ListingFonts). The PDF's text gives the characters back (a letter and
// its mark drawn composed come back composed). The open page's
// text is kept until the page ends, so that FlushPages can finish a PDF that
// holds exactly the ended pages. A font name that fontconfig cannot match at
// all raises EPrinter("Cannot load the font: NAME") from the first
// measurement.
//
// A failure while writing leaves the document open but broken: every later
// TextOut, NewPage and FlushPages raises the same error, EndDoc raises it and
// closes the document, Abort closes it quietly.
class CairoPrinter : public PrinterDevice {
 public:
  explicit CairoPrinter(std::unique_ptr<PdfDestination> destination);
  ~CairoPrinter() override;
  CairoPrinter(const CairoPrinter&) = delete;
  CairoPrinter& operator=(const CairoPrinter&) = delete;

  void SetOrientation(Orientation orientation) override;
  Orientation GetOrientation() const override { return orientation_; }
  void SetFontSize(int points) override;
  void SetFontName(const std::string& name) override;
  int FontSize() const override { return font_size_; }
  std::string FontName() const override { return font_name_; }
  int TextHeight(std::string_view text) override;
  int TextWidth(std::string_view text) override;
  int PageWidth() override;
  int PageHeight() override;
  DevicePoint PhysicalPageSize() override;
  DevicePoint PrintingOffset() override;
  void SetTitle(const std::string& title) override { title_ = title; }
  std::string Title() const override { return title_; }
  void SetSides(Sides sides) override;
  Sides GetSides() const override { return sides_; }
  bool Printing() const override { return printing_; }
  void BeginDoc() override;
  void SetTextStyle(const TextStyle& style) override { style_ = style; }
  TextStyle GetTextStyle() const override { return style_; }
  void TextOut(int x, int y, std::string_view text) override;
  void DrawCutMark(int x, int y) override;
  void NewPage() override;
  void FlushPages() override;
  void EndDoc() override;
  void Abort() override;
  void SetWarningHandler(DeviceWarningHandler handler) override {
    destination_->SetWarningHandler(std::move(handler));
  }

  // The device resolution (looks the destination up).
  int Dpi();
  int UnitsPerInch() override { return Dpi(); }

 private:
  class Font;
  struct DrawFace;
  // Consecutive glyphs of the open page drawn in one face and colour; the
  // face belongs to the font.
  struct Run {
    std::shared_ptr<Font> font;
    const DrawFace* face;
    const OutlineFont* glyph_font;  // what `face` draws, at these scales
    double x_scale;
    double y_scale;
    std::uint32_t color;
    std::size_t glyph_end;
  };
  // A cut mark of the open page: its box in device units.
  struct Mark {
    double x, y, width, height;
  };
  // Page geometry in device units for the current orientation.
  struct Geometry {
    int physical_width;
    int physical_height;
    int offset_x;
    int offset_y;
    int page_width;
    int page_height;
    double width_pt;
    double height_pt;
  };

  const PaperLayout& Layout();
  Geometry PageGeometry();
  Font& CurrentFont();
  void StartPdf();
  void EndPage();
  void FinishPdf(bool last);
  void DrawPage();
  void CheckSurface();
  void ClosePdf() noexcept;
  void Fail(const std::string& message);
  void RequireUsable() const;
  static cairo_status_t WriteToDestination(void* closure, const unsigned char* data,
                                           unsigned int length);

  std::unique_ptr<PdfDestination> destination_;
  std::unique_ptr<PaperLayout> layout_;
  std::shared_ptr<ListingFonts> fonts_;  // of font_name_
  std::shared_ptr<Font> font_;
  Orientation orientation_ = Orientation::kPortrait;
  int font_size_ = 10;
  std::string font_name_ = "Courier New";
  std::string font_face_name_;  // the name font_ was made for
  std::string title_;
  std::string doc_title_;
  TextStyle style_;
  Sides sides_ = Sides::kOneSided;

  bool printing_ = false;
  std::string failure_;  // non-empty: the document is broken
  std::string write_error_;
  Geometry doc_geometry_{};
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int pages_in_pdf_ = 0;
  // The open page's text: glyphs at their places in device units.
  std::vector<Run> runs_;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<Mark> marks_;
  std::vector<PlacedGlyph> placed_;  // of one TextOut, reused
};

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_CAIRO_PRINTER_H_

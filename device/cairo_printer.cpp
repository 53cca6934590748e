/*
 * Renders a document of text and marks as PDF with cairo and streams the bytes to a
 * PdfDestination. BeginDoc fixes the page geometry and opens the first PDF; TextOut and
 * DrawCutMark only collect glyphs and boxes in device units, and DrawPage draws them when the page
 * ends. NewPage and EndDoc end a page, while FlushPages and EndDoc finish a PDF and have it sent.
 * Failures of cairo or of the destination's writing and sending are kept in failure_, which blocks
 * further drawing until the document is closed.
 */
#include "device/cairo_printer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "fonts/cell_font.h"
#include "fonts/listing_fonts.h"

namespace vekpage {

namespace {

constexpr char kDefaultTitle[] = "VekPage";

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// A font as cairo draws it: a face at one scale. Owned by the Font that made
// it; its address stays put.
struct CairoPrinter::DrawFace {
  cairo_font_face_t* face = nullptr;
  cairo_font_options_t* options = nullptr;
  cairo_matrix_t matrix{};

  DrawFace() = default;
  DrawFace(const DrawFace&) = delete;
  DrawFace& operator=(const DrawFace&) = delete;
  ~DrawFace() {
    if (options) cairo_font_options_destroy(options);
    if (face) cairo_font_face_destroy(face);
  }
};

// The listing font at one em height in device units (CellFont, which places
// every glyph), with the cairo faces that draw its fonts at their scales.
class CairoPrinter::Font {
 public:
  Font(std::shared_ptr<ListingFonts> fonts, int em) : cells_(std::move(fonts), em) {
    // The faces fail here rather than when a page is drawn.
    if (em > 0) Face(PlacedFace(0));
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  CellFont& cells() { return cells_; }
  int em() const { return cells_.em(); }

  // The cairo face that draws `glyph`'s font at its scale.
  const DrawFace& Face(const PlacedGlyph& glyph) {
    const Key key{glyph.font, glyph.x_scale, glyph.y_scale};
    auto it = faces_.find(key);
    if (it == faces_.end()) it = faces_.emplace(key, NewFace(glyph)).first;
    return *it->second;
  }

 private:
  using Key = std::tuple<const OutlineFont*, double, double>;

  // The regular face's digit, placed anywhere: the scale of the listing face.
  PlacedGlyph PlacedFace(int style) {
    std::vector<PlacedGlyph> glyphs;
    cells_.Place("0", style, 0, 0, glyphs);
    return glyphs.at(0);
  }

  static std::unique_ptr<DrawFace> NewFace(const PlacedGlyph& glyph) {
    auto draw = std::make_unique<DrawFace>();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE,
                       reinterpret_cast<const FcChar8*>(glyph.font->file().c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, glyph.font->index());
    // The pattern names one file and face index, so cairo opens exactly the face that CellFont
    // measured and no substitute. Cairo keeps what it needs from it, so the pattern can be
    // destroyed at once.
    draw->face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    // Unhinted: device units are printer pixels, not the PDF's points, so
    // cairo must not round anything on its own.
    draw->options = cairo_font_options_create();
    cairo_font_options_set_hint_style(draw->options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(draw->options, CAIRO_HINT_METRICS_OFF);
    cairo_matrix_init_scale(&draw->matrix, glyph.x_scale, glyph.y_scale);
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    // A throwaway scaled font makes cairo load the file now, which brings a bad font to light
    // before any page depends on it.
    cairo_scaled_font_t* scaled =
        cairo_scaled_font_create(draw->face, &draw->matrix, &ctm, draw->options);
    const cairo_status_t status = cairo_scaled_font_status(scaled);
    cairo_scaled_font_destroy(scaled);
    if (status != CAIRO_STATUS_SUCCESS)
      throw EPrinter(std::string("Cannot load the font: ") +
                     cairo_status_to_string(status));
    return draw;
  }

  CellFont cells_;
  // Runs of the open page hold plain pointers to these values, so entries are added but not erased
  // while the Font lives.
  std::map<Key, std::unique_ptr<DrawFace>> faces_;
};

CairoPrinter::CairoPrinter(std::unique_ptr<PdfDestination> destination)
    : destination_(std::move(destination)) {}

CairoPrinter::~CairoPrinter() {
  if (!printing_) return;
  if (failure_.empty() && destination_->EndsOnDestroy()) {
    try {
      EndDoc();
      return;
    } catch (const std::exception&) {
      // Nothing can report it any more; the document is closed either way.
    }
  }
  // After a failed EndDoc this closes and discards a second time. ClosePdf finds null pointers
  // then and does little, and Discard has to bear the repeated call.
  ClosePdf();
  destination_->Discard();
  printing_ = false;
}

const PaperLayout& CairoPrinter::Layout() {
  // If the destination raises, layout_ stays null and the next call asks again.
  if (!layout_) layout_ = std::make_unique<PaperLayout>(destination_->Layout());
  return *layout_;
}

int CairoPrinter::Dpi() { return Layout().dpi; }

CairoPrinter::Geometry CairoPrinter::PageGeometry() {
  const PaperLayout& paper = Layout();
  const double px = paper.dpi / 72.0;
  // Landscape is portrait turned a quarter left: the paper's bottom edge
  // becomes the page's left edge and its left edge the page's top.
  const bool landscape = orientation_ == Orientation::kLandscape;
  const double width = landscape ? paper.height : paper.width;
  const double height = landscape ? paper.width : paper.height;
  const double left = landscape ? paper.bottom : paper.left;
  const double top = landscape ? paper.left : paper.top;
  const double right = landscape ? paper.top : paper.right;
  const double bottom = landscape ? paper.right : paper.bottom;
  Geometry g{};
  g.width_pt = width;
  g.height_pt = height;
  g.physical_width = Round(width * px);
  g.physical_height = Round(height * px);
  g.offset_x = Round(left * px);
  g.offset_y = Round(top * px);
  // The far edge is rounded and the offset subtracted, so that offset plus width lands exactly on
  // the margin's pixel. A portrait page 612 points wide at 600 dpi with side margins of 18 points
  // has its offset at 150 and its edge at 4950, which leaves a width of 4800.
  g.page_width = Round((width - right) * px) - g.offset_x;
  g.page_height = Round((height - bottom) * px) - g.offset_y;
  return g;
}

CairoPrinter::Font& CairoPrinter::CurrentFont() {
  // The em is a whole number of device units: 10 points at 600 dpi are 83.33, rounded to 83.
  const int em = Round(font_size_ * Dpi() / 72.0);
  if (!font_ || font_->em() != em || font_name_ != font_face_name_) {
    // A change of size alone reuses the loaded family; only a new name loads fonts again.
    if (!fonts_ || fonts_->family_name() != font_name_) {
      try {
        fonts_ = std::make_shared<ListingFonts>(font_name_);
      } catch (const std::runtime_error& e) {
        throw EPrinter(e.what());
      }
    }
    // A new object replaces the old one instead of changing it, because runs already collected
    // share the old Font and still need its faces when the page is drawn.
    font_ = std::make_shared<Font>(fonts_, em);
    font_face_name_ = font_name_;
  }
  return *font_;
}

void CairoPrinter::SetOrientation(Orientation orientation) {
  // The page geometry is fixed when the document begins, so a later change could not take effect
  // in it.
  if (printing_) throw EPrinter(kPrintingInProgress);
  Layout();  // the setting belongs to a printer: there must be one
  orientation_ = orientation;
}

void CairoPrinter::SetFontSize(int points) { font_size_ = points; }

void CairoPrinter::SetFontName(const std::string& name) { font_name_ = name; }

int CairoPrinter::TextHeight(std::string_view /*text*/) {
  return CurrentFont().cells().height();
}

int CairoPrinter::TextWidth(std::string_view text) {
  return CurrentFont().cells().TextWidth(text);
}

int CairoPrinter::PageWidth() { return PageGeometry().page_width; }

int CairoPrinter::PageHeight() { return PageGeometry().page_height; }

DevicePoint CairoPrinter::PhysicalPageSize() {
  const Geometry g = PageGeometry();
  return {g.physical_width, g.physical_height};
}

DevicePoint CairoPrinter::PrintingOffset() {
  const Geometry g = PageGeometry();
  return {g.offset_x, g.offset_y};
}

void CairoPrinter::SetSides(Sides sides) {
  if (printing_) throw EPrinter(kPrintingInProgress);
  sides_ = sides;
}

void CairoPrinter::BeginDoc() {
  if (printing_) throw EPrinter(kPrintingInProgress);
  // Paper and font are tried before Open, so an error in either leaves the destination without a
  // started document.
  doc_geometry_ = PageGeometry();
  CurrentFont();
  std::string title = CutDocumentTitle(title_);
  // Open is promised a title that is never empty.
  if (title.empty()) title = kDefaultTitle;
  destination_->Open(title, sides_);
  printing_ = true;
  failure_.clear();
  runs_.clear();
  glyphs_.clear();
  marks_.clear();
  doc_title_ = title;
  try {
    StartPdf();
  } catch (...) {
    ClosePdf();
    destination_->Discard();
    printing_ = false;
    throw;
  }
}

void CairoPrinter::RequireUsable() const {
  if (!printing_) throw EPrinter(kNotPrinting);
  if (!failure_.empty()) throw EPrinter(failure_);
}

void CairoPrinter::TextOut(int x, int y, std::string_view text) {
  RequireUsable();
  Font& font = CurrentFont();
  placed_.clear();
  // Callers count from the corner of the printable area, but glyphs are stored from the corner of
  // the paper, hence the added offsets.
  font.cells().Place(text, static_cast<int>(style_.face), doc_geometry_.offset_x + x,
                     doc_geometry_.offset_y + y, placed_);
  for (const PlacedGlyph& glyph : placed_) {
    // Consecutive glyphs mostly share a font and a scale.
    if (runs_.empty() || runs_.back().font != font_ ||
        runs_.back().color != style_.color || runs_.back().glyph_font != glyph.font ||
        runs_.back().x_scale != glyph.x_scale || runs_.back().y_scale != glyph.y_scale) {
      runs_.push_back(Run{font_, &font.Face(glyph), glyph.font, glyph.x_scale,
                          glyph.y_scale, style_.color, glyphs_.size()});
    }
    glyphs_.push_back(cairo_glyph_t{glyph.glyph, glyph.x, glyph.y});
    // A run stores only its end: runs of five and three glyphs end at 5 and 8, and DrawPage starts
    // each where the one before it ended.
    runs_.back().glyph_end = glyphs_.size();
  }
}

void CairoPrinter::DrawCutMark(int x, int y) {
  RequireUsable();
  CellFont& cells = CurrentFont().cells();
  marks_.push_back(Mark{static_cast<double>(doc_geometry_.offset_x + x),
                        static_cast<double>(doc_geometry_.offset_y + y),
                        static_cast<double>(cells.cell()),
                        static_cast<double>(cells.height())});
}

void CairoPrinter::DrawPage() {
  // The glyphs alone carry the text: cairo maps them back to characters
  // through the font's character map, so the PDF's text can be extracted
  // (a missing-glyph box reads as U+FFFD, a tab's blank as a space).
  std::size_t begin = 0;
  for (const Run& run : runs_) {
    if (run.glyph_end > begin) {
      // The colour is packed with red in the high byte: 0xff8000 gives red 1.0, green about 0.5
      // and blue 0.
      cairo_set_source_rgb(cr_, ((run.color >> 16) & 0xff) / 255.0,
                           ((run.color >> 8) & 0xff) / 255.0, (run.color & 0xff) / 255.0);
      cairo_set_font_face(cr_, run.face->face);
      cairo_set_font_matrix(cr_, &run.face->matrix);
      cairo_set_font_options(cr_, run.face->options);
      cairo_show_glyphs(cr_, glyphs_.data() + begin,
                        static_cast<int>(run.glyph_end - begin));
    }
    begin = run.glyph_end;
  }
  // A small triangle pointing right, in the middle of its cell: it says that
  // the line goes on without looking like a character of it.
  cairo_set_source_rgb(cr_, 0, 0, 0);
  for (const Mark& mark : marks_) {
    // In a cell 50 wide and 100 high the triangle is 30 by 50; it starts 10 from the left and 25
    // from the top, with its tip at 40, 50.
    const double w = mark.width * 0.6;
    const double h = mark.height * 0.5;
    const double left = mark.x + (mark.width - w) / 2;
    const double top = mark.y + (mark.height - h) / 2;
    cairo_move_to(cr_, left, top);
    cairo_line_to(cr_, left + w, top + h / 2);
    cairo_line_to(cr_, left, top + h);
    cairo_close_path(cr_);
  }
  if (!marks_.empty()) cairo_fill(cr_);
  runs_.clear();
  glyphs_.clear();
  marks_.clear();
}

cairo_status_t CairoPrinter::WriteToDestination(void* closure, const unsigned char* data,
                                                unsigned int length) {
  auto* self = static_cast<CairoPrinter*>(closure);
  // Cairo's C code calls this, so no exception may pass through it. The message is kept in
  // write_error_ for CheckSurface and FinishPdf to raise. Once that is set, further bytes are
  // refused, which ClosePdf also relies on to silence the stream.
  if (!self->write_error_.empty()) return CAIRO_STATUS_WRITE_ERROR;
  try {
    self->destination_->Write(data, length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::exception& e) {
    self->write_error_ = e.what();
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

void CairoPrinter::StartPdf() {
  write_error_.clear();
  pages_in_pdf_ = 0;
  surface_ = cairo_pdf_surface_create_for_stream(&CairoPrinter::WriteToDestination, this,
                                                 doc_geometry_.width_pt,
                                                 doc_geometry_.height_pt);
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, doc_title_.c_str());
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "vekpage");
  cr_ = cairo_create(surface_);
  // Drawing is in device units while the PDF counts points: at 600 dpi the scale is 0.12, so 600
  // units become 72 points, one inch.
  const double scale = 72.0 / Dpi();
  cairo_scale(cr_, scale, scale);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  CheckSurface();
}

void CairoPrinter::CheckSurface() {
  cairo_status_t status = cairo_status(cr_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS) return;
  // The destination's own message is preferred, since cairo knows only that a write failed.
  Fail(write_error_.empty()
           ? std::string("Cannot render the page: ") + cairo_status_to_string(status)
           : write_error_);
}

void CairoPrinter::Fail(const std::string& message) {
  failure_ = message;
  throw EPrinter(message);
}

void CairoPrinter::EndPage() {
  DrawPage();
  cairo_show_page(cr_);
  ++pages_in_pdf_;
  CheckSurface();
}

void CairoPrinter::FinishPdf(bool last) {
  // The order matters: finishing the surface writes the remaining bytes through
  // WriteToDestination, so the status is read after that and before the surface is destroyed. Both
  // pointers are null before anything can be raised, which keeps ClosePdf from freeing them twice.
  cairo_destroy(cr_);
  cr_ = nullptr;
  cairo_surface_finish(surface_);
  const cairo_status_t status = cairo_surface_status(surface_);
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  if (status != CAIRO_STATUS_SUCCESS) {
    Fail(write_error_.empty()
             ? std::string("Cannot render the page: ") + cairo_status_to_string(status)
             : write_error_);
  }
  try {
    // Sent only once the PDF is complete and without error.
    destination_->Send(pages_in_pdf_, last);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  pages_in_pdf_ = 0;
}

void CairoPrinter::ClosePdf() noexcept {
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
  if (surface_) {
    // Stop writing: finishing would only send more bytes to a dropped file.
    write_error_ = "discarded";
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  surface_ = nullptr;
  runs_.clear();
  glyphs_.clear();
  marks_.clear();
}

void CairoPrinter::NewPage() {
  RequireUsable();
  EndPage();
}

void CairoPrinter::FlushPages() {
  RequireUsable();
  // With no ended page there is nothing to send, as a PDF handed to Send must have at least one
  // page.
  if (pages_in_pdf_ == 0 || !destination_->SendsOnFlush()) return;
  FinishPdf(false);
  // StartPdf leaves the collected runs, glyphs and marks alone, so text already on the open page
  // is drawn into the new PDF.
  StartPdf();
}

void CairoPrinter::EndDoc() {
  if (!printing_) throw EPrinter(kNotPrinting);
  try {
    // Raised inside the try block so that a broken document gets the same cleanup, and before
    // EndPage, because a failed FinishPdf leaves cr_ null.
    if (!failure_.empty()) throw EPrinter(failure_);
    // The open page counts even when nothing was drawn on it, so the last PDF is never without
    // pages.
    EndPage();
    FinishPdf(true);
  } catch (...) {
    ClosePdf();
    destination_->Discard();
    printing_ = false;
    throw;
  }
  printing_ = false;
}

void CairoPrinter::Abort() {
  if (!printing_) throw EPrinter(kNotPrinting);
  ClosePdf();
  destination_->Discard();
  printing_ = false;
  // The error goes with the document it belonged to and is not raised here.
  failure_.clear();
}

}  // namespace vekpage

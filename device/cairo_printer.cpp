#include "device/cairo_printer.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <utility>

#include "source/utf8.h"

namespace vekpage {

namespace {

constexpr char kDefaultTitle[] = "VekPage";

int Round(double v) { return static_cast<int>(std::lround(v)); }

// Decodes one code point at `i`, advancing `i`. A byte that does not start a
// well-formed sequence (overlong, surrogate, beyond U+10FFFF, truncated)
// becomes U+FFFD and is consumed alone.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const Utf8Char c = DecodeUtf8At(s, i);
  if (c.length == 0) {
    ++i;
    return kReplacementCharacter;
  }
  i += c.length;
  return c.code;
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

}  // namespace

// One font face at one em height in device units, with its glyphs looked up
// once per code point: a listing draws the same hundred characters millions
// of times.
class CairoPrinter::Font {
 public:
  struct Glyph {
    unsigned long index = 0;
    int advance = 0;
  };

  Font(const std::string& name, int em) : em_(em) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(name.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    // With no font at all, cairo's own fallback face still measures and draws.
    face_ = match ? cairo_ft_font_face_create_for_pattern(match)
                  : cairo_toy_font_face_create("monospace", CAIRO_FONT_SLANT_NORMAL,
                                               CAIRO_FONT_WEIGHT_NORMAL);
    if (match) FcPatternDestroy(match);
    if (em_ <= 0) return;
    // Unhinted metrics: device units are printer pixels, not the PDF's
    // points, so cairo must not round anything on its own.
    options_ = cairo_font_options_create();
    cairo_font_options_set_hint_style(options_, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options_, CAIRO_HINT_METRICS_OFF);
    cairo_matrix_init_scale(&matrix_, em_, em_);
    Scale();
    // A printer spaces glyphs by whole pixels. Widening the font by the
    // fraction of a pixel that rounding adds to the digit's advance makes
    // the cells of a fixed-pitch font exactly as wide as they are spaced,
    // and so the PDF needs no correction after every glyph.
    const double natural = NaturalAdvance('0');
    if (natural > 0 && Round(natural) > 0) {
      matrix_.xx = em_ * Round(natural) / natural;
      Scale();
    }
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(scaled_, &extents);
    ascent_ = Round(extents.ascent);
    descent_ = Round(extents.descent);
    missing_ = Measure(0);
    blank_ = Lookup(' ');
  }

  ~Font() { Release(); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int em() const { return em_; }
  int ascent() const { return ascent_; }
  int height() const { return ascent_ + descent_; }
  cairo_font_face_t* face() const { return face_; }
  cairo_font_options_t* options() const { return options_; }
  const cairo_matrix_t& matrix() const { return matrix_; }

  // The glyph drawn for `cp`: a tab is blank, other control characters are
  // the missing-glyph box.
  const Glyph& Draw(char32_t cp) {
    if (em_ <= 0) return missing_;
    if (cp == '\t') return blank_;
    if (IsControl(cp)) return missing_;
    return Lookup(cp);
  }

 private:
  const Glyph& Lookup(char32_t cp) {
    if (cp < latin_.size()) {
      if (!latin_known_[cp]) {
        latin_[cp] = Resolve(cp);
        latin_known_[cp] = true;
      }
      return latin_[cp];
    }
    auto it = others_.find(cp);
    if (it == others_.end()) it = others_.emplace(cp, Resolve(cp)).first;
    return it->second;
  }

  void Scale() {
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    if (scaled_) cairo_scaled_font_destroy(scaled_);
    scaled_ = cairo_scaled_font_create(face_, &matrix_, &ctm, options_);
    const cairo_status_t status = cairo_scaled_font_status(scaled_);
    if (status != CAIRO_STATUS_SUCCESS) {
      // The destructor does not run for a constructor that throws.
      Release();
      throw EPrinter(std::string("Cannot load the font: ") +
                     cairo_status_to_string(status));
    }
  }

  void Release() noexcept {
    if (scaled_) cairo_scaled_font_destroy(scaled_);
    scaled_ = nullptr;
    if (options_) cairo_font_options_destroy(options_);
    options_ = nullptr;
    if (face_) cairo_font_face_destroy(face_);
    face_ = nullptr;
  }

  double NaturalAdvance(char32_t cp) {
    const Glyph glyph = Resolve(cp);
    if (glyph.index == 0) return 0;
    cairo_glyph_t g{glyph.index, 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(scaled_, &g, 1, &extents);
    return extents.x_advance;
  }

  Glyph Resolve(char32_t cp) {
    std::string utf8;
    AppendUtf8(utf8, cp);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    unsigned long index = 0;
    if (cairo_scaled_font_text_to_glyphs(
            scaled_, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
            nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count == 1) {
      index = glyphs[0].index;
    }
    cairo_glyph_free(glyphs);
    return Measure(index);
  }

  Glyph Measure(unsigned long index) {
    cairo_glyph_t glyph{index, 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(scaled_, &glyph, 1, &extents);
    return Glyph{index, Round(extents.x_advance)};
  }

  int em_;
  cairo_font_face_t* face_ = nullptr;
  cairo_font_options_t* options_ = nullptr;
  cairo_scaled_font_t* scaled_ = nullptr;
  cairo_matrix_t matrix_{};
  int ascent_ = 0;
  int descent_ = 0;
  Glyph missing_;
  Glyph blank_;
  std::array<Glyph, 256> latin_{};
  std::array<bool, 256> latin_known_{};
  std::unordered_map<char32_t, Glyph> others_;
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
  ClosePdf();
  destination_->Discard();
  printing_ = false;
}

const PaperLayout& CairoPrinter::Layout() {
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
  g.page_width = Round((width - right) * px) - g.offset_x;
  g.page_height = Round((height - bottom) * px) - g.offset_y;
  return g;
}

CairoPrinter::Font& CairoPrinter::CurrentFont() {
  const int em = Round(font_size_ * Dpi() / 72.0);
  if (!font_ || font_->em() != em || font_name_ != font_face_name_) {
    font_ = std::make_shared<Font>(font_name_, em);
    font_face_name_ = font_name_;
  }
  return *font_;
}

void CairoPrinter::SetOrientation(Orientation orientation) {
  if (printing_) throw EPrinter(kPrintingInProgress);
  Layout();  // the setting belongs to a printer: there must be one
  orientation_ = orientation;
}

void CairoPrinter::SetFontSize(int points) { font_size_ = points; }

void CairoPrinter::SetFontName(const std::string& name) { font_name_ = name; }

int CairoPrinter::TextHeight(std::string_view /*text*/) { return CurrentFont().height(); }

int CairoPrinter::TextWidth(std::string_view text) {
  Font& font = CurrentFont();
  int width = 0;
  for (std::size_t i = 0; i < text.size();)
    width += font.Draw(NextCodePoint(text, i)).advance;
  return width;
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

void CairoPrinter::BeginDoc() {
  if (printing_) throw EPrinter(kPrintingInProgress);
  doc_geometry_ = PageGeometry();
  CurrentFont();
  std::string title = CutDocumentTitle(title_);
  if (title.empty()) title = kDefaultTitle;
  destination_->Open(title);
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
  if (runs_.empty() || runs_.back().font != font_ || runs_.back().color != style_.color) {
    runs_.push_back(Run{font_, style_.color, glyphs_.size()});
  }
  double pen = doc_geometry_.offset_x + x;
  const double baseline = doc_geometry_.offset_y + y + font.ascent();
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    const Font::Glyph& glyph = font.Draw(cp);
    glyphs_.push_back(cairo_glyph_t{glyph.index, pen, baseline});
    pen += glyph.advance;
  }
  runs_.back().glyph_end = glyphs_.size();
}

void CairoPrinter::DrawCutMark(int x, int y) {
  RequireUsable();
  Font& font = CurrentFont();
  marks_.push_back(Mark{static_cast<double>(doc_geometry_.offset_x + x),
                        static_cast<double>(doc_geometry_.offset_y + y),
                        static_cast<double>(font.Draw('0').advance),
                        static_cast<double>(font.height())});
}

void CairoPrinter::DrawPage() {
  // The glyphs alone carry the text: cairo maps them back to characters
  // through the font's character map, so the PDF's text can be extracted
  // (a missing-glyph box reads as U+FFFD, a tab's blank as a space).
  std::size_t begin = 0;
  for (const Run& run : runs_) {
    if (run.glyph_end > begin && run.font->em() > 0) {
      cairo_set_source_rgb(cr_, ((run.color >> 16) & 0xff) / 255.0,
                           ((run.color >> 8) & 0xff) / 255.0, (run.color & 0xff) / 255.0);
      cairo_set_font_face(cr_, run.font->face());
      cairo_set_font_matrix(cr_, &run.font->matrix());
      cairo_set_font_options(cr_, run.font->options());
      cairo_show_glyphs(cr_, glyphs_.data() + begin,
                        static_cast<int>(run.glyph_end - begin));
    }
    begin = run.glyph_end;
  }
  // A small triangle pointing right, in the middle of its cell: it says that
  // the line goes on without looking like a character of it.
  cairo_set_source_rgb(cr_, 0, 0, 0);
  for (const Mark& mark : marks_) {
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
  const double scale = 72.0 / Dpi();
  cairo_scale(cr_, scale, scale);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  CheckSurface();
}

void CairoPrinter::CheckSurface() {
  cairo_status_t status = cairo_status(cr_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS) return;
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
  if (pages_in_pdf_ == 0 || !destination_->SendsOnFlush()) return;
  FinishPdf(false);
  StartPdf();
}

void CairoPrinter::EndDoc() {
  if (!printing_) throw EPrinter(kNotPrinting);
  try {
    if (!failure_.empty()) throw EPrinter(failure_);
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
  failure_.clear();
}

}  // namespace vekpage

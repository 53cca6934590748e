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
#include <unordered_map>
#include <utility>

#include "fonts/listing_fonts.h"
#include "source/cell_width.h"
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

// The listing font at one em height in device units: its four faces, the
// fallback fonts that draw what they lack, and every character's glyph,
// looked up once: a listing draws the same hundred characters millions of
// times.
class CairoPrinter::Font {
 public:
  // A character as TextOut places it.
  struct Glyph {
    const DrawFace* face = nullptr;  // null: nothing to draw
    unsigned long index = 0;
    double dx = 0;          // from the pen to the glyph's origin
    double baseline = 0;    // from the cell's top
    int advance = 0;        // of the pen
    bool joins = false;     // a mark that goes over the character before it
    double ink_center = 0;  // of a joining mark, from its origin
  };

  Font(std::shared_ptr<ListingFonts> fonts, int em) : fonts_(std::move(fonts)), em_(em) {
    if (em_ <= 0) return;
    for (int style = 0; style < 4; ++style) {
      const OutlineFont& face = fonts_->Face((style & 1) != 0, (style & 2) != 0);
      listing_[style] = MakeListingFace(face);
    }
    // Unhinted metrics: device units are printer pixels, not the PDF's
    // points, so cairo must not round anything on its own.
    cairo_scaled_font_t* scaled = Scaled(*listing_[0]);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(scaled, &extents);
    ascent_ = Round(extents.ascent);
    descent_ = Round(extents.descent);
    cairo_scaled_font_destroy(scaled);
    const OutlineFont& regular = fonts_->Face(false, false);
    cell_ = Advance(*listing_[0], regular, regular.GlyphIndex('0'));
  }

  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int em() const { return em_; }
  int ascent() const { return ascent_; }
  int height() const { return ascent_ + descent_; }
  int cell() const { return cell_; }

  // The glyph drawn for `cp` in `face`: a tab is blank, other control
  // characters are the missing-glyph box, a character the listing face lacks
  // comes from a fallback font, scaled to the cell's height and to the cells
  // that it takes.
  const Glyph& Draw(char32_t cp, FontFace face) {
    if (em_ <= 0) return nothing_;
    const int style = static_cast<int>(face) & 3;
    auto& cache = glyphs_[style];
    if (cp < kLatin && latin_known_[style][cp]) return latin_[style][cp];
    if (cp >= kLatin) {
      auto it = cache.find(cp);
      if (it != cache.end()) return it->second;
    }
    const Glyph glyph = Resolve(cp, style);
    if (cp < kLatin) {
      latin_[style][cp] = glyph;
      latin_known_[style][cp] = true;
      return latin_[style][cp];
    }
    return cache.emplace(cp, glyph).first->second;
  }

 private:
  static constexpr char32_t kLatin = 256;
  static constexpr double kMostWidening = 1.5;

  static cairo_font_face_t* CairoFace(const OutlineFont& font) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FILE,
                       reinterpret_cast<const FcChar8*>(font.file().c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, font.index());
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pattern);
    FcPatternDestroy(pattern);
    return face;
  }

  std::unique_ptr<DrawFace> NewFace(const OutlineFont& font, double xx, double yy) {
    auto draw = std::make_unique<DrawFace>();
    draw->face = CairoFace(font);
    draw->options = cairo_font_options_create();
    cairo_font_options_set_hint_style(draw->options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(draw->options, CAIRO_HINT_METRICS_OFF);
    cairo_matrix_init_scale(&draw->matrix, xx, yy);
    cairo_scaled_font_destroy(Scaled(*draw));  // fails here, not when drawing
    return draw;
  }

  // Raises EPrinter when cairo cannot use the face.
  static cairo_scaled_font_t* Scaled(const DrawFace& draw) {
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    cairo_scaled_font_t* scaled =
        cairo_scaled_font_create(draw.face, &draw.matrix, &ctm, draw.options);
    const cairo_status_t status = cairo_scaled_font_status(scaled);
    if (status != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(scaled);
      throw EPrinter(std::string("Cannot load the font: ") +
                     cairo_status_to_string(status));
    }
    return scaled;
  }

  // A printer spaces glyphs by whole pixels. Widening the font by the
  // fraction of a pixel that rounding adds to the digit's advance makes the
  // cells of a fixed-pitch font exactly as wide as they are spaced, and so
  // the PDF needs no correction after every glyph.
  std::unique_ptr<DrawFace> MakeListingFace(const OutlineFont& font) {
    const double natural =
        static_cast<double>(font.Metrics(font.GlyphIndex('0')).advance) * em_ /
        font.units_per_em();
    double xx = em_;
    if (font.GlyphIndex('0') != 0 && natural > 0 && Round(natural) > 0)
      xx = em_ * Round(natural) / natural;
    return NewFace(font, xx, em_);
  }

  static int Advance(const DrawFace& draw, const OutlineFont& font, unsigned glyph) {
    return Round(font.Metrics(glyph).advance * draw.matrix.xx / font.units_per_em());
  }

  // The face that draws `font` at an em of `size`, its width scaled by
  // `narrow` thousandths to fit its cells.
  const DrawFace& FallbackFace(const OutlineFont& font, double size, long narrow) {
    const auto key = std::make_pair(&font, narrow);
    auto it = fallbacks_.find(key);
    if (it == fallbacks_.end())
      it = fallbacks_.emplace(key, NewFace(font, size * narrow / 1000.0, size)).first;
    return *it->second;
  }

  Glyph Resolve(char32_t cp, int style) {
    const bool bold = (style & 1) != 0;
    const bool italic = (style & 2) != 0;
    const OutlineFont& listing = fonts_->Face(bold, italic);
    const DrawFace& listing_face = *listing_[style];
    Glyph glyph;
    if (cp == '\t' || IsControl(cp)) {
      const unsigned index = cp == '\t' ? listing.GlyphIndex(' ') : 0;
      glyph.face = &listing_face;
      glyph.index = index;
      glyph.baseline = ascent_;
      glyph.advance = Advance(listing_face, listing, index);
      return glyph;
    }
    const int cells = CellWidth(cp);
    const ListingFonts::Choice choice = fonts_->Find(cp, bold, italic);
    const OutlineFont::GlyphMetrics metrics = choice.font->Metrics(choice.glyph);
    glyph.index = choice.glyph;
    glyph.joins = cells == 0;
    const double target = (cells == 0 ? 1 : cells) * cell_;
    if (!choice.fallback) {
      glyph.face = &listing_face;
      glyph.baseline = ascent_;
      const int own = Advance(listing_face, listing, choice.glyph);
      glyph.advance = cells == 1 ? own : static_cast<int>(cells * cell_);
      if (cells == 2) glyph.dx = (target - own) / 2;
      glyph.ink_center = (metrics.ink_left + metrics.ink_right) / 2.0 *
                         listing_face.matrix.xx / listing.units_per_em();
      return glyph;
    }
    const OutlineFont& font = *choice.font;
    const double height_units = font.ascender() + font.descender() > 0
                                    ? font.ascender() + font.descender()
                                    : font.units_per_em();
    // The font's own line height fills the cell's, and the glyph's advance
    // is made its cells' width, so that the PDF's text runs on without a gap
    // (a reader would take one for a space). A glyph far narrower than its
    // cells is only widened by half and centred, rather than distorted.
    const double scale = height() / height_units;  // device units per font unit
    const double natural = metrics.advance * scale;
    double widen = natural > 0 ? target / natural : 1.0;
    if (widen > kMostWidening) widen = kMostWidening;
    const long narrow = std::max(1L, std::lround(widen * 1000));
    const DrawFace& face = FallbackFace(font, scale * font.units_per_em(), narrow);
    const double xscale = face.matrix.xx / font.units_per_em();
    glyph.face = &face;
    glyph.baseline = font.ascender() * scale;
    glyph.advance = cells * cell_;
    glyph.dx = (target - metrics.advance * xscale) / 2;
    glyph.ink_center = (metrics.ink_left + metrics.ink_right) / 2.0 * xscale;
    return glyph;
  }

  std::shared_ptr<ListingFonts> fonts_;
  int em_;
  int ascent_ = 0;
  int descent_ = 0;
  int cell_ = 0;
  std::unique_ptr<DrawFace> listing_[4];
  std::map<std::pair<const OutlineFont*, long>, std::unique_ptr<DrawFace>> fallbacks_;
  Glyph nothing_;
  std::array<std::array<Glyph, kLatin>, 4> latin_{};
  std::array<std::array<bool, kLatin>, 4> latin_known_{};
  std::unordered_map<char32_t, Glyph> glyphs_[4];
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
    if (!fonts_ || fonts_->family_name() != font_name_) {
      try {
        fonts_ = std::make_shared<ListingFonts>(font_name_);
      } catch (const std::runtime_error& e) {
        throw EPrinter(e.what());
      }
    }
    font_ = std::make_shared<Font>(fonts_, em);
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
    width += font.Draw(NextCodePoint(text, i), FontFace::kRegular).advance;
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
  double pen = doc_geometry_.offset_x + x;
  const double top = doc_geometry_.offset_y + y;
  // Where the last character that a mark can join was drawn.
  double base_left = pen;
  double base_width = font.cell();
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = NextCodePoint(text, i);
    const Font::Glyph& glyph = font.Draw(cp, style_.face);
    if (!glyph.face) continue;
    if (runs_.empty() || runs_.back().font != font_ || runs_.back().face != glyph.face ||
        runs_.back().color != style_.color) {
      runs_.push_back(Run{font_, glyph.face, style_.color, glyphs_.size()});
    }
    double gx = pen + glyph.dx;
    if (glyph.joins) {
      // A combining mark sits over the middle of its character's cells.
      gx = base_left + base_width / 2 - glyph.ink_center;
    } else {
      base_left = pen;
      base_width = glyph.advance;
    }
    glyphs_.push_back(cairo_glyph_t{glyph.index, gx, top + glyph.baseline});
    runs_.back().glyph_end = glyphs_.size();
    pen += glyph.advance;
  }
}

void CairoPrinter::DrawCutMark(int x, int y) {
  RequireUsable();
  Font& font = CurrentFont();
  marks_.push_back(Mark{static_cast<double>(doc_geometry_.offset_x + x),
                        static_cast<double>(doc_geometry_.offset_y + y),
                        static_cast<double>(font.cell()),
                        static_cast<double>(font.height())});
}

void CairoPrinter::DrawPage() {
  // The glyphs alone carry the text: cairo maps them back to characters
  // through the font's character map, so the PDF's text can be extracted
  // (a missing-glyph box reads as U+FFFD, a tab's blank as a space).
  std::size_t begin = 0;
  for (const Run& run : runs_) {
    if (run.glyph_end > begin) {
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

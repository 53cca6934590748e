#include "device/pdf_printer.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "fonts/listing_fonts.h"
#include "text/ascii_bytes.h"
#include "text/plain_wide.h"
#include "text/ascii_line.h"
#include "text/utf8.h"

namespace vekpage {

namespace {

constexpr char kDefaultTitle[] = "VekPage";

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// The bytes of the writer go to the destination.
class PdfPrinter::Sink : public PdfSink {
 public:
  explicit Sink(PdfDestination& destination) : destination_(destination) {}
  void Write(const unsigned char* data, std::size_t size) override {
    destination_.Write(data, size);
  }

 private:
  PdfDestination& destination_;
};

PdfPrinter::PdfPrinter(std::unique_ptr<PdfDestination> destination, int jobs)
    : destination_(std::move(destination)),
      sink_(std::make_unique<Sink>(*destination_)),
      writer_(std::make_unique<PdfWriter>(*sink_,
                                          jobs > 0 ? jobs : PdfWriter::DefaultJobs())) {}

PdfPrinter::~PdfPrinter() {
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

const PaperLayout& PdfPrinter::Layout() {
  if (!layout_) layout_ = std::make_unique<PaperLayout>(destination_->Layout());
  return *layout_;
}

int PdfPrinter::Dpi() { return Layout().dpi; }

PdfPrinter::Geometry PdfPrinter::PageGeometry() {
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

CellFont& PdfPrinter::CurrentFont() {
  // Asked for every text drawn: the font made last, while nothing it was
  // made of has changed.
  if (font_ && font_size_ == font_points_ && layout_ && layout_->dpi == font_dpi_ &&
      font_name_ == font_face_name_) {
    return *font_;
  }
  const int em = Round(font_size_ * Dpi() / 72.0);
  font_points_ = font_size_;
  font_dpi_ = Dpi();
  if (!font_ || font_->em() != em || font_name_ != font_face_name_) {
    if (!fonts_ || fonts_->family_name() != font_name_) {
      try {
        fonts_ = std::make_shared<ListingFonts>(font_name_);
      } catch (const std::runtime_error& e) {
        throw EPrinter(e.what());
      }
      writer_fonts_.clear();
    }
    // The faces of the font going are not those of the new one, wherever
    // it is made.
    ascii_faces_.clear();
    for (auto& blocks : plain_glyphs_) blocks.clear();
    plain_looks_.clear();
    line_faces_.fill(kUnknownFace);
    font_ = std::make_unique<CellFont>(fonts_, em);
    font_face_name_ = font_name_;
  }
  return *font_;
}

int PdfPrinter::WriterFont(const OutlineFont& font) {
  auto it = writer_fonts_.find(&font);
  if (it != writer_fonts_.end()) return it->second;
  int number = 0;
  try {
    number = writer_->AddFont(font.file(), font.index());
  } catch (const PdfError&) {
    throw EPrinter("Cannot load the font: " + font.file());
  }
  writer_fonts_.emplace(&font, number);
  return number;
}

int PdfPrinter::WriterAsciiFace(const CellFont::AsciiFace& face) {
  for (const auto& [known, number] : ascii_faces_) {
    if (known == &face) return number;
  }
  std::array<std::uint16_t, 128> glyphs{};
  std::array<double, 128> dx{};
  std::array<double, 128> advance{};
  for (unsigned c = 0x20; c < 0x7F; ++c) {
    glyphs[c] = static_cast<std::uint16_t>(face.cells[c].glyph);
    dx[c] = face.cells[c].dx;
    advance[c] = face.cells[c].advance;
  }
  const int number = writer_->AddAsciiFace(WriterFont(*face.font), face.y_scale,
                                           face.x_scale / face.y_scale, glyphs.data(),
                                           dx.data(), advance.data());
  ascii_faces_.emplace_back(&face, number);
  return number;
}

void PdfPrinter::SetOrientation(Orientation orientation) {
  if (printing_) throw EPrinter(kPrintingInProgress);
  Layout();  // the setting belongs to a printer: there must be one
  orientation_ = orientation;
}

int PdfPrinter::TextHeight(std::string_view /*text*/) { return CurrentFont().height(); }

int PdfPrinter::TextWidth(std::string_view text) { return CurrentFont().TextWidth(text); }

int PdfPrinter::PageWidth() { return PageGeometry().page_width; }

int PdfPrinter::PageHeight() { return PageGeometry().page_height; }

DevicePoint PdfPrinter::PhysicalPageSize() {
  const Geometry g = PageGeometry();
  return {g.physical_width, g.physical_height};
}

DevicePoint PdfPrinter::PrintingOffset() {
  const Geometry g = PageGeometry();
  return {g.offset_x, g.offset_y};
}

void PdfPrinter::SetSides(Sides sides) {
  if (printing_) throw EPrinter(kPrintingInProgress);
  sides_ = sides;
}

void PdfPrinter::BeginDoc() {
  if (printing_) throw EPrinter(kPrintingInProgress);
  doc_geometry_ = PageGeometry();
  CurrentFont();
  std::string title = CutDocumentTitle(title_);
  if (title.empty()) title = kDefaultTitle;
  destination_->Open(title, description_name_, sides_);
  printing_ = true;
  failure_.clear();
  marks_.clear();
  doc_title_ = title;
  page_ = 1;
  pdf_first_page_ = 1;
  last_label_.clear();
  labelled_ = false;
  StartPdf();
}

void PdfPrinter::StartPdf() {
  PdfPageSetup setup;
  setup.width_pt = doc_geometry_.width_pt;
  setup.height_pt = doc_geometry_.height_pt;
  setup.dpi = Dpi();
  PdfInfo info;
  // The name stays whole here: only the print queue's document name is cut.
  info.title = description_name_.empty() ? doc_title_ : description_name_;
  info.subject = description_subject_;
  writer_->Begin(setup, info);
}

void PdfPrinter::RequireUsable() const {
  if (!printing_) throw EPrinter(kNotPrinting);
  if (!failure_.empty()) throw EPrinter(failure_);
}

void PdfPrinter::FileStarts(const std::string& path, const std::string& folder) {
  RequireUsable();
  // Folders end in a slash, so that an outline tells them from files.
  // A folder by its own name, as a file is: "/home/me/src" is "src/".
  std::vector<std::string> titles;
  if (!folder.empty()) {
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const std::size_t last = name.rfind('/');
    if (last != std::string::npos && last + 1 < name.size()) name.erase(0, last + 1);
    titles.push_back(name.back() == '/' ? name : name + '/');
  }
  std::size_t begin = 0;
  for (std::size_t slash = 0; (slash = path.find('/', begin)) != std::string::npos;
       begin = slash + 1) {
    if (slash > begin) titles.push_back(path.substr(begin, slash + 1 - begin));
  }
  titles.push_back(path.substr(begin));
  writer_->Bookmark(titles);
}

void PdfPrinter::LinkToPage(int x, int y, int width, int height, int page) {
  RequireUsable();
  // Pages of a part already sent are out of this PDF's reach.
  if (page < pdf_first_page_) return;
  const double left = doc_geometry_.offset_x + x;
  const double top = doc_geometry_.offset_y + y;
  writer_->Link(left, top, left + width, top + height, page - pdf_first_page_);
}

void PdfPrinter::LabelPage(const std::string& name, int number) {
  RequireUsable();
  writer_->LabelPage(number > 0 ? name + ' ' : name, number);
  last_label_ = name;
  labelled_ = true;
}

void PdfPrinter::TextOut(int x, int y, std::string_view text) {
  RequireUsable();
  CellFont& font = CurrentFont();
  const double left = doc_geometry_.offset_x + x;
  const double top = doc_geometry_.offset_y + y;
  if (TextOutAscii(font, left, top, text)) return;
  if (TextOutPlain(font, left, top, text)) return;
  placed_.clear();
  font.Place(text, static_cast<int>(style_.face), left, top, placed_);
  if (placed_.empty()) return;
  writer_->SetFill(style_.color);
  // A box for a character no font has still reads as that character, and a
  // mark over a letter as part of it.
  const bool lost =
      !reading_as_ && std::any_of(placed_.begin(), placed_.end(),
                                  [](const PlacedGlyph& g) { return g.lost || g.over; });
  if (lost) WriteReadAs(text);
  // Consecutive glyphs mostly share a font, a scale and a baseline: they go
  // to the writer as one run.
  for (std::size_t begin = 0; begin < placed_.size();) {
    const PlacedGlyph& first = placed_[begin];
    run_.clear();
    std::size_t end = begin;
    for (; end < placed_.size(); ++end) {
      const PlacedGlyph& g = placed_[end];
      if (g.font != first.font || g.x_scale != first.x_scale ||
          g.y_scale != first.y_scale || g.y != first.y) {
        break;
      }
      run_.push_back(PdfGlyph{static_cast<std::uint16_t>(g.glyph), g.x});
    }
    writer_->SetFont(WriterFont(*first.font), first.y_scale,
                     first.x_scale / first.y_scale);
    writer_->Text(first.y, run_.data(), run_.size());
    begin = end;
  }
  if (lost) writer_->EndReadAs();
}

int PdfPrinter::LineStyle(const TextStyle& style, CellFont& font, double top) {
  for (std::size_t i = 0; i < line_style_of_.size(); ++i) {
    if (line_style_of_[i] == style) return static_cast<int>(i);
  }
  const auto face_index = static_cast<std::size_t>(style.face);
  if (face_index >= line_faces_.size()) return -1;
  if (line_faces_[face_index] == kUnknownFace) {
    const CellFont::AsciiFace* face = font.Ascii(static_cast<int>(style.face));
    line_faces_[face_index] = face == nullptr ? -1 : WriterAsciiFace(*face);
    if (face != nullptr) line_baselines_[face_index] = face->baseline;
  }
  if (line_faces_[face_index] < 0) return -1;
  line_style_of_.push_back(style);
  line_styles_.push_back(
      AsciiLineStyle{static_cast<std::uint32_t>(line_faces_[face_index]), style.color,
                     top + line_baselines_[face_index]});
  return static_cast<int>(line_styles_.size() - 1);
}

bool PdfPrinter::TextLine(int x, int y, int cell_width, std::string_view line,
                          int max_cells, int tab_size, std::span<const StyledSpan> spans,
                          const TextStyle& base, bool& cut) {
  RequireUsable();
  // Anything else (other characters, text that reads otherwise) is drawn
  // run by run, where fonts are looked up: only here.
  constexpr std::size_t kLongestLine = 0x7FFFFFFF;
  if (reading_as_ || line.size() > kLongestLine || !IsPrintableAsciiOrTab(line))
    return false;
  CellFont& font = CurrentFont();
  const double top = doc_geometry_.offset_y + y;
  line_style_of_.clear();
  line_styles_.clear();
  line_spans_.clear();
  if (LineStyle(base, font, top) < 0) return false;
  for (const StyledSpan& span : spans) {
    const int style = LineStyle(span.style, font, top);
    if (style < 0) return false;
    if (span.begin >= line.size() || span.end <= span.begin) continue;
    line_spans_.push_back(
        AsciiLineSpan{static_cast<std::uint32_t>(span.begin),
                      static_cast<std::uint32_t>(std::min(span.end, line.size())),
                      static_cast<std::uint32_t>(style)});
  }
  // The cut and the last run's style are known here; the glyphs come when
  // the page is built.
  struct LastRun {
    const TextStyle* style = nullptr;
    void Run(std::int32_t /*cell*/, const TextStyle& run_style) { style = &run_style; }
    void Bytes(std::string_view /*text*/) {}
    void Spaces(std::size_t /*count*/) {}
  } last;
  const AsciiLineFit fit = LayOutAsciiLine(line, max_cells, tab_size, spans, base, last);
  style_ = *last.style;
  cut = fit.cut;
  if (fit.cells > 0) {
    writer_->TextAsciiLine(doc_geometry_.offset_x + x, cell_width, line, max_cells,
                           tab_size, line_styles_.data(), line_styles_.size(),
                           line_spans_.data(), line_spans_.size());
  }
  return true;
}

void PdfPrinter::WriteReadAs(std::string_view text) {
  read_as_.clear();
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = DecodeUtf8At(text, pos);
    read_as_.push_back(c.length == 0 ? kReplacementCharacter : c.code);
    pos += c.length == 0 ? 1 : c.length;
  }
  writer_->ReadAs(read_as_.data(), read_as_.size());
}

void PdfPrinter::BeginReadAs(std::string_view text) {
  RequireUsable();
  WriteReadAs(text);
  reading_as_ = true;
}

void PdfPrinter::EndReadAs() {
  RequireUsable();
  if (reading_as_) writer_->EndReadAs();
  reading_as_ = false;
}

// Most lines of a listing are plain ASCII in one face: their glyphs go to the
// writer as one run, straight from the face's table, as Place would give them.
bool PdfPrinter::TextOutAscii(CellFont& font, double left, double top,
                              std::string_view text) {
  if (text.empty()) return false;
  const CellFont::AsciiFace* face = font.Ascii(static_cast<int>(style_.face));
  if (face == nullptr) return false;
  if (!IsPrintableAscii(text)) return false;
  writer_->SetFill(style_.color);
  // Where the writer takes the face's bytes as their codes, they go to it
  // as they are.
  const int ascii = WriterAsciiFace(*face);
  if (ascii >= 0) {
    writer_->TextAscii(ascii, left, top + face->baseline, text);
    return true;
  }
  run_.resize(text.size());
  double pen = left;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const CellFont::AsciiCell& cell = face->cells[static_cast<unsigned char>(text[i])];
    run_[i] = PdfGlyph{static_cast<std::uint16_t>(cell.glyph), pen + cell.dx};
    pen += cell.advance;
  }
  writer_->SetFont(WriterFont(*face->font), face->y_scale, face->x_scale / face->y_scale);
  writer_->Text(top + face->baseline, run_.data(), run_.size());
  return true;
}

// A line with CJK in it is mostly ASCII and wide characters that stand
// alone: each glyph comes from a table of the characters drawn so far, as
// Place would give it, and each stretch of one look goes to the writer as
// one run, as TextOut would cut what Place gives.
bool PdfPrinter::TextOutPlain(CellFont& font, double left, double top,
                              std::string_view text) {
  if (!MayBePlainText(text)) return false;
  const int style = static_cast<int>(style_.face) & 3;
  run_.clear();
  plain_runs_.clear();
  std::uint8_t last = kUnknown;  // the look of the run under way
  double pen = left;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = Utf8CharAt(text, pos);
    if (c.length == 0) return false;
    pos += c.length;
    const PlainGlyph& glyph = PlainGlyphOf(font, style, c.code);
    if (glyph.look == kNotPlain) return false;
    if (glyph.look == kDrawsNothing) continue;
    if (c.code == ' ' && last != kUnknown && last != glyph.look && pos < text.size()) {
      // A space between two characters of one fallback font stays in that
      // font's run, drawn as its own space (blank, read as a space) in the
      // listing's cell: the glyph after it is moved to its place within
      // the run instead of a change of font and back.
      const Utf8Char next = Utf8CharAt(text, pos);
      const unsigned space = plain_looks_[last - kFirstLook].space;
      if (next.length > 1 && space != 0 &&
          PlainGlyphOf(font, style, next.code).look == last) {
        run_.push_back(PdfGlyph{static_cast<std::uint16_t>(space), pen});
        pen += glyph.advance;
        continue;
      }
    }
    if (glyph.look != last) {
      plain_runs_.push_back(PlainRun{run_.size(), glyph.look});
      last = glyph.look;
    }
    run_.push_back(PdfGlyph{glyph.glyph, pen + glyph.dx});
    pen += glyph.advance;
  }
  if (run_.empty()) return true;
  writer_->SetFill(style_.color);
  for (std::size_t r = 0; r < plain_runs_.size(); ++r) {
    const PlainLook& look = plain_looks_[plain_runs_[r].look - kFirstLook];
    const std::size_t begin = plain_runs_[r].begin;
    const std::size_t end =
        r + 1 < plain_runs_.size() ? plain_runs_[r + 1].begin : run_.size();
    writer_->SetFont(look.writer_font, look.glyph->y_scale,
                     look.glyph->x_scale / look.glyph->y_scale);
    writer_->Text(top + look.glyph->baseline, run_.data() + begin, end - begin);
  }
  return true;
}

const PdfPrinter::PlainGlyph& PdfPrinter::PlainGlyphOf(CellFont& font, int style,
                                                       char32_t code) {
  auto& blocks = plain_glyphs_[static_cast<std::size_t>(style)];
  const std::size_t number = code >> 8;
  if (number >= blocks.size()) blocks.resize(number + 1);
  if (!blocks[number]) blocks[number] = std::make_unique<PlainBlock>();
  PlainGlyph& entry = (*blocks[number])[code & 0xFF];
  if (entry.look != kUnknown) return entry;
  entry.look = kNotPlain;
  const bool plain = code < 0x80 ? code >= 0x20 && code < 0x7F : IsPlainWide(code);
  if (!plain) return entry;
  const CellFont::Glyph& glyph = font.GlyphOf(code, style);
  if (!glyph.font) {
    entry.look = kDrawsNothing;
    return entry;
  }
  // A box reads as the character it stands for: the general way.
  if (glyph.lost) return entry;
  std::size_t look = 0;
  for (; look < plain_looks_.size(); ++look) {
    const CellFont::Glyph& known = *plain_looks_[look].glyph;
    if (known.font == glyph.font && known.x_scale == glyph.x_scale &&
        known.y_scale == glyph.y_scale && known.baseline == glyph.baseline)
      break;
  }
  if (look == plain_looks_.size()) {
    // Looks are few (a face and a fallback or two per style); one beyond
    // what a byte numbers goes the general way.
    if (look + kFirstLook > 0xFF) return entry;
    plain_looks_.push_back(
        PlainLook{&glyph, WriterFont(*glyph.font), glyph.font->GlyphIndex(' ')});
  }
  entry.dx = glyph.dx;
  entry.advance = glyph.advance;
  entry.glyph = static_cast<std::uint16_t>(glyph.index);
  entry.look = static_cast<std::uint8_t>(look + kFirstLook);
  return entry;
}

void PdfPrinter::DrawCutMark(int x, int y) {
  RequireUsable();
  CellFont& font = CurrentFont();
  marks_.push_back(Mark{doc_geometry_.offset_x + x, doc_geometry_.offset_y + y,
                        font.cell(), font.height(), false, 0, false});
}

void PdfPrinter::DrawChangeBar(int x, int y) {
  RequireUsable();
  CellFont& font = CurrentFont();
  marks_.push_back(Mark{doc_geometry_.offset_x + x, doc_geometry_.offset_y + y,
                        font.cell(), font.height(), true, style_.color, false});
}

void PdfPrinter::DrawChangeWedge(int x, int y) {
  RequireUsable();
  CellFont& font = CurrentFont();
  marks_.push_back(Mark{doc_geometry_.offset_x + x, doc_geometry_.offset_y + y,
                        font.cell(), font.height(), true, style_.color, true});
}

void PdfPrinter::EndPage() {
  // A small triangle pointing right, in the middle of its cell: it says that
  // the line goes on without looking like a character of it.
  for (const Mark& mark : marks_) {
    writer_->SetFill(mark.bar ? mark.color : 0x000000);
    if (mark.bar && mark.wedge) {
      // Short of the half cell, so that its tip stays clear of the text; a
      // third of a line high, pointing at the boundary between the lines, so
      // that it reads as "here lines went".
      const double w = mark.width * 0.4;
      const double h = mark.height / 3.0;
      const double left = mark.x;
      const double mid = mark.y;
      const double points[] = {left,     mid - h / 2,
                               left + w, mid,
                               left,     mid + h / 2};
      writer_->FillPolygon(points, 3);
      continue;
    }
    if (mark.bar) {
      // A sixth of a cell wide, the line's full height, so that the bars of
      // neighbouring lines join into one.
      const double w = mark.width / 6.0;
      const double left = mark.x + (mark.width / 2.0 - w) / 2;
      const double points[] = {left,     static_cast<double>(mark.y),
                               left + w, static_cast<double>(mark.y),
                               left + w, static_cast<double>(mark.y + mark.height),
                               left,     static_cast<double>(mark.y + mark.height)};
      writer_->FillPolygon(points, 4);
      continue;
    }
    const double w = mark.width * 0.6;
    const double h = mark.height * 0.5;
    const double left = mark.x + (mark.width - w) / 2;
    const double top = mark.y + (mark.height - h) / 2;
    const double points[] = {left, top, left + w, top + h / 2, left, top + h};
    writer_->FillPolygon(points, 3);
  }
  marks_.clear();
  // A blank page (the back of a file's last sheet) goes by its file's name.
  if (!labelled_ && !last_label_.empty()) writer_->LabelPage(last_label_, 0);
  labelled_ = false;
  ++page_;
  try {
    writer_->EndPage();
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void PdfPrinter::Fail(const std::string& message) {
  failure_ = message;
  throw EPrinter(message);
}

void PdfPrinter::FinishPdf(bool last) {
  const int pages = writer_->PagesInPdf();
  try {
    writer_->Finish();
    destination_->Send(pages, last);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void PdfPrinter::ClosePdf() noexcept {
  writer_->Abandon();
  marks_.clear();
}

void PdfPrinter::NewPage() {
  RequireUsable();
  EndPage();
}

void PdfPrinter::FlushPages() {
  RequireUsable();
  if (writer_->PagesInPdf() == 0 || !destination_->SendsOnFlush()) return;
  // The open page is not ended: what it holds so far moves to the next PDF.
  FinishPdf(false);
  StartPdf();
  pdf_first_page_ = page_;
}

void PdfPrinter::EndDoc() {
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

void PdfPrinter::Abort() {
  if (!printing_) throw EPrinter(kNotPrinting);
  ClosePdf();
  destination_->Discard();
  printing_ = false;
  failure_.clear();
}

}  // namespace vekpage

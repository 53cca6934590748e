#ifndef VEKPAGE_DEVICE_PDF_PRINTER_H_
#define VEKPAGE_DEVICE_PDF_PRINTER_H_

// The renderer behind every real printer: pages go straight into PDF through
// our own writer (pdf/), and a PdfDestination decides where the PDF goes (a
// file, standard output, a print queue). Internal to device/; callers use
// printers.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "device/pdf_destination.h"
#include "device/printer_device.h"
#include "fonts/cell_font.h"
#include "pdf/page_ops.h"
#include "pdf/pdf_writer.h"

namespace vekpage {

// A printer writing the PDF of `destination` with PdfWriter, its pages built
// on `jobs` threads (0: one per core).
//
// Text: UTF-8, placed in the cells of the listing font by CellFont (every
// face of the family, wide characters in two cells, combining marks, other
// scripts from fallback fonts), drawn in the face and colour of the text
// style. The PDF's text layer reads every glyph as the first character that
// its font's character map gives it (a tab's blank as a space, a
// missing-glyph box as U+FFFD). A font name that fontconfig cannot match at
// all raises EPrinter("Cannot load the font: NAME") from the first
// measurement.
//
// A failure while writing leaves the document open but broken: every later
// TextOut, DrawCutMark, DrawChangeBar, NewPage and FlushPages raises the same error, EndDoc
// raises it and closes the document, Abort closes it quietly.
class PdfPrinter : public PrinterDevice {
 public:
  explicit PdfPrinter(std::unique_ptr<PdfDestination> destination, int jobs = 0);
  ~PdfPrinter() override;
  PdfPrinter(const PdfPrinter&) = delete;
  PdfPrinter& operator=(const PdfPrinter&) = delete;

  void SetOrientation(Orientation orientation) override;
  Orientation GetOrientation() const override { return orientation_; }
  void SetFontSize(int points) override { font_size_ = points; }
  void SetFontName(const std::string& name) override { font_name_ = name; }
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
  void SetDescription(const std::string& name, const std::string& subject) override {
    description_name_ = name;
    description_subject_ = subject;
  }
  void SetSides(Sides sides) override;
  Sides GetSides() const override { return sides_; }
  bool Printing() const override { return printing_; }
  void BeginDoc() override;
  void SetTextStyle(const TextStyle& style) override { style_ = style; }
  TextStyle GetTextStyle() const override { return style_; }
  void TextOut(int x, int y, std::string_view text) override;
  // Takes the lines of printable ASCII and tabs whose styles' faces draw
  // ASCII as their bytes (CellFont::Ascii, PdfWriter::AddAsciiFace): they
  // are laid out when their page is built, on the page's worker.
  bool TextLine(int x, int y, int cell_width, std::string_view line, int max_cells,
                int tab_size, std::span<const StyledSpan> spans, const TextStyle& base,
                bool& cut) override;
  void BeginReadAs(std::string_view text) override;
  void EndReadAs() override;
  void FileStarts(const std::string& path, const std::string& folder) override;
  void LinkToPage(int x, int y, int width, int height, int page) override;
  void LabelPage(const std::string& name, int number) override;
  void DrawCutMark(int x, int y) override;
  void DrawChangeBar(int x, int y) override;
  void DrawChangeWedge(int x, int y) override;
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
  class Sink;
  struct Mark {
    int x, y, width, height;
    bool bar;                // a change bar, else a cut mark
    std::uint32_t color;     // of a bar
    bool wedge;              // with bar: the wedge of a deletion
  };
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
  CellFont& CurrentFont();
  // The writer's number of `font`.
  int WriterFont(const OutlineFont& font);
  // The writer's number of the ASCII face `face` of the current font (-1:
  // its glyphs go one by one).
  int WriterAsciiFace(const CellFont::AsciiFace& face);
  // The number of `style` among line_styles_, added when new; -1 when its
  // face draws no ASCII as its bytes.
  int LineStyle(const TextStyle& style, CellFont& font, double top);
  // Draws `text` when it is printable ASCII of one face; false: nothing drawn.
  bool TextOutAscii(CellFont& font, double left, double top, std::string_view text);
  // Draws `text` when it is of IsPlainText and every character of it has
  // a glyph; false: nothing drawn.
  bool TextOutPlain(CellFont& font, double left, double top, std::string_view text);
  // How TextOutPlain draws character `code` of style `style` of `font`.
  struct PlainGlyph;
  const PlainGlyph& PlainGlyphOf(CellFont& font, int style, char32_t code);
  // Marks the text that follows as reading as `text` (UTF-8).
  void WriteReadAs(std::string_view text);
  void StartPdf();
  void EndPage();
  void FinishPdf(bool last);
  void ClosePdf() noexcept;
  [[noreturn]] void Fail(const std::string& message);
  void RequireUsable() const;

  std::unique_ptr<PdfDestination> destination_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<PdfWriter> writer_;
  std::unique_ptr<PaperLayout> layout_;
  std::shared_ptr<ListingFonts> fonts_;  // of font_name_
  std::unique_ptr<CellFont> font_;       // made for font_face_name_
  std::string font_face_name_;
  int font_points_ = 0;  // the size and resolution font_ was last checked for
  int font_dpi_ = 0;
  std::unordered_map<const OutlineFont*, int> writer_fonts_;
  // The writer's numbers of the current font's ASCII faces.
  std::vector<std::pair<const CellFont::AsciiFace*, int>> ascii_faces_;
  Orientation orientation_ = Orientation::kPortrait;
  int font_size_ = 10;
  std::string font_name_ = "Courier New";
  std::string title_;
  std::string doc_title_;
  std::string description_name_;
  std::string description_subject_;
  TextStyle style_;
  Sides sides_ = Sides::kOneSided;

  bool printing_ = false;
  std::string failure_;  // non-empty: the document is broken
  Geometry doc_geometry_{};
  std::vector<Mark> marks_;  // the open page's cut marks
  int page_ = 0;             // the open page in the document, 1 the first
  int pdf_first_page_ = 0;   // the first page of the PDF under way
  std::string last_label_;   // the name of the last page labelled
  bool labelled_ = false;    // the open page has a label
  std::vector<PlacedGlyph> placed_;
  // The writer's numbers of the ASCII faces of the current font, by face
  // (-1: none, kUnknownFace: not yet asked).
  static constexpr int kUnknownFace = -2;
  std::array<int, 4> line_faces_{kUnknownFace, kUnknownFace, kUnknownFace, kUnknownFace};
  std::array<double, 4> line_baselines_{};  // of the faces known
  std::vector<TextStyle> line_style_of_;    // scratch of TextLine
  std::vector<AsciiLineStyle> line_styles_;
  std::vector<AsciiLineSpan> line_spans_;
  std::vector<PdfGlyph> run_;
  // What TextOutPlain knows of each character of each style, made as the
  // character is first drawn: the font, scale and baseline that its glyph
  // shares with others (a look, so that a run is glyphs of one look), the
  // glyph and its place in its cells. For the current font_ only.
  struct PlainLook {
    const CellFont::Glyph* glyph;  // one of the look's glyphs
    int writer_font;
    unsigned space;  // the font's glyph of U+0020 (0: none)
  };
  static constexpr std::uint8_t kUnknown = 0, kNotPlain = 1, kDrawsNothing = 2,
                                kFirstLook = 3;
  struct PlainGlyph {
    double dx = 0;
    std::int32_t advance = 0;
    std::uint16_t glyph = 0;
    std::uint8_t look = kUnknown;  // from kFirstLook: plain_looks_[look - kFirstLook]
  };
  using PlainBlock = std::array<PlainGlyph, 256>;
  std::array<std::vector<std::unique_ptr<PlainBlock>>, 4> plain_glyphs_;
  std::vector<PlainLook> plain_looks_;
  // The runs of TextOutPlain: where each starts in run_, and its look.
  struct PlainRun {
    std::size_t begin;
    std::uint8_t look;
  };
  std::vector<PlainRun> plain_runs_;
  std::u32string read_as_;  // the characters of a text that reads otherwise
  bool reading_as_ = false;  // between BeginReadAs and EndReadAs
};

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_PDF_PRINTER_H_

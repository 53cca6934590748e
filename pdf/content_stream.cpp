#include "pdf/content_stream.h"

#include "pdf/embedded_font.h"
#include "pdf/pdf_syntax.h"

namespace vekpage {

namespace {

void AppendColor(std::string& out, std::uint32_t rgb) {
  const unsigned r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  if (r == g && g == b) {
    AppendReal(out, r / 255.0);
    out += " g\n";
    return;
  }
  AppendReal(out, r / 255.0);
  out += ' ';
  AppendReal(out, g / 255.0);
  out += ' ';
  AppendReal(out, b / 255.0);
  out += " rg\n";
}

// The operators of a page's text and shapes, with the text state they
// depend on: a text object is open from the first run to the next shape.
class ContentBuilder {
 public:
  explicit ContentBuilder(std::string& out) : out_(out) {}

  void Fill(const PageOp& op) { AppendColor(out_, op.rgb); }

  void Font(const PageOp& op) {
    font_ = op.font;
    size_ = op.size;
    scale_ = op.width_scale;
    font_pending_ = true;
  }

  void Text(const PageOp& op) {
    if (!in_text_) {
      out_ += "BT\n";
      in_text_ = true;
      have_line_ = false;
    }
    if (font_pending_) {
      out_ += "/F";
      AppendInt(out_, font_);
      out_ += ' ';
      AppendReal(out_, size_, 4);
      out_ += " Tf\n";
      if (scale_ != shown_scale_) {
        AppendReal(out_, scale_ * 100, 6);
        out_ += " Tz\n";
        shown_scale_ = scale_;
      }
      font_pending_ = false;
    }
    // The glyphs are drawn upright in the flipped page: text space has
    // y upwards, so a move down the page is a negative Td.
    if (!have_line_) {
      out_ += "1 0 0 -1 ";
      AppendReal(out_, op.x);
      out_ += ' ';
      AppendReal(out_, op.y);
      out_ += " Tm\n";
      have_line_ = true;
    } else {
      AppendReal(out_, op.x - lx_);
      out_ += ' ';
      AppendReal(out_, ly_ - op.y);
      out_ += " Td\n";
    }
    lx_ = op.x;
    ly_ = op.y;
    RunGlyphReader glyphs(op);
    RunGlyph glyph;
    if (!op.AnyMoved()) {
      out_ += '<';
      while (glyphs.Next(glyph)) AppendGlyphCode(out_, glyph.id);
      out_ += ">Tj\n";
      return;
    }
    out_ += "[<";
    while (glyphs.Next(glyph)) {
      AppendGlyphCode(out_, glyph.id);
      if (glyph.moved) {
        out_ += '>';
        AppendReal(out_, glyph.move / 100.0, 2);
        out_ += '<';
      }
    }
    out_ += ">]TJ\n";
  }

  // Marked content with the text that the glyphs up to its end read as,
  // within the text object so that the two nest.
  void ReadAs(const PageOp& op) {
    EndReadAs();
    if (!in_text_) {
      out_ += "BT\n";
      in_text_ = true;
      have_line_ = false;
    }
    out_ += "/Span<</ActualText<FEFF";
    for (std::uint32_t i = 0; i < op.count; ++i)
      AppendUtf16Hex(out_, static_cast<char32_t>(op.words[i]));
    out_ += ">>>BDC\n";
    in_read_as_ = true;
  }

  void EndReadAs() {
    if (!in_read_as_) return;
    out_ += "EMC\n";
    in_read_as_ = false;
  }

  void Polygon(const PageOp& op) {
    // A font set before this shape is still in force after it.
    EndText();
    for (std::uint32_t i = 0; i < op.count; ++i) {
      AppendReal(out_, op.PointX(i), 2);
      out_ += ' ';
      AppendReal(out_, op.PointY(i), 2);
      out_ += i == 0 ? " m\n" : " l\n";
    }
    out_ += "h f\n";
  }

  void EndText() {
    EndReadAs();
    if (!in_text_) return;
    out_ += "ET\n";
    in_text_ = false;
  }

 private:
  std::string& out_;
  bool in_text_ = false;
  bool in_read_as_ = false;
  bool font_pending_ = false;
  std::uint32_t font_ = 0;
  double size_ = 0, scale_ = 1, shown_scale_ = 1;
  double lx_ = 0, ly_ = 0;  // where the last run started
  bool have_line_ = false;
};

}  // namespace

void BuildContentStream(const PageOps& ops, double height_pt, int dpi, std::string& out) {
  out.clear();
  out.reserve(ops.words().size() * 3 + 256);
  // Device units, y downwards, from the page's top-left corner.
  const double s = 72.0 / dpi;
  out += "q ";
  AppendReal(out, s, 6);
  out += " 0 0 ";
  AppendReal(out, -s, 6);
  out += " 0 ";
  AppendReal(out, height_pt, 4);
  out += " cm\n";
  ContentBuilder builder(out);
  PageOpReader reader(ops.words());
  PageOp op;
  while (reader.Next(op)) {
    switch (op.kind) {
      case PageOpKind::kFill:
        builder.Fill(op);
        break;
      case PageOpKind::kFont:
        builder.Font(op);
        break;
      case PageOpKind::kText:
        builder.Text(op);
        break;
      case PageOpKind::kPolygon:
        builder.Polygon(op);
        break;
      case PageOpKind::kReadAs:
        builder.ReadAs(op);
        break;
      case PageOpKind::kEndReadAs:
        builder.EndReadAs();
        break;
    }
  }
  builder.EndText();
  out += "Q\n";
}

}  // namespace vekpage

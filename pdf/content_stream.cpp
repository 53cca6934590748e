#include "pdf/content_stream.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "pdf/embedded_font.h"
#include "pdf/pdf_syntax.h"
#include "text/ascii_bytes.h"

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

// A printable byte in a literal string.
char* PutEscaped(char* p, char c) {
  if (c == '(' || c == ')' || c == '\\') *p++ = '\\';
  *p++ = c;
  return p;
}

// The operators of a page's text and shapes, with the text state they
// depend on: a text object is open from the first run to the next shape.
class ContentBuilder {
 public:
  ContentBuilder(std::string& out, const GlyphCodeTables& codes)
      : out_(out), codes_(codes) {}

  void Fill(const PageOp& op) { AppendColor(out_, op.rgb); }

  void Font(const PageOp& op) {
    font_ = op.font;
    size_ = op.size;
    scale_ = op.width_scale;
    font_pending_ = true;
  }

  // The text state of a run starting at op.x, op.y: a text object, the
  // font in force, the line's place.
  void StartRun(const PageOp& op) {
    if (!in_text_) {
      out_ += "BT\n";
      in_text_ = true;
      have_line_ = false;
    }
    if (font_pending_) {
      ShowFontObject(false);
      if (scale_ != shown_scale_) {
        out_ += Formatted(kScale, 0, scale_);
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
    } else if (const double tx = op.x - lx_, ty = ly_ - op.y;
               tx == td_x_ && ty == td_y_) {
      // Most of a listing's lines are a line below the one before: the
      // same move, written as it was.
      out_ += td_;
    } else {
      td_.clear();
      AppendReal(td_, tx);
      td_ += ' ';
      AppendReal(td_, ty);
      td_ += " Td\n";
      td_x_ = tx;
      td_y_ = ty;
      out_ += td_;
    }
    lx_ = op.x;
    ly_ = op.y;
  }

  void Text(const PageOp& op) {
    StartRun(op);
    // Every glyph of a page has its code before the page is built; one
    // without would be the font's missing glyph.
    const std::uint16_t* codes = font_ < codes_.size() ? codes_[font_] : nullptr;
    RunGlyphReader glyphs(op);
    RunGlyph glyph;
    if (RunGlyphReader first(op);
        first.Next(glyph) && Overflow(codes, glyph.id) != in_overflow_)
      ShowFontObject(!in_overflow_);
    // One string (Tj) or, with moves, one array of strings and moves (TJ),
    // unless the run must change font objects. The codes go to a scratch
    // buffer first and into the content a string at a time.
    const bool moved = op.AnyMoved();
    const char* const open = moved ? "[(" : "(";
    const char* const close = moved ? ")]TJ\n" : ")Tj\n";
    const std::size_t room = kMostGlyphCodeBytes * op.count;
    if (scratch_.size() < room) scratch_.resize(room);
    char* const start = scratch_.data();
    char* p = start;
    out_ += open;
    while (glyphs.Next(glyph)) {
      const std::uint16_t code = Code(codes, glyph.id);
      const bool overflow = code >= kGlyphCodes;
      if (overflow != in_overflow_) {
        out_.append(start, p);
        p = start;
        out_ += close;
        ShowFontObject(overflow);
        out_ += open;
      }
      p = overflow ? PutGlyphNumber(p, glyph.id) : PutGlyphCode(p, code);
      if (glyph.moved) {
        out_.append(start, p);
        p = start;
        out_ += ')';
        AppendReal(out_, glyph.move / 100.0, 2);
        out_ += '(';
      }
    }
    out_.append(start, p);
    out_ += close;
  }

  // A run whose bytes are its codes, all of the font's own object: one
  // string, as Text writes it.
  void Ascii(const PageOp& op) {
    StartRun(op);
    if (in_overflow_) ShowFontObject(false);
    const std::string_view bytes = op.Bytes();
    const std::size_t at = out_.size();
    out_.resize(at + 2 * bytes.size() + 5);
    char* p = out_.data() + at;
    *p++ = '(';
    // Eight bytes a step where none of them needs a backslash.
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (!ascii_bytes::AnyIs(word, '(') && !ascii_bytes::AnyIs(word, ')') &&
          !ascii_bytes::AnyIs(word, '\\')) {
        std::memcpy(p, &word, 8);
        p += 8;
        continue;
      }
      for (std::size_t k = i; k < i + 8; ++k) p = PutEscaped(p, bytes[k]);
    }
    for (; i < bytes.size(); ++i) p = PutEscaped(p, bytes[i]);
    std::memcpy(p, ")Tj\n", 4);
    out_.resize(static_cast<std::size_t>(p + 4 - out_.data()));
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

  // The code number of `glyph` by `codes`, the font's (null: none known).
  static std::uint16_t Code(const std::uint16_t* codes, std::uint16_t glyph) {
    const std::uint16_t code = codes != nullptr ? codes[glyph] : kNoGlyphCode;
    return code == kNoGlyphCode ? 0 : code;
  }
  static bool Overflow(const std::uint16_t* codes, std::uint16_t glyph) {
    return Code(codes, glyph) >= kGlyphCodes;
  }

  // Sets the font object of the font in force: the second one, of its
  // glyphs beyond the codes (`overflow`), or its own. The text goes on where
  // the string before ended.
  void ShowFontObject(bool overflow) {
    out_ += Formatted(overflow ? kOverflowFont : kFont, font_, size_);
    in_overflow_ = overflow;
  }

  // The operator of kind `kind` for `font` (fonts only) and `value`, as
  // written before where it was one of the last few: a line of text in
  // two fonts changes between them twice a line.
  enum Kind { kFont, kOverflowFont, kScale };
  const std::string& Formatted(Kind kind, std::uint32_t font, double value) {
    for (const Operator& known : formatted_) {
      if (known.kind == kind && known.font == font && known.value == value)
        return known.text;
    }
    Operator& made = formatted_[next_formatted_];
    next_formatted_ = (next_formatted_ + 1) % formatted_.size();
    made.kind = kind;
    made.font = font;
    made.value = value;
    made.text.clear();
    if (kind == kScale) {
      AppendReal(made.text, value * 100, 6);
      made.text += " Tz\n";
      return made.text;
    }
    made.text += "/F";
    AppendInt(made.text, font);
    if (kind == kOverflowFont) made.text += 'w';
    made.text += ' ';
    AppendReal(made.text, value, 4);
    made.text += " Tf\n";
    return made.text;
  }

  void EndText() {
    EndReadAs();
    if (!in_text_) return;
    out_ += "ET\n";
    in_text_ = false;
  }

 private:
  std::string& out_;
  const GlyphCodeTables& codes_;
  std::string scratch_;  // a run's codes
  bool in_text_ = false;
  bool in_read_as_ = false;
  bool font_pending_ = false;
  bool in_overflow_ = false;  // the font's second object is in force
  std::uint32_t font_ = 0;
  double size_ = 0, scale_ = 1, shown_scale_ = 1;
  double lx_ = 0, ly_ = 0;  // where the last run started
  struct Operator {
    Kind kind = kScale;
    std::uint32_t font = 0;
    double value = std::nan("");  // no value: compares unequal
    std::string text;
  };
  std::array<Operator, 8> formatted_;
  std::size_t next_formatted_ = 0;
  std::string td_;  // the last Td written, of td_x_ and td_y_
  double td_x_ = std::nan(""), td_y_ = 0;
  bool have_line_ = false;
};

}  // namespace

void BuildContentStream(const PageOps& ops, const GlyphCodeTables& codes,
                        double height_pt, int dpi, std::string& out) {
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
  ContentBuilder builder(out, codes);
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
      case PageOpKind::kAscii:
        builder.Ascii(op);
        break;
      case PageOpKind::kAsciiLine:
        // Laid out before (ascii_lines.h); the caller gives no such op.
        break;
    }
  }
  builder.EndText();
  out += "Q\n";
}

}  // namespace vekpage

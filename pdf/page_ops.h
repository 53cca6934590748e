#ifndef VEKPAGE_PDF_PAGE_OPS_H_
#define VEKPAGE_PDF_PAGE_OPS_H_

// The operations of one page, recorded as the writer's calls come and read
// back when its content stream is built, often on another thread: a list of
// 32-bit words, so that a page in flight is one block of memory.
//
// The words of each op: its kind, then
//   fill:    the colour 0xRRGGBB;
//   font:    the font's number, the size and the width scale (reals);
//   text:    the x and y where the run starts (reals), the number of its
//            glyphs and the number of words that follow, then per glyph its
//            number, with the top bit set when a move follows as one more
//            word (a signed TJ adjustment in 1/100 of a thousandth of the
//            em);
//   polygon: the number of points, then x and y of each (reals);
//   read as: the number of characters, then each (a code point): the text
//            that the text ops up to the next end of it read as;
//   end of read as: nothing;
//   ascii:   the x and y where the run starts (reals), the number of its
//            bytes, then the bytes in the memory of as many words as they
//            fill: printable ASCII, each its glyph's code, without moves;
//   ascii line: a line of printable ASCII and tabs still to be laid out
//            (ascii_lines.h): the x of its first cell and a cell's width
//            (reals), the most cells, the tab size, the number of its
//            styles, of its spans and of its bytes; then each style (its
//            face's number, its fill and its baseline y, a real), each span
//            (its first byte, the byte past it, its style) and the bytes as
//            an ascii op has them.
// A real takes two words, the low half first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "pdf/pdf_types.h"

namespace vekpage {

enum class PageOpKind : std::uint32_t {
  kFill,
  kFont,
  kText,
  kPolygon,
  kReadAs,
  kEndReadAs,
  kAscii,
  kAsciiLine
};

// A style of an ascii line: the face it is drawn in (a number the builder
// of the page gives meaning), its fill colour and its baseline.
struct AsciiLineStyle {
  std::uint32_t face = 0;
  std::uint32_t color = 0;
  double y = 0;
};

// Bytes [begin, end) of an ascii line in its style `style` (an index into
// the line's styles; those outside every span take style 0).
struct AsciiLineSpan {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::uint32_t style = 0;
};

// Glyph places closer than this to where the text runs on (in 1/1000 of
// the em) need no move of their own.
constexpr double kGlyphPlaceTolerance = 1;

inline double ReadOpReal(const std::uint32_t* p) {
  const std::uint64_t bits = p[0] | (static_cast<std::uint64_t>(p[1]) << 32);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

struct PageOp;

// The ops of the page being drawn. Not thread-safe; a page handed to a
// worker is read only.
class PageOps {
 public:
  // No op; the fill black and no font in force, as at a page's start.
  void Clear();
  bool Empty() const { return words_.empty(); }
  // Some ascii line op is among the ops: they must be laid out
  // (ascii_lines.h) before the page's content is built.
  bool HasAsciiLines() const { return has_lines_; }
  const std::vector<std::uint32_t>& words() const { return words_; }
  // Gives the memory back (the page is built).
  void Release();

  // The fill colour of later ops; nothing is recorded when it is in force.
  void SetFill(std::uint32_t rgb);
  // The glyphs of font `font` (its advances: `widths`, in 1/1000 of the em,
  // for its `glyph_count` glyphs) at an em of `size` device units widened
  // by `width_scale`, on the baseline `y`. Where a glyph's place differs
  // from where the run has got to by more than a thousandth of the em, a
  // move puts it there; a move beyond ten ems starts a new text op.
  // `count` > 0, `size` > 0, `width_scale` > 0.
  void AddText(int font, double size, double width_scale, double y,
               const PdfGlyph* glyphs, std::size_t count, const double* widths,
               std::size_t glyph_count);
  // The printable ASCII `text` (not empty) in font `font` as AddText sets
  // it, from x on the baseline y, each byte the code of its glyph and every
  // glyph where the one before leaves the text (the caller has made sure).
  void AddAscii(int font, double size, double width_scale, double x, double y,
                std::string_view text);
  // A filled polygon through `count` (>= 3) points (x0, y0, x1, y1, ...).
  void AddPolygon(const double* points, std::size_t count);
  // The text ops up to AddEndReadAs read as the `count` characters `codes`.
  void AddReadAs(const char32_t* codes, std::size_t count);
  void AddEndReadAs() { PushWord(static_cast<std::uint32_t>(PageOpKind::kEndReadAs)); }
  // The line `line` (printable ASCII and tabs), its first cell at x, each
  // cell `cell_width` wide, to be laid out in at most `max_cells` cells
  // with tabs of `tab_size` when the page is built. `styles` has at least
  // one style (the line's base), each different from the others; `spans`
  // are sorted, not overlapping. The fill and the font in force after it
  // are unknown here: the next fill or font is recorded whatever it is.
  void AddAsciiLine(double x, double cell_width, std::int32_t max_cells, int tab_size,
                    const AsciiLineStyle* styles, std::size_t style_count,
                    const AsciiLineSpan* spans, std::size_t span_count,
                    std::string_view line);
  // Adds `op`, read from another page's ops, as if its call came here: a
  // fill or a font only when it is not in force.
  void Append(const PageOp& op);

 private:
  void PushWord(std::uint32_t word) { words_.push_back(word); }
  void PushReal(double v);
  void UseFont(int font, double size, double width_scale);

  std::vector<std::uint32_t> words_;
  bool has_lines_ = false;
  std::uint32_t fill_ = 0;
  int font_ = -1;
  double size_ = 0;
  double scale_ = 0;
};

// One op as read back.
struct PageOp {
  PageOpKind kind = PageOpKind::kFill;
  std::uint32_t rgb = 0;                 // fill
  std::uint32_t font = 0;                // font
  double size = 0;                       // font
  double width_scale = 1;                // font
  double x = 0, y = 0;                   // text: where the run starts
  std::uint32_t count = 0;               // text: glyphs; polygon: points;
                                         // read as: characters; ascii: bytes
  const std::uint32_t* words = nullptr;  // text: glyphs; polygon: points;
                                         // read as: characters; ascii: bytes
  const std::uint32_t* end = nullptr;    // past the op's last word
  const std::uint32_t* begin = nullptr;  // the op's first word, its kind

  // Some glyph of a text op is moved from where the run has got to.
  bool AnyMoved() const { return end - words != static_cast<std::ptrdiff_t>(count); }
  double PointX(std::uint32_t i) const { return ReadOpReal(words + 4 * i); }
  double PointY(std::uint32_t i) const { return ReadOpReal(words + 4 * i + 2); }
  // The bytes of an ascii op.
  std::string_view Bytes() const {
    return std::string_view(reinterpret_cast<const char*>(words), count);
  }
};

// Reads a page's ops in order: the one reader of the list.
class PageOpReader {
 public:
  explicit PageOpReader(const std::vector<std::uint32_t>& words)
      : p_(words.data()), end_(words.data() + words.size()) {}

  // The next op into `op`; false after the last.
  bool Next(PageOp& op) {
    if (p_ >= end_) return false;
    op.begin = p_;
    op.kind = static_cast<PageOpKind>(*p_++);
    switch (op.kind) {
      case PageOpKind::kFill:
        op.rgb = *p_++;
        break;
      case PageOpKind::kFont:
        op.font = p_[0];
        op.size = ReadOpReal(p_ + 1);
        op.width_scale = ReadOpReal(p_ + 3);
        p_ += 5;
        break;
      case PageOpKind::kText:
        op.x = ReadOpReal(p_);
        op.y = ReadOpReal(p_ + 2);
        op.count = p_[4];
        op.words = p_ + 6;
        op.end = op.words + p_[5];
        p_ = op.end;
        break;
      case PageOpKind::kPolygon:
        op.count = *p_++;
        op.words = p_;
        op.end = p_ + 4 * static_cast<std::size_t>(op.count);
        p_ = op.end;
        break;
      case PageOpKind::kReadAs:
        op.count = *p_++;
        op.words = p_;
        op.end = p_ + op.count;
        p_ = op.end;
        break;
      case PageOpKind::kEndReadAs:
        break;
      case PageOpKind::kAscii:
        op.x = ReadOpReal(p_);
        op.y = ReadOpReal(p_ + 2);
        op.count = p_[4];
        op.words = p_ + 5;
        op.end = op.words + (op.count + 3) / 4;
        p_ = op.end;
        break;
      case PageOpKind::kAsciiLine:
        op.count = p_[8];
        op.words = p_;
        op.end = p_ + 9 + 4 * static_cast<std::size_t>(p_[6]) +
                 3 * static_cast<std::size_t>(p_[7]) + (op.count + 3) / 4;
        p_ = op.end;
        break;
    }
    return true;
  }

 private:
  const std::uint32_t* p_;
  const std::uint32_t* end_;
};

// One glyph of a text op: its number and the move after it, if any.
struct RunGlyph {
  std::uint16_t id = 0;
  bool moved = false;
  std::int32_t move = 0;  // 1/100 of a thousandth of the em, as TJ moves
};

// Reads the glyphs of a text op in order.
class RunGlyphReader {
 public:
  explicit RunGlyphReader(const PageOp& op) : p_(op.words), end_(op.end) {}

  bool Next(RunGlyph& glyph) {
    if (p_ >= end_) return false;
    const std::uint32_t word = *p_++;
    glyph.id = static_cast<std::uint16_t>(word & 0xFFFF);
    glyph.moved = (word >> 31) != 0;
    glyph.move = glyph.moved ? static_cast<std::int32_t>(*p_++) : 0;
    return true;
  }

 private:
  const std::uint32_t* p_;
  const std::uint32_t* end_;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_PAGE_OPS_H_

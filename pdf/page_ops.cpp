#include "pdf/page_ops.h"

#include <cmath>

namespace vekpage {

namespace {

// Moves beyond ten ems are a new text position rather than a kerning-sized
// adjustment.
constexpr double kLongestAdjust = 10000;

constexpr std::uint32_t kMovedBit = 0x80000000u;

// No colour: the fill after an ascii line, until it is laid out.
constexpr std::uint32_t kUnknownFill = 0xFFFFFFFFu;

std::uint32_t* PutReal(std::uint32_t* out, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  *out++ = static_cast<std::uint32_t>(bits);
  *out++ = static_cast<std::uint32_t>(bits >> 32);
  return out;
}

}  // namespace

void PageOps::Clear() {
  words_.clear();
  has_lines_ = false;
  fill_ = 0;
  font_ = -1;
  size_ = 0;
  scale_ = 0;
}

void PageOps::Release() {
  std::vector<std::uint32_t>().swap(words_);
  has_lines_ = false;
}

void PageOps::PushReal(double v) {
  std::uint32_t two[2];
  PutReal(two, v);
  // Two words pushed, not inserted as a range: a range insert costs more
  // than the copy, and a highlighted line changes font a few times.
  words_.push_back(two[0]);
  words_.push_back(two[1]);
}

void PageOps::SetFill(std::uint32_t rgb) {
  if (rgb == fill_) return;
  PushWord(static_cast<std::uint32_t>(PageOpKind::kFill));
  PushWord(rgb & 0xFFFFFF);
  fill_ = rgb;
}

void PageOps::UseFont(int font, double size, double width_scale) {
  if (font == font_ && size == size_ && width_scale == scale_) return;
  PushWord(static_cast<std::uint32_t>(PageOpKind::kFont));
  PushWord(static_cast<std::uint32_t>(font));
  PushReal(size);
  PushReal(width_scale);
  font_ = font;
  size_ = size;
  scale_ = width_scale;
}

void PageOps::AddAscii(int font, double size, double width_scale, double x, double y,
                       std::string_view text) {
  UseFont(font, size, width_scale);
  const std::size_t base = words_.size();
  const std::size_t byte_words = (text.size() + 3) / 4;
  words_.resize(base + 6 + byte_words);
  std::uint32_t* out = words_.data() + base;
  *out++ = static_cast<std::uint32_t>(PageOpKind::kAscii);
  out = PutReal(out, x);
  out = PutReal(out, y);
  *out++ = static_cast<std::uint32_t>(text.size());
  // The bytes lie in the words' memory as in the text's; the last word's
  // spare bytes are zero.
  out[byte_words - 1] = 0;
  std::memcpy(out, text.data(), text.size());
}

void PageOps::AddText(int font, double size, double width_scale, double y,
                      const PdfGlyph* glyphs, std::size_t count, const double* widths,
                      std::size_t glyph_count) {
  // Device units per 1/1000 of the em, across.
  const double unit = size * width_scale / 1000;
  const double per_unit = 1 / unit;
  // Words are written in place, room made for a glyph and its move, with
  // room for one more op's start; a run that starts more ops (moves of ten
  // ems) makes room again. Cut back at the end.
  constexpr std::size_t kOpWords = 7;
  constexpr std::size_t kFontWords = 6;
  std::size_t at = words_.size();
  const bool new_font = font != font_ || size != size_ || width_scale != scale_;
  words_.resize(at + 2 * count + kOpWords + (new_font ? kFontWords : 0));
  if (new_font) {
    // As UseFont writes it, in the room made.
    std::uint32_t* out = words_.data() + at;
    *out++ = static_cast<std::uint32_t>(PageOpKind::kFont);
    *out++ = static_cast<std::uint32_t>(font);
    out = PutReal(out, size);
    PutReal(out, width_scale);
    at += kFontWords;
    font_ = font;
    size_ = size;
    scale_ = width_scale;
  }
  std::size_t op = 0;          // the text op's first word
  std::size_t last_glyph = 0;  // the word of the glyph before
  bool open = false;
  const auto close_op = [&] {
    if (open) words_[op + 6] = static_cast<std::uint32_t>(at - (op + 7));
  };
  double pen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const PdfGlyph& g = glyphs[i];
    const double move = (g.x - pen) * per_unit;
    if (i == 0 || std::abs(move) > kLongestAdjust) {
      close_op();
      if (i > 0) words_.resize(words_.size() + kOpWords);
      std::uint32_t* out = words_.data() + at;
      op = at;
      open = true;
      *out++ = static_cast<std::uint32_t>(PageOpKind::kText);
      out = PutReal(out, g.x);
      out = PutReal(out, y);
      *out++ = 0;  // glyphs
      *out++ = 0;  // words
      at += kOpWords;
    } else if (std::abs(move) > kGlyphPlaceTolerance) {
      words_[last_glyph] |= kMovedBit;
      words_[at++] =
          static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(-move * 100)));
    }
    const bool known = g.id < glyph_count;
    pen = g.x + (known ? widths[g.id] : 0) * unit;
    last_glyph = at;
    words_[at++] = g.id;
    ++words_[op + 5];
  }
  close_op();
  words_.resize(at);
}

void PageOps::AddPolygon(const double* points, std::size_t count) {
  PushWord(static_cast<std::uint32_t>(PageOpKind::kPolygon));
  PushWord(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < 2 * count; ++i) PushReal(points[i]);
}

void PageOps::AddReadAs(const char32_t* codes, std::size_t count) {
  PushWord(static_cast<std::uint32_t>(PageOpKind::kReadAs));
  PushWord(static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) PushWord(static_cast<std::uint32_t>(codes[i]));
}

void PageOps::AddAsciiLine(double x, double cell_width, std::int32_t max_cells,
                           int tab_size, const AsciiLineStyle* styles,
                           std::size_t style_count, const AsciiLineSpan* spans,
                           std::size_t span_count, std::string_view line) {
  const std::size_t base = words_.size();
  const std::size_t byte_words = (line.size() + 3) / 4;
  words_.resize(base + 10 + 4 * style_count + 3 * span_count + byte_words);
  std::uint32_t* out = words_.data() + base;
  *out++ = static_cast<std::uint32_t>(PageOpKind::kAsciiLine);
  out = PutReal(out, x);
  out = PutReal(out, cell_width);
  *out++ = static_cast<std::uint32_t>(max_cells);
  *out++ = static_cast<std::uint32_t>(tab_size);
  *out++ = static_cast<std::uint32_t>(style_count);
  *out++ = static_cast<std::uint32_t>(span_count);
  *out++ = static_cast<std::uint32_t>(line.size());
  for (std::size_t i = 0; i < style_count; ++i) {
    *out++ = styles[i].face;
    *out++ = styles[i].color;
    out = PutReal(out, styles[i].y);
  }
  for (std::size_t i = 0; i < span_count; ++i) {
    *out++ = spans[i].begin;
    *out++ = spans[i].end;
    *out++ = spans[i].style;
  }
  if (byte_words > 0) {
    out[byte_words - 1] = 0;
    std::memcpy(out, line.data(), line.size());
  }
  has_lines_ = true;
  // What the line sets is known once it is laid out.
  fill_ = kUnknownFill;
  font_ = -1;
}

void PageOps::Append(const PageOp& op) {
  switch (op.kind) {
    case PageOpKind::kFill:
      SetFill(op.rgb);
      return;
    case PageOpKind::kFont:
      UseFont(static_cast<int>(op.font), op.size, op.width_scale);
      return;
    case PageOpKind::kAsciiLine:
      has_lines_ = true;
      fill_ = kUnknownFill;
      font_ = -1;
      break;
    default:
      break;
  }
  words_.insert(words_.end(), op.begin, op.end);
}

}  // namespace vekpage

/*
 * Copies a page's ops in order and replaces each ascii line op with the fills and text of its
 * runs. The op's words are unpacked into styles and spans, LayOutAsciiLine splits the line, and
 * RunSink gathers the bytes of a run and writes them out when it ends.
 */
#include "pdf/ascii_lines.h"

#include <span>
#include <string>
#include <string_view>

#include "text/ascii_line.h"

namespace vekpage {

namespace {

// The runs of one line, each drawn as it ends.
class RunSink {
 public:
  RunSink(PageOps& out, const std::vector<const AsciiLineFace*>& faces, AsciiLineUse& use,
          std::string& text)
      : out_(out), faces_(faces), use_(use), text_(text) {}

  void Begin(double x, double cell_width, const AsciiLineStyle* styles) {
    x_ = x;
    cell_width_ = cell_width;
    styles_ = styles;
    open_ = false;
  }
  void Run(std::int32_t cell, std::uint32_t style) {
    End();
    cell_ = cell;
    style_ = style;
    text_.clear();
    open_ = true;
  }
  void Bytes(std::string_view bytes) { text_.append(bytes); }
  void Spaces(std::size_t count) { text_.append(count, ' '); }
  void End() {
    // An ended run is no longer open, so a second End does not draw it again.
    if (!open_ || text_.empty()) return;
    open_ = false;
    const AsciiLineStyle& style = styles_[style_];
    const AsciiLineFace& face = *faces_[style.face];
    std::array<std::uint64_t, 2>& drawn = use_[style.face];
    for (const char c : text_) {
      const auto b = static_cast<unsigned char>(c);
      // 'A' is 65: word 65 >> 6 = 1, bit 65 & 63 = 1. Two words cover 0 to 127, so bytes must be
      // below 128, as for dx.
      drawn[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    out_.SetFill(style.color);
    // Only the first byte's dx counts: with x_ 100, cell 3 and width 7.5 the run starts at 122.5
    // plus that offset.
    out_.AddAscii(
        face.font, face.size, face.width_scale,
        x_ + cell_ * cell_width_ + face.dx[static_cast<unsigned char>(text_[0])], style.y,
        text_);
  }

 private:
  PageOps& out_;
  const std::vector<const AsciiLineFace*>& faces_;
  AsciiLineUse& use_;
  std::string& text_;
  double x_ = 0;
  double cell_width_ = 0;
  const AsciiLineStyle* styles_ = nullptr;
  std::int32_t cell_ = 0;
  std::uint32_t style_ = 0;
  bool open_ = false;
};

}  // namespace

void LayOutAsciiLines(const PageOps& in, const std::vector<const AsciiLineFace*>& faces,
                      PageOps& out, AsciiLineUse& use) {
  // Cleared before `in` is read, so the two must be different objects.
  out.Clear();
  use.assign(faces.size(), {});
  std::string text;
  std::vector<AsciiLineStyle> styles;
  std::vector<AsciiLineSpan> spans;
  RunSink sink(out, faces, use, text);
  PageOpReader reader(in.words());
  PageOp op;
  while (reader.Next(op)) {
    if (op.kind != PageOpKind::kAsciiLine) {
      out.Append(op);
      continue;
    }
    const std::uint32_t* p = op.words;
    const double x = ReadOpReal(p);
    const double cell_width = ReadOpReal(p + 2);
    const auto max_cells = static_cast<std::int32_t>(p[4]);
    const auto tab_size = static_cast<int>(static_cast<std::int32_t>(p[5]));
    const std::uint32_t style_count = p[6];
    const std::uint32_t span_count = p[7];
    // Nine words of header, then four a style and three a span: with 2 styles and 3 spans the
    // line's bytes start at word 9 + 8 + 9 = 26.
    p += 9;
    styles.resize(style_count);
    for (AsciiLineStyle& style : styles) {
      style.face = p[0];
      style.color = p[1];
      style.y = ReadOpReal(p + 2);
      p += 4;
    }
    spans.resize(span_count);
    for (AsciiLineSpan& span : spans) {
      span.begin = p[0];
      span.end = p[1];
      span.style = p[2];
      p += 3;
    }
    const std::string_view line(reinterpret_cast<const char*>(p), op.count);
    // The sink keeps this bare pointer, so `styles` must not be resized until the line is drawn.
    sink.Begin(x, cell_width, styles.data());
    LayOutAsciiLine(line, max_cells, tab_size, std::span<const AsciiLineSpan>(spans),
                    std::uint32_t{0}, sink);
    // Draws the last run if it is still open, as no further Run comes to end it.
    sink.End();
  }
}

}  // namespace vekpage

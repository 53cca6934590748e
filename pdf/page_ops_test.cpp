#include "pdf/page_ops.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "pdf/ascii_lines.h"

namespace vekpage {
namespace {

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The ops as the reader gives them back, one line each.
std::string Describe(const PageOps& ops) {
  std::string out;
  PageOpReader reader(ops.words());
  PageOp op;
  while (reader.Next(op)) {
    switch (op.kind) {
      case PageOpKind::kFill: {
        char rgb[16];
        std::snprintf(rgb, sizeof rgb, "%06X", op.rgb);
        out += std::string("fill ") + rgb + "\n";
        break;
      }
      case PageOpKind::kFont:
        out += "font " + std::to_string(op.font) + " " + Number(op.size) + " " +
               Number(op.width_scale) + "\n";
        break;
      case PageOpKind::kText: {
        out += "text " + Number(op.x) + "," + Number(op.y) +
               (op.AnyMoved() ? " moved" : "") + " [";
        RunGlyphReader glyphs(op);
        RunGlyph glyph;
        std::uint32_t count = 0;
        while (glyphs.Next(glyph)) {
          out += (count++ ? " " : "") + std::to_string(glyph.id);
          if (glyph.moved) out += " " + std::to_string(glyph.move);
        }
        out += "]";
        if (count != op.count) out += " count " + std::to_string(op.count);
        out += "\n";
        break;
      }
      case PageOpKind::kPolygon:
        out += "polygon";
        for (std::uint32_t i = 0; i < op.count; ++i)
          out += " " + Number(op.PointX(i)) + "," + Number(op.PointY(i));
        out += "\n";
        break;
      case PageOpKind::kReadAs:
        out += "read as";
        for (std::uint32_t i = 0; i < op.count; ++i) out += " " + std::to_string(op.words[i]);
        out += "\n";
        break;
      case PageOpKind::kEndReadAs:
        out += "end read as\n";
        break;
      case PageOpKind::kAscii:
        out += "ascii " + Number(op.x) + "," + Number(op.y) + " (" + std::string(op.Bytes()) +
               ")\n";
        break;
      case PageOpKind::kAsciiLine: {
        const std::uint32_t* p = op.words;
        out += "ascii line " + Number(ReadOpReal(p)) + " cell " +
               Number(ReadOpReal(p + 2)) + " max " +
               std::to_string(static_cast<std::int32_t>(p[4])) + " tab " +
               std::to_string(static_cast<std::int32_t>(p[5])) + " styles";
        const std::uint32_t styles = p[6], spans = p[7];
        p += 9;
        for (std::uint32_t i = 0; i < styles; ++i, p += 4) {
          char rgb[16];
          std::snprintf(rgb, sizeof rgb, "%06X", p[1]);
          out += " " + std::to_string(p[0]) + "/" + rgb + "/" + Number(ReadOpReal(p + 2));
        }
        out += " spans";
        for (std::uint32_t i = 0; i < spans; ++i, p += 3)
          out += " " + std::to_string(p[0]) + "-" + std::to_string(p[1]) + ":" +
                 std::to_string(p[2]);
        out += " (" + std::string(reinterpret_cast<const char*>(p), op.count) + ")\n";
        break;
      }
    }
  }
  return out;
}

// A face whose glyphs all advance by 600/1000 of the em.
const std::vector<double> kWidths(10, 600);

void Text(PageOps& ops, int font, double y, std::vector<PdfGlyph> glyphs,
          double size = 100) {
  ops.AddText(font, size, 1, y, glyphs.data(), glyphs.size(), kWidths.data(),
              kWidths.size());
}

TEST(PageOpsTest, FillAndFontOnlyWhenTheyChange) {
  PageOps ops;
  ops.Clear();
  ops.SetFill(0);  // black already
  Text(ops, 0, 10, {{1, 0}});
  ops.SetFill(0x336699);
  ops.SetFill(0x336699);
  Text(ops, 0, 20, {{2, 0}});
  Text(ops, 1, 30, {{3, 0}});
  Text(ops, 1, 40, {{4, 0}}, 50);
  EXPECT_EQ(Describe(ops),
            "font 0 100 1\n"
            "text 0,10 [1]\n"
            "fill 336699\n"
            "text 0,20 [2]\n"
            "font 1 100 1\n"
            "text 0,30 [3]\n"
            "font 1 50 1\n"
            "text 0,40 [4]\n");
  // A page starts again black and with no font.
  ops.Clear();
  EXPECT_TRUE(ops.Empty());
  ops.SetFill(0x336699);
  Text(ops, 1, 40, {{4, 0}}, 50);
  EXPECT_EQ(Describe(ops), "fill 336699\nfont 1 50 1\ntext 0,40 [4]\n");
}

TEST(PageOpsTest, GlyphsOffTheirAdvanceAreMovedThere) {
  PageOps ops;
  // At an em of 100 units a glyph advances by 60 and a thousandth of the
  // em is 0.1 unit; a move is in 1/100 of those, the other way.
  Text(ops, 0, 5,
       {{1, 10},
        {2, 70},       // where the run has got to
        {3, 130.05},   // within a thousandth of the em: no move
        {4, 200.05},   // 10 units on: 3 is followed by a move of -10000
        {5, 200.05},   // back over the advance of 4: +60000
        {6, 1261.05},  // 1001 units on, beyond ten ems: a new run
        {7, 1321.05}});
  EXPECT_EQ(Describe(ops),
            "font 0 100 1\n"
            "text 10,5 moved [1 2 3 -10000 4 60000 5]\n"
            "text 1261.05,5 [6 7]\n");
}

// A glyph the face does not have advances by nothing.
TEST(PageOpsTest, UnknownGlyphsAdvanceByNothing) {
  PageOps ops;
  Text(ops, 0, 5, {{1, 0}, {99, 60}, {2, 60}});
  EXPECT_EQ(Describe(ops), "font 0 100 1\ntext 0,5 [1 99 2]\n");
}

// Runs of bytes of every length round a word's four, between other ops,
// with the font set as for glyphs.
TEST(PageOpsTest, AsciiRunsKeepTheirBytes) {
  PageOps ops;
  ops.Clear();
  ops.AddAscii(0, 100, 1, 1.5, 10, "a");
  Text(ops, 0, 20, {{1, 0}});
  ops.AddAscii(0, 100, 1, 2, 30, "(ab)");
  ops.AddAscii(2, 50, 0.5, 3, 40, "hello");
  ops.AddAscii(2, 50, 0.5, 4, 50, "  x = y \\ 2;");
  ops.SetFill(0x102030);
  ops.AddAscii(2, 50, 0.5, 5, 60, "12345678");
  EXPECT_EQ(Describe(ops),
            "font 0 100 1\n"
            "ascii 1.5,10 (a)\n"
            "text 0,20 [1]\n"
            "ascii 2,30 ((ab))\n"
            "font 2 50 0.5\n"
            "ascii 3,40 (hello)\n"
            "ascii 4,50 (  x = y \\ 2;)\n"
            "fill 102030\n"
            "ascii 5,60 (12345678)\n");
}

TEST(PageOpsTest, PolygonsKeepTheirPoints) {
  PageOps ops;
  const double points[] = {0, 0, 10.5, 0, 10.5, -20.25, 3, 4};
  ops.AddPolygon(points, 4);
  EXPECT_EQ(Describe(ops), "polygon 0,0 10.5,0 10.5,-20.25 3,4\n");
  ops.Release();
  EXPECT_TRUE(ops.Empty());
}

TEST(PageOpsTest, ReadAsKeepsItsCharactersAroundTheText) {
  PageOps ops;
  ops.Clear();
  const char32_t codes[] = {0x5D0, 0x1F600, 0x41};
  ops.AddReadAs(codes, 3);
  Text(ops, 0, 10, {{1, 0}});
  ops.AddEndReadAs();
  ops.AddReadAs(codes, 0);
  EXPECT_EQ(Describe(ops),
            "read as 1488 128512 65\n"
            "font 0 100 1\n"
            "text 0,10 [1]\n"
            "end read as\n"
            "read as\n");
}

TEST(PageOpsTest, AsciiLinesKeepWhatLaysThemOut) {
  PageOps ops;
  ops.Clear();
  EXPECT_FALSE(ops.HasAsciiLines());
  const AsciiLineStyle styles[] = {{0, 0x000000, 10.5}, {1, 0x0000FF, 11}};
  const AsciiLineSpan spans[] = {{0, 3, 1}, {5, 7, 1}};
  ops.AddAsciiLine(100, 12.5, 40, 8, styles, 2, spans, 2, "int\tx = 1;");
  ops.AddAsciiLine(100, 12.5, -1, 0, styles, 1, nullptr, 0, "");
  EXPECT_TRUE(ops.HasAsciiLines());
  EXPECT_EQ(
      Describe(ops),
      "ascii line 100 cell 12.5 max 40 tab 8 styles 0/000000/10.5 1/0000FF/11 spans "
      "0-3:1 5-7:1 (int\tx = 1;)\n"
      "ascii line 100 cell 12.5 max -1 tab 0 styles 0/000000/10.5 spans ()\n");
  ops.Clear();
  EXPECT_FALSE(ops.HasAsciiLines());
}

// Two faces: 0 in font 3 and 1 (bold, say) in font 4, with offsets of their
// own for a few characters.
std::vector<const AsciiLineFace*> LineFaces() {
  static const AsciiLineFace regular = [] {
    AsciiLineFace face{3, 100, 1, {}};
    face.dx['i'] = 0.25;
    face.dx[' '] = 0.5;
    return face;
  }();
  static const AsciiLineFace bold = [] {
    AsciiLineFace face{4, 100, 0.5, {}};
    face.dx['x'] = -0.75;
    return face;
  }();
  return {&regular, &bold};
}

// A page's ops with its lines laid out are those that drawing each run
// with SetFill and AddAscii would have made: the fills and fonts only where
// they change across the lines and the ops between them.
TEST(AsciiLinesTest, LaidOutAsTheirRunsWouldBeDrawn) {
  const AsciiLineStyle styles[] = {{0, 0x000000, 20}, {1, 0xFF0000, 21}};
  const AsciiLineSpan spans[] = {{0, 3, 1}, {9, 12, 1}};
  PageOps ops;
  ops.Clear();
  ops.SetFill(0xFF0000);
  ops.AddAscii(4, 100, 0.5, 7, 1, "head");
  ops.AddAsciiLine(10, 5, 30, 4, styles, 2, spans, 2, "int\tk = 1; // c");
  // Red after the line, which ended in black: recorded, and drawn.
  ops.SetFill(0xFF0000);
  ops.AddAscii(4, 100, 0.5, 7, 40, "mid");
  // A line that ends in red: the red after it goes.
  ops.AddAsciiLine(10, 5, 30, 4, styles, 2, spans, 1, "for");
  ops.SetFill(0xFF0000);
  ops.AddAscii(4, 100, 0.5, 7, 60, "end");
  const double points[] = {0, 0, 1, 0, 1, 1};
  ops.AddPolygon(points, 3);

  PageOps direct;
  direct.Clear();
  direct.SetFill(0xFF0000);
  direct.AddAscii(4, 100, 0.5, 7, 1, "head");
  direct.AddAscii(4, 100, 0.5, 10, 21, "int");
  direct.SetFill(0x000000);
  direct.AddAscii(3, 100, 1, 10 + 3 * 5 + 0.5, 20, " k = 1");
  direct.SetFill(0xFF0000);
  direct.AddAscii(4, 100, 0.5, 10 + 9 * 5, 21, "; /");
  direct.SetFill(0x000000);
  direct.AddAscii(3, 100, 1, 10 + 12 * 5, 20, "/ c");
  direct.SetFill(0xFF0000);
  direct.AddAscii(4, 100, 0.5, 7, 40, "mid");
  direct.AddAscii(4, 100, 0.5, 10, 21, "for");
  direct.AddAscii(4, 100, 0.5, 7, 60, "end");
  direct.AddPolygon(points, 3);

  PageOps laid_out;
  AsciiLineUse use;
  LayOutAsciiLines(ops, LineFaces(), laid_out, use);
  EXPECT_EQ(Describe(laid_out), Describe(direct));
  EXPECT_FALSE(laid_out.HasAsciiLines());
  // What the lines drew, by face: none of the ops between them.
  const auto drawn = [](const std::array<std::uint64_t, 2>& bits) {
    std::string chars;
    for (unsigned c = 0; c < 128; ++c)
      if ((bits[c >> 6] >> (c & 63)) & 1) chars += static_cast<char>(c);
    return chars;
  };
  ASSERT_EQ(use.size(), 2u);
  EXPECT_EQ(drawn(use[0]), " /1=ck");
  EXPECT_EQ(drawn(use[1]), " /;finort");
}

TEST(AsciiLinesTest, CutTabbedAndEmptyLines) {
  const AsciiLineStyle styles[] = {{0, 0x000000, 20}};
  PageOps ops;
  ops.Clear();
  // Cut at eight cells, a tab crossing the limit filling up to it.
  ops.AddAsciiLine(0, 10, 8, 4, styles, 1, nullptr, 0, "ab\tcdef\tgh");
  // Nothing kept: nothing drawn.
  ops.AddAsciiLine(0, 10, 8, 4, styles, 1, nullptr, 0, "");
  ops.AddAsciiLine(0, 10, 0, 4, styles, 1, nullptr, 0, "abc");
  PageOps laid_out;
  AsciiLineUse use;
  LayOutAsciiLines(ops, LineFaces(), laid_out, use);
  EXPECT_EQ(Describe(laid_out),
            "font 3 100 1\n"
            "ascii 0,20 (ab  cdef)\n");
  PageOps empty;
  empty.Clear();
  empty.AddAsciiLine(0, 10, 8, 4, styles, 1, nullptr, 0, "");
  LayOutAsciiLines(empty, LineFaces(), laid_out, use);
  EXPECT_TRUE(laid_out.Empty());
}

}  // namespace
}  // namespace vekpage

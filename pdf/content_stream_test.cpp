#include "pdf/content_stream.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vekpage {
namespace {

const std::vector<double> kWidths(100, 600);

// The codes of font 3: glyphs 0x41 to 0x45 have the codes '1' to '5' (in
// ASCII), glyph 0 code 0, and two glyphs codes that a string escapes.
class Codes {
 public:
  Codes() : codes_(100, kNoGlyphCode) {
    for (std::uint16_t g = 0x41; g <= 0x45; ++g) codes_[g] = '1' + (g - 0x41);
    codes_[0] = 0;
    codes_[0x28] = '(';
    codes_[0x0D] = '\r';
    tables_ = {nullptr, nullptr, nullptr, codes_.data()};
  }
  const GlyphCodeTables& tables() const { return tables_; }

 private:
  std::vector<std::uint16_t> codes_;
  GlyphCodeTables tables_;
};

void Text(PageOps& ops, double size, double y, std::vector<PdfGlyph> glyphs) {
  ops.AddText(3, size, 0.9, y, glyphs.data(), glyphs.size(), kWidths.data(),
              kWidths.size());
}

TEST(ContentStreamTest, OperatorsOfAPage) {
  PageOps ops;
  ops.SetFill(0x808080);
  Text(ops, 10, 20, {{0x41, 5}});
  const double square[] = {0, 0, 10, 0, 10, 10};
  ops.AddPolygon(square, 3);
  // B advances by 0.6 of an em 9 units wide, to 10.4; C is moved 39.6
  // units, 4400 thousandths of that em, on.
  Text(ops, 10, 30, {{0x42, 5}, {0x43, 50}});
  Text(ops, 10, 40, {{0x44, 5}});
  Text(ops, 20, 50, {{0x45, 8}});
  ops.SetFill(0x102030);
  std::string out = "left over";
  BuildContentStream(ops, Codes().tables(), 100, 72, out);
  EXPECT_EQ(out,
            "q 1 0 0 -1 0 100 cm\n"  // device units, y downwards
            "0.502 g\n"
            "BT\n"
            "/F3 10 Tf\n"
            "90 Tz\n"
            "1 0 0 -1 5 20 Tm\n"
            "(1)Tj\n"
            "ET\n"
            "0 0 m\n10 0 l\n10 10 l\nh f\n"
            // The font is still in force after the shape.
            "BT\n"
            "1 0 0 -1 5 30 Tm\n"
            "[(2)-4400(3)]TJ\n"
            "0 -10 Td\n"
            "(4)Tj\n"
            "/F3 20 Tf\n"
            "3 -10 Td\n"
            "(5)Tj\n"
            "0.063 0.125 0.188 rg\n"
            "ET\n"
            "Q\n");
}

TEST(ContentStreamTest, AnEmptyPageAtPrinterResolution) {
  PageOps ops;
  std::string out;
  BuildContentStream(ops, Codes().tables(), 841.89, 600, out);
  EXPECT_EQ(out, "q 0.12 0 0 -0.12 0 841.89 cm\nQ\n");
}

TEST(ContentStreamTest, ReadAsIsMarkedContentWithinTheTextObject) {
  PageOps ops;
  const char32_t codes[] = {0x5D0, 0x1F600};
  ops.AddReadAs(codes, 2);
  Text(ops, 10, 20, {{0x41, 5}});
  ops.AddEndReadAs();
  ops.AddReadAs(codes, 1);
  Text(ops, 10, 20, {{0x42, 11}});
  // A shape ends the text object, and the marked content in it first.
  const double square[] = {0, 0, 10, 0, 10, 10};
  ops.AddPolygon(square, 3);
  std::string out;
  BuildContentStream(ops, Codes().tables(), 100, 72, out);
  EXPECT_EQ(out,
            "q 1 0 0 -1 0 100 cm\n"
            "BT\n"
            "/Span<</ActualText<FEFF05D0D83DDE00>>>BDC\n"
            "/F3 10 Tf\n"
            "90 Tz\n"
            "1 0 0 -1 5 20 Tm\n"
            "(1)Tj\n"
            "EMC\n"
            "/Span<</ActualText<FEFF05D0>>>BDC\n"
            "6 0 Td\n"
            "(2)Tj\n"
            "EMC\n"
            "ET\n"
            "0 0 m\n"
            "10 0 l\n"
            "10 10 l\n"
            "h f\n"
            "Q\n");
}

// A run's codes in a literal string, the bytes that would end or break it
// escaped.
TEST(ContentStreamTest, CodesInALiteralString) {
  PageOps ops;
  Text(ops, 10, 20, {{0x28, 5}, {0x0D, 10.4}, {0, 15.8}});
  std::string out;
  BuildContentStream(ops, Codes().tables(), 100, 72, out);
  EXPECT_EQ(out,
            "q 1 0 0 -1 0 100 cm\n"
            "BT\n"
            "/F3 10 Tf\n"
            "90 Tz\n"
            "1 0 0 -1 5 20 Tm\n"
            "(\\(\\r" +
                std::string(1, '\0') +
                ")Tj\n"
                "ET\n"
                "Q\n");
}

// Code numbers by the bytes they take: one, or two from E0 on; glyph
// numbers of the second font object two.
TEST(ContentStreamTest, GlyphCodesTakeOneOrTwoBytes) {
  struct Case {
    std::uint16_t code;
    std::string string;
    std::string hex;
  };
  const Case cases[] = {
      {0, std::string(1, '\0'), "00"},
      {'A', "A", "41"},
      {'(', "\\(", "28"},
      {')', "\\)", "29"},
      {'\\', "\\\\", "5C"},
      {'\r', "\\r", "0D"},
      {'\n', "\n", "0A"},
      {223, "\xDF", "DF"},
      {224, std::string("\xE0\0", 2), "E000"},
      {224 + 0x28, "\xE0\\(", "E028"},
      {479, "\xE0\xFF", "E0FF"},
      {480, std::string("\xE1\0", 2), "E100"},
      {224 + 0x1F5C, "\xFF\\\\", "FF5C"},
      {kGlyphCodes - 1, "\xFF\xFF", "FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string string = "x", hex = "x";
    AppendGlyphCode(string, c.code);
    AppendGlyphCodeHex(hex, c.code);
    EXPECT_EQ(string, "x" + c.string);
    EXPECT_EQ(hex, "x" + c.hex);
  }
  std::string number = "x";
  AppendGlyphNumber(number, 0x295C);
  EXPECT_EQ(number, "x\\)\\\\");
}

// Glyphs beyond the codes are shown with the font's second object, by
// their numbers; the font object changes within a run where its glyphs
// do, and back.
TEST(ContentStreamTest, GlyphsBeyondTheCodesInTheSecondFontObject) {
  std::vector<std::uint16_t> codes(0x6000, kNoGlyphCode);
  codes[0x41] = 'A';
  codes[0x5A42] = kGlyphCodes;
  const GlyphCodeTables tables = {codes.data()};
  PageOps ops;
  const std::vector<double> widths(0x6000, 1000);
  const std::vector<PdfGlyph> run = {{0x5A42, 0}, {0x41, 10}, {0x5A42, 30}};
  ops.AddText(0, 10, 1, 20, run.data(), run.size(), widths.data(), widths.size());
  ops.AddText(0, 10, 1, 40, run.data() + 1, 1, widths.data(), widths.size());
  std::string out;
  BuildContentStream(ops, tables, 100, 72, out);
  EXPECT_EQ(out,
            "q 1 0 0 -1 0 100 cm\n"
            "BT\n"
            "/F0 10 Tf\n"
            "1 0 0 -1 0 20 Tm\n"
            "/F0w 10 Tf\n"
            "[(ZB)]TJ\n"
            "/F0 10 Tf\n"
            "[(A)-1000()]TJ\n"
            "/F0w 10 Tf\n"
            "[(ZB)]TJ\n"
            "10 -20 Td\n"
            "/F0 10 Tf\n"
            "(A)Tj\n"
            "ET\n"
            "Q\n");
}

// A run of bytes that are their glyphs' codes is written as the run of
// those glyphs would be: after other text, after a shape, after the font's
// second object, with the bytes a string escapes.
TEST(ContentStreamTest, AsciiRunsAsTheirGlyphs) {
  std::vector<std::uint16_t> codes(0x6000, kNoGlyphCode);
  for (std::uint16_t c = 0x20; c < 0x7F; ++c) codes[c] = c;
  codes[0x5A42] = kGlyphCodes;
  const GlyphCodeTables tables = {nullptr, codes.data()};
  const std::vector<double> widths(0x6000, 600);
  // At an em of 10 widened by 0.9 a glyph advances by 5.4.
  const auto glyphs = [](std::string_view text, double x) {
    std::vector<PdfGlyph> run;
    for (const char c : text) {
      run.push_back(PdfGlyph{static_cast<std::uint8_t>(c), x});
      x += 5.4;
    }
    return run;
  };
  const double square[] = {0, 0, 10, 0, 10, 10};
  const std::vector<PdfGlyph> wide = {{0x5A42, 3}};
  const std::string_view texts[] = {"int x = (a\\b);", "}", " ( ) ", "~ok"};
  PageOps as_bytes, as_glyphs;
  for (PageOps* ops : {&as_bytes, &as_glyphs}) {
    double y = 20;
    for (const std::string_view text : texts) {
      if (ops == &as_bytes) {
        ops->AddAscii(1, 10, 0.9, 7, y, text);
      } else {
        const std::vector<PdfGlyph> run = glyphs(text, 7);
        ops->AddText(1, 10, 0.9, y, run.data(), run.size(), widths.data(), widths.size());
      }
      y += 10;
      if (text == "}") ops->AddPolygon(square, 3);
      if (text == " ( ) ")
        ops->AddText(1, 10, 0.9, y, wide.data(), 1, widths.data(), widths.size());
    }
  }
  std::string bytes_out, glyphs_out;
  BuildContentStream(as_bytes, tables, 100, 72, bytes_out);
  BuildContentStream(as_glyphs, tables, 100, 72, glyphs_out);
  EXPECT_EQ(bytes_out, glyphs_out);
  EXPECT_NE(bytes_out.find("(int x = \\(a\\\\b\\);)Tj\n"), std::string::npos)
      << bytes_out;
  EXPECT_NE(bytes_out.find("/F1w 10 Tf\n"), std::string::npos) << bytes_out;
  EXPECT_NE(bytes_out.find("4 0 Td\n/F1 10 Tf\n(~ok)Tj\n"), std::string::npos)
      << bytes_out;
}

}  // namespace
}  // namespace vekpage

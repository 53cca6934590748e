#include "pdf/content_stream.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vekpage {
namespace {

const std::vector<double> kWidths(100, 600);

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
  BuildContentStream(ops, 100, 72, out);
  EXPECT_EQ(out,
            "q 1 0 0 -1 0 100 cm\n"  // device units, y downwards
            "0.502 g\n"
            "BT\n"
            "/F3 10 Tf\n"
            "90 Tz\n"
            "1 0 0 -1 5 20 Tm\n"
            "<0041>Tj\n"
            "ET\n"
            "0 0 m\n10 0 l\n10 10 l\nh f\n"
            // The font is still in force after the shape.
            "BT\n"
            "1 0 0 -1 5 30 Tm\n"
            "[<0042>-4400<0043>]TJ\n"
            "0 -10 Td\n"
            "<0044>Tj\n"
            "/F3 20 Tf\n"
            "3 -10 Td\n"
            "<0045>Tj\n"
            "0.063 0.125 0.188 rg\n"
            "ET\n"
            "Q\n");
}

TEST(ContentStreamTest, AnEmptyPageAtPrinterResolution) {
  PageOps ops;
  std::string out;
  BuildContentStream(ops, 841.89, 600, out);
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
  BuildContentStream(ops, 100, 72, out);
  EXPECT_EQ(out,
            "q 1 0 0 -1 0 100 cm\n"
            "BT\n"
            "/Span<</ActualText<FEFF05D0D83DDE00>>>BDC\n"
            "/F3 10 Tf\n"
            "90 Tz\n"
            "1 0 0 -1 5 20 Tm\n"
            "<0041>Tj\n"
            "EMC\n"
            "/Span<</ActualText<FEFF05D0>>>BDC\n"
            "6 0 Td\n"
            "<0042>Tj\n"
            "EMC\n"
            "ET\n"
            "0 0 m\n"
            "10 0 l\n"
            "10 10 l\n"
            "h f\n"
            "Q\n");
}

}  // namespace
}  // namespace vekpage

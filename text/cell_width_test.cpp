/*
 * Checks CellWidth against one table that gives the cells expected of each code point. Many of the
 * rows sit on either side of a boundary, so that a range one code point too long or too short
 * shows up. One loop runs them all, and a row that fails does not stop the ones after it.
 */
#include "text/cell_width.h"

#include <gtest/gtest.h>

namespace vekpage {
namespace {

struct WidthCase {
  char32_t code;
  int cells;
  const char* what;
};

TEST(CellWidthTest, CellsOfCharacters) {
  // The rows reach each way CellWidth has of answering. U+02FF and U+0300 lie on the two sides of
  // its early return. U+BEEF is answered by its block alone, while U+D7A3 and U+D7A4 differ in
  // width within one block and so need the range search. From U+10000 on there is no block table,
  // and U+110000 is in no range, which leaves it one cell.
  const WidthCase cases[] = {
      {U'a', 1, "ASCII letter"},
      {U' ', 1, "space"},
      {U'\t', 1, "control character"},
      {0x7F, 1, "DEL"},
      {0xAD, 1, "soft hyphen shows as a hyphen"},
      {0xE9, 1, "e acute"},
      {0x2FF, 1, "last code point before the combining marks"},
      {0x300, 0, "combining grave"},
      {0x301, 0, "combining acute"},
      {0x36F, 0, "last of the combining diacritical marks"},
      {0x370, 1, "Greek after the marks"},
      {0x20DD, 0, "enclosing circle (Me)"},
      {0x200B, 0, "zero width space"},
      {0x200D, 0, "zero width joiner (Cf)"},
      {0xFEFF, 0, "byte order mark (Cf)"},
      {0xFE0F, 0, "variation selector 16"},
      {0x1100, 2, "Hangul leading consonant"},
      {0x1160, 0, "Hangul medial vowel"},
      {0x11FF, 0, "last Hangul final consonant"},
      {0xAC00, 2, "Hangul syllable GA"},
      {0xD7A3, 2, "last Hangul syllable"},
      {0xD7A4, 1, "after the last Hangul syllable"},
      {0xBEEF, 2, "a Hangul syllable in a block of them"},
      {0x3042, 2, "Hiragana A"},
      {0x30A2, 2, "Katakana A"},
      {0x4E00, 2, "first CJK ideograph"},
      {0x65E5, 2, "CJK ideograph for sun"},
      {0x4DFF, 1, "hexagram before the ideographs"},
      {0x9FFF, 2, "last of the CJK unified ideographs block"},
      {0x3000, 2, "ideographic space (F)"},
      {0xFF21, 2, "fullwidth A (F)"},
      {0xFF61, 1, "halfwidth ideographic full stop (H)"},
      {0xFFFD, 1, "replacement character"},
      {0x2713, 1, "check mark (text presentation)"},
      {0x2705, 2, "white heavy check mark (emoji presentation)"},
      {0x231A, 2, "watch (emoji presentation)"},
      {0x263A, 1, "smiling face (text presentation)"},
      {0x1F600, 2, "grinning face"},
      {0x1F44D, 2, "thumbs up"},
      {0x1F3FB, 2, "skin tone modifier (emoji presentation)"},
      {0x20000, 2, "CJK extension B"},
      {0x2FFFD, 2, "end of the supplementary ideographic plane"},
      {0xE0001, 0, "language tag (Cf)"},
      {0xE0100, 0, "variation selector 17 (Mn)"},
      {0x10FFFF, 1, "last code point"},
      {0x110000, 1, "beyond Unicode"},
  };
  for (const WidthCase& c : cases) {
    // The cast has the code point printed as a number, in hex as the table writes it.
    EXPECT_EQ(CellWidth(c.code), c.cells)
        << c.what << " U+" << std::hex << static_cast<unsigned>(c.code);
  }
}

}  // namespace
}  // namespace vekpage

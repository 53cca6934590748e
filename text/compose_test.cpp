#include "text/compose.h"

#include <gtest/gtest.h>

namespace vekpage {
namespace {

TEST(ComposeTest, PairsThatCompose) {
  const struct {
    char32_t first, second, composed;
  } cases[] = {
      {U'e', 0x301, 0xE9},       // e + acute
      {U'E', 0x301, 0xC9},       // E + acute
      {U'a', 0x30A, 0xE5},       // a + ring
      {U'u', 0x308, 0xFC},       // u + diaeresis
      {0xFC, 0x301, 0x1D8},      // ü + acute: composed twice
      {U'c', 0x327, 0xE7},       // c + cedilla
      {0x3B1, 0x301, 0x3AC},     // Greek alpha + acute
      {0x418, 0x306, 0x419},     // Cyrillic I + breve
      {0x304B, 0x3099, 0x304C},  // ka + voiced mark = ga
      {0x1100, 0x1161, 0xAC00},  // Hangul G + A = GA
      {0xAC00, 0x11A8, 0xAC01},  // GA + final G = GAG
      {0x1112, 0x1175, 0xD788},  // last lead and vowel
      {0xD788, 0x11C2, 0xD7A3},  // the last syllable
      {U'e', 0x0FFF, 0},         // not a mark
      {U'q', 0x301, 0},          // no precomposed q with acute
      {0xAC01, 0x11A8, 0},       // a syllable that has its final already
      {0x301, U'e', 0},          // the wrong order
      {0x0915, 0x093C, 0},       // excluded from composition (ka + nukta)
      {0x2ADD, 0x338, 0},        // excluded
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposePair(c.first, c.second), c.composed)
        << std::hex << static_cast<unsigned>(c.first) << "+"
        << static_cast<unsigned>(c.second);
  }
}

}  // namespace
}  // namespace vekpage

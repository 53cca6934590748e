// libFuzzer target for the font table reader and the TrueType subsetter:
// any bytes must read as a face or as none, and a face's subset, when one
// is made, must read back as a face with the glyphs asked for and the
// format's whole-font checksum; never a crash or a read past the bytes.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/truetype_subset.h"
#include "pdf/sfnt.h"

namespace {

std::uint32_t Sum(std::string_view bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) sum += vekpage::SfntU32(bytes, i);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vekpage::SfntFace face;
  if (!face.Open(bytes, 0)) return 0;
  const unsigned count = face.GlyphCount();
  if (face.Advances().size() != count) std::abort();
  (void)face.UnitsPerEm();
  (void)face.Ascender();
  (void)face.Descender();
  (void)face.CapHeight();
  (void)face.PostScriptName();
  const auto map = face.CharacterMap();
  for (std::size_t i = 1; i < map.size(); ++i) {
    if (map[i].first <= map[i - 1].first || map[i].second == 0) std::abort();
  }
  (void)face.CharacterMap(0x20, 0x7F);

  // Glyph 0, the glyphs of the first characters mapped, and one past the
  // face.
  std::vector<unsigned> glyphs{0};
  for (std::size_t i = 0; i < map.size() && i < 20; ++i) glyphs.push_back(map[i].second);
  glyphs.push_back(count);
  std::sort(glyphs.begin(), glyphs.end());
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
  std::vector<std::uint16_t> ids;
  const std::string program = vekpage::SubsetTrueType(face, glyphs, ids);
  if (program.empty()) {
    if (!ids.empty()) std::abort();
    return 0;
  }
  if (ids.size() != glyphs.size() || Sum(program) != 0xB1B0AFBAu) std::abort();
  vekpage::SfntFace subset;
  if (!subset.Open(program, 0)) std::abort();
  unsigned kept = 0;
  for (unsigned g : glyphs) kept += g < count;
  if (subset.GlyphCount() < kept || subset.GlyphCount() > count) std::abort();
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i] < count && ids[i] >= subset.GlyphCount()) std::abort();
    if (glyphs[i] >= count && ids[i] != 0) std::abort();
  }
  return 0;
}

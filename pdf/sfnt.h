#ifndef VEKPAGE_PDF_SFNT_H_
#define VEKPAGE_PDF_SFNT_H_

// The tables of a TrueType or OpenType font (one face of a file or of a
// collection), read from the file's bytes by the format's table directory,
// and what the PDF writer takes from them: the glyph count and advances,
// the metrics of the font descriptor, the PostScript name and the
// character map. Every read is bounded by the bytes given: a damaged font
// reads as absent tables or zeros, never past its end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vekpage {

constexpr std::uint32_t SfntTag(const char (&name)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

// Big-endian reads at `at` of `data`; 0 where they would reach past its end.
inline std::uint16_t SfntU16(std::string_view data, std::size_t at) {
  if (at > data.size() || data.size() - at < 2) return 0;
  return static_cast<std::uint16_t>((static_cast<unsigned char>(data[at]) << 8) |
                                    static_cast<unsigned char>(data[at + 1]));
}
inline std::uint32_t SfntU32(std::string_view data, std::size_t at) {
  if (at > data.size() || data.size() - at < 4) return 0;
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
}
inline std::int16_t SfntS16(std::string_view data, std::size_t at) {
  return static_cast<std::int16_t>(SfntU16(data, at));
}

// Big-endian writes at the end of `out`.
inline void AppendSfntU16(std::string& out, unsigned v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
inline void AppendSfntU32(std::string& out, std::uint32_t v) {
  AppendSfntU16(out, v >> 16);
  AppendSfntU16(out, v & 0xFFFF);
}

class SfntFace {
 public:
  // Face `index` of the font bytes `data` (a single face: index 0; a
  // collection, 'ttcf': its index-th face), which must outlive the face.
  // False when `data` holds no such face.
  bool Open(std::string_view data, int index);

  // The bytes of table `tag`; empty when the face has none, or when its
  // entry reaches past the data.
  std::string_view Table(std::uint32_t tag) const;

  // maxp's glyph count, head's units per em (1000 when unset).
  unsigned GlyphCount() const;
  unsigned UnitsPerEm() const;
  // The advance of each glyph in font units (hmtx by hhea's count of
  // long metrics, the last advance for the glyphs after them).
  std::vector<int> Advances() const;
  // The ascender and descender: OS/2's typographic ones when it says to use
  // them, else hhea's. The cap height from OS/2 (version 2 on), 0 if none.
  int Ascender() const;
  int Descender() const;
  int CapHeight() const;
  // The name table's PostScript name (name 6: a Windows Unicode entry, else
  // a Macintosh one); empty when the face has none.
  std::string PostScriptName() const;
  // Every character the best Unicode subtable of cmap maps (format 12 of a
  // full-repertoire one, else format 4), with its glyph, in order of
  // character; glyph 0 (none) left out. Only the characters from `first`
  // to before `end` when given.
  std::vector<std::pair<char32_t, std::uint16_t>> CharacterMap(
      char32_t first = 0, char32_t end = 0x110000) const;

 private:
  struct Entry {
    std::uint32_t tag, offset, length;
  };
  std::string_view data_;
  std::vector<Entry> tables_;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_SFNT_H_

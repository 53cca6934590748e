#ifndef VEKPAGE_PDF_EMBEDDED_FONT_H_
#define VEKPAGE_PDF_EMBEDDED_FONT_H_

// A font face as the PDF embeds it: its metrics and glyph advances, which
// of its glyphs the PDF under way draws, and its objects (a Type0 font with
// a CID-keyed descendant, the subset of the drawn glyphs (our own subsetter
// for TrueType outlines, HarfBuzz's for CFF ones), their widths and a
// ToUnicode map). The font file is mapped, not read, and its tables read by
// our own reader (sfnt.h).
//
// Glyphs are shown by codes of one or two bytes, numbered as the PDF
// under way first draws them: the glyph of a printable ASCII character has
// that character's code, and the others take the numbers left in turn, so
// that the first 224 glyphs of a font take one byte (a listing's face
// rarely needs more) and the next 8,192 two (a first byte E0 to FF). The
// font's Encoding, a CMap with those code spaces that Write embeds, maps
// each code back to its glyph, and its ToUnicode map each to its
// character. The glyphs after those (a PDF that draws more than 8,416 of
// one face) go to a second font object, Identity-H, by their numbers.
// AppendGlyphCode and AppendGlyphNumber are the one place that says how a
// content stream writes them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/mapped_file.h"
#include "pdf/deflater.h"
#include "pdf/object_writer.h"
#include "pdf/sfnt.h"

namespace vekpage {

// A glyph that no page of the PDF under way draws has no code number; one
// drawn after all code numbers are given has kGlyphCodes.
constexpr std::uint16_t kNoGlyphCode = 0xFFFF;
constexpr std::uint16_t kGlyphCodes = 8416;

// Code numbers below kOneByteGlyphCodes take one byte, the others two,
// with a first byte from kOneByteGlyphCodes on.
constexpr std::uint16_t kOneByteGlyphCodes = 0xE0;

// The code of code number `code` in a literal string of a content stream:
// its bytes, with a backslash before ( ) and \, and CR as \r (a line end
// in a string reads as LF).
void AppendGlyphCode(std::string& out, std::uint16_t code);
// The same written at `p` (room for kMostGlyphCodeBytes); returns the end.
constexpr std::size_t kMostGlyphCodeBytes = 4;
inline char* PutStringByte(char* p, unsigned char b) {
  if (b == '(' || b == ')' || b == '\\') {
    *p++ = '\\';
  } else if (b == '\r') {
    *p++ = '\\';
    b = 'r';
  }
  *p++ = static_cast<char>(b);
  return p;
}
inline char* PutGlyphCode(char* p, std::uint16_t code) {
  if (code < kOneByteGlyphCodes)
    return PutStringByte(p, static_cast<unsigned char>(code));
  code = static_cast<std::uint16_t>(code - kOneByteGlyphCodes);
  p = PutStringByte(p, static_cast<unsigned char>(kOneByteGlyphCodes + (code >> 8)));
  return PutStringByte(p, static_cast<unsigned char>(code & 0xFF));
}
// Glyph `glyph` of the second font object, as AppendGlyphNumber writes it.
inline char* PutGlyphNumber(char* p, std::uint16_t glyph) {
  p = PutStringByte(p, static_cast<unsigned char>(glyph >> 8));
  return PutStringByte(p, static_cast<unsigned char>(glyph & 0xFF));
}
// The same code in hex, as a CMap writes it.
void AppendGlyphCodeHex(std::string& out, std::uint16_t code);
// Glyph `glyph` of the second font object (Identity-H) in a literal
// string: its number as two bytes, escaped as AppendGlyphCode escapes.
void AppendGlyphNumber(std::string& out, std::uint16_t glyph);

// The code numbers of the glyphs of every font of a writer, by font number:
// each entry is a font's codes().
using GlyphCodeTables = std::vector<const std::uint16_t*>;

class EmbeddedFont {
 public:
  // Face `index` of the font file `file` (TrueType or OpenType outlines).
  // Raises PdfError("Cannot load the font FILE") when it is no font that
  // can be embedded.
  EmbeddedFont(const std::string& file, int index);
  ~EmbeddedFont();
  EmbeddedFont(const EmbeddedFont&) = delete;
  EmbeddedFont& operator=(const EmbeddedFont&) = delete;

  const std::string& file() const { return file_; }
  int index() const { return index_; }
  // The advances of the face's glyphs in 1/1000 of the em, by number.
  const std::vector<double>& widths() const { return widths_; }

  // The glyph of printable ASCII character `c` (U+0020 to U+007E) by the
  // face's character map, kNoGlyphCode when it has none: the glyph whose
  // code is that character, unless an earlier character has the same glyph.
  std::uint16_t AsciiGlyph(unsigned char c) const {
    return c >= kFirstAscii && c < kFirstAscii + kAsciiCodes
               ? ascii_glyphs_[c - kFirstAscii]
               : kNoGlyphCode;
  }

  // The glyphs of the PDF under way. A glyph is unused until a page draws
  // it, pending while that page is open, and used once the page has ended;
  // Write embeds the used ones. MarkPending gives an unused glyph its code
  // (see above).
  bool Unused(std::uint16_t glyph) const {
    return glyph < state_.size() && state_[glyph] == kUnused;
  }
  void MarkPending(std::uint16_t glyph);
  void MarkUsed(std::uint16_t glyph);
  bool AnyUsed() const { return used_; }
  // Some used glyph is in the second font object.
  bool AnyOverflowUsed() const;
  // Every glyph unused and without a code number, for a new PDF.
  void ResetUse();
  // The code number of each glyph in the PDF under way, by glyph number
  // (kNoGlyphCode: none yet). The array stays in place while the font
  // lives; MarkPending sets a glyph's entry once per PDF, before any page
  // that draws the glyph is built, so a page's builder on another thread
  // reads only entries that no longer change.
  const std::uint16_t* codes() const { return codes_.data(); }

  // Writes the font as object `object`, with the second font object as
  // `overflow` when AnyOverflowUsed, and the objects they need. Raises
  // PdfError("Cannot embed the font FILE") when no subset can be made, and
  // what `objects` and `deflater` raise.
  void Write(int object, int overflow, PdfObjectWriter& objects, Deflater& deflater);

 private:
  static constexpr std::uint8_t kUnused = 0;
  static constexpr std::uint8_t kPending = 1;
  static constexpr std::uint8_t kUsed = 2;
  static constexpr std::uint16_t kNoGlyph = 0xFFFF;
  // Printable ASCII: U+0020 to U+007E.
  static constexpr unsigned kFirstAscii = 0x20;
  static constexpr unsigned kAsciiCodes = 0x7F - 0x20;

  double Scale(int v) const { return v * 1000.0 / upem_; }
  void LoadMetrics();
  // The subset's font program of `glyphs` and, for each, its number there.
  std::string Subset(const std::vector<unsigned>& glyphs,
                     std::vector<std::uint16_t>& new_ids) const;
  // The character of every glyph drawn into `unicode_`.
  void LoadUnicodes();
  // The ToUnicode map of the used glyphs, and the Encoding's CMap of
  // `cids`: each used code number with its CID.
  std::string ToUnicodeMap();
  // The code numbers of the used glyphs, in order, each with its glyph.
  std::vector<std::pair<unsigned, char32_t>> UsedCodes() const;
  std::string EncodingMap(const std::string& name,
                          const std::vector<std::pair<unsigned, char32_t>>& cids) const;

  std::string file_;
  int index_ = 0;
  std::shared_ptr<const MappedFile> bytes_;  // shared with FreeType's face
  SfntFace face_;
  bool cff_ = false;
  unsigned upem_ = 1000;
  std::vector<double> widths_;
  std::string ps_name_;
  int bbox_[4] = {0, 0, 0, 0};
  int ascent_ = 0, descent_ = 0, cap_height_ = 0;
  double italic_angle_ = 0;
  bool fixed_pitch_ = false;
  std::vector<std::uint8_t> state_;           // per glyph
  std::vector<std::uint16_t> codes_;          // per glyph
  std::vector<std::uint16_t> glyph_of_code_;  // kNoGlyph: none
  std::uint16_t next_code_ = 0;               // the next code number to give
  std::vector<std::uint16_t> overflow_;       // the glyphs beyond the codes
  // The glyph of each printable ASCII character (kNoGlyph: none).
  std::vector<std::uint16_t> ascii_glyphs_;
  bool touched_ = false;  // some entry of `state_` is set
  bool used_ = false;     // some glyph is used
  // The character of every glyph, by the font's character map (0: none);
  // made when first needed.
  std::vector<char32_t> unicode_;
  bool unicode_read_ = false;  // `unicode_` has every glyph's character
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_EMBEDDED_FONT_H_

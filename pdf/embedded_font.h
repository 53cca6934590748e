#ifndef VEKPAGE_PDF_EMBEDDED_FONT_H_
#define VEKPAGE_PDF_EMBEDDED_FONT_H_

// A font face as the PDF embeds it: its metrics and glyph advances, which
// of its glyphs the PDF under way draws, and its objects (a Type0 font with
// a CID-keyed descendant, the subset of the drawn glyphs made by
// HarfBuzz's subsetter, their widths and a ToUnicode map).
//
// Glyphs are shown by their numbers in the whole face; AppendGlyphCode is
// the one place that says how a content stream writes them, beside the
// Encoding that Write gives the font.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/deflater.h"
#include "pdf/object_writer.h"

struct hb_face_t;

namespace vekpage {

// The code of `glyph` in a text string of a content stream: its number as
// two bytes (Identity-H), in hex.
void AppendGlyphCode(std::string& out, std::uint16_t glyph);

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

  // The glyphs of the PDF under way. A glyph is unused until a page draws
  // it, pending while that page is open, and used once the page has ended;
  // Write embeds the used ones.
  bool Unused(std::uint16_t glyph) const {
    return glyph < state_.size() && state_[glyph] == kUnused;
  }
  void MarkPending(std::uint16_t glyph);
  void MarkUsed(std::uint16_t glyph);
  bool AnyUsed() const { return used_; }
  // Every glyph unused, for a new PDF.
  void ResetUse();

  // Writes the font as object `object` and the objects it needs. Raises
  // PdfError("Cannot embed the font FILE") when no subset can be made, and
  // what `objects` and `deflater` raise.
  void Write(int object, PdfObjectWriter& objects, Deflater& deflater);

 private:
  static constexpr std::uint8_t kUnused = 0;
  static constexpr std::uint8_t kPending = 1;
  static constexpr std::uint8_t kUsed = 2;

  double Scale(int v) const { return v * 1000.0 / upem_; }
  void LoadMetrics();
  // The subset's font program of `glyphs` and, for each, its number there.
  std::string Subset(const std::vector<unsigned>& glyphs,
                     std::vector<std::uint16_t>& new_ids) const;
  std::string ToUnicodeMap(const std::vector<unsigned>& glyphs);

  struct FaceDeleter {
    void operator()(hb_face_t* face) const;
  };

  std::string file_;
  int index_ = 0;
  std::unique_ptr<hb_face_t, FaceDeleter> face_;
  bool cff_ = false;
  unsigned upem_ = 1000;
  std::vector<double> widths_;
  std::string ps_name_;
  int bbox_[4] = {0, 0, 0, 0};
  int ascent_ = 0, descent_ = 0, cap_height_ = 0;
  double italic_angle_ = 0;
  bool fixed_pitch_ = false;
  std::vector<std::uint8_t> state_;  // per glyph
  bool touched_ = false;             // some entry of `state_` is set
  bool used_ = false;                // some glyph is used
  // The character of every glyph, by the font's character map (0: none);
  // made when first needed.
  std::vector<char32_t> unicode_;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_EMBEDDED_FONT_H_

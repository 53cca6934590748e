#ifndef VEKPAGE_FONTS_LISTING_FONTS_H_
#define VEKPAGE_FONTS_LISTING_FONTS_H_

// The fonts a listing is drawn in, found through fontconfig and measured with
// FreeType: the four faces of the listing family, and for a character that
// they lack, an installed outline font that has it. No type of either library
// shows here; a renderer opens a font by its file and face index.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vekpage {

// One face of an outline font file (TrueType or CFF-flavoured OpenType), with
// its metrics in font units (units_per_em to the em). Made only by
// ListingFonts, which owns it; the pointer it hands out stays valid as long
// as the ListingFonts. The glyph queries are thread-safe.
class OutlineFont {
 public:
  ~OutlineFont();
  OutlineFont(const OutlineFont&) = delete;
  OutlineFont& operator=(const OutlineFont&) = delete;

  const std::string& file() const { return file_; }
  int index() const { return index_; }  // the face within the file
  const std::string& family() const { return family_; }
  const std::string& postscript_name() const { return postscript_name_; }
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }
  int units_per_em() const { return units_per_em_; }
  int ascender() const { return ascender_; }    // above the baseline, > 0
  int descender() const { return descender_; }  // below the baseline, >= 0

  // The glyph that the font's character map gives `code`; 0 when it has none.
  unsigned GlyphIndex(char32_t code) const;
  // The glyph's horizontal advance and the left and right edges of its ink
  // (both 0 for a glyph without outline), in font units.
  struct GlyphMetrics {
    int advance = 0;
    int ink_left = 0;
    int ink_right = 0;
  };
  GlyphMetrics Metrics(unsigned glyph) const;
  // The glyph's horizontal advance alone, as Metrics(glyph).advance; read
  // from the face's horizontal metrics without loading the outline where
  // that is the same (the simple glyphs of a TrueType face).
  int Advance(unsigned glyph) const;

 private:
  friend class ListingFonts;
  struct Impl;
  OutlineFont(std::unique_ptr<Impl> impl, std::string file, int index);
  // Whether the glyph's advance is its entry of the horizontal metrics
  // (a simple or empty glyph of a TrueType face without variations); called
  // with the face's mutex held.
  bool AdvanceIsMetrics(unsigned glyph) const;

  std::unique_ptr<Impl> impl_;
  std::string file_;
  int index_ = 0;
  std::string family_;
  std::string postscript_name_;
  bool bold_ = false;
  bool italic_ = false;
  int units_per_em_ = 1000;
  int ascender_ = 0;
  int descender_ = 0;
};

// The fonts of one listing family, e.g. "Courier New" (which fontconfig's
// aliases turn into Liberation Mono).
//
// Face(bold, italic) is the family's face of that style as fontconfig matches
// it; when the family has no such face, the nearest one it has. Find(code,
// ...) says which font draws a character: the face of the style when its
// character map has the character, else the first font in fontconfig's order
// of preference for the family and style that has it, among the outline fonts
// in TrueType or CFF form without colour glyphs (so no colour emoji and no
// bitmap fonts: a page is printed in black on white); else the face itself,
// with glyph 0 (its missing-glyph box). Answers are cached.
//
// The faces' lookups are also kept across runs, in the user's face cache
// (FaceCache::DefaultFile()): a face it knows, while nothing that
// fontconfig's answer depends on has changed, is opened without loading
// fontconfig, which is then loaded only for a fallback. The faces are the
// same either way; a cache that cannot be read or written is not used.
//
// Construction raises std::runtime_error("Cannot load the font: NAME") when
// fontconfig finds no usable outline font at all; a face file that FreeType
// cannot open is skipped. The faces other than the regular one are looked up
// when first asked for (Face or Find), which raise the same error should
// none be found for that style. Thread-safe.
class FaceCache;

class ListingFonts {
 public:
  explicit ListingFonts(const std::string& family);
  ~ListingFonts();
  ListingFonts(const ListingFonts&) = delete;
  ListingFonts& operator=(const ListingFonts&) = delete;

  const std::string& family_name() const { return family_name_; }
  const OutlineFont& Face(bool bold, bool italic) const;

  struct Choice {
    const OutlineFont* font = nullptr;  // never null
    unsigned glyph = 0;                 // 0: no installed font has it
    bool fallback = false;              // true: not the listing face
  };
  Choice Find(char32_t code, bool bold, bool italic);

  // How many faces were looked up through fontconfig so far, rather than
  // taken from the face cache (fonts/face_cache.h).
  int fontconfig_lookups() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fontconfig_lookups_;
  }

 private:
  struct Style;
  // The style, its face looked up the first time. Callers hold mutex_.
  Style& StyleOf(bool bold, bool italic) const;
  void LoadStyle(Style& style, bool bold, bool italic) const;
  void LoadCandidates(Style& style) const;
  const OutlineFont* Open(const std::string& file, int index) const;

  std::string family_name_;
  std::vector<std::unique_ptr<Style>> styles_;  // regular, bold, italic, both
  std::unique_ptr<FaceCache> cache_;
  // What the lookups found so far, filled in as they are asked for.
  mutable std::mutex mutex_;
  mutable std::unordered_map<std::string, std::unique_ptr<OutlineFont>>
      fonts_;  // by file:index
  mutable int fontconfig_lookups_ = 0;
};

}  // namespace vekpage

#endif  // VEKPAGE_FONTS_LISTING_FONTS_H_

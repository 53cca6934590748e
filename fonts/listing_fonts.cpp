#include "fonts/listing_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TAGS_H

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "fonts/face_cache.h"
#include "os/shared_mapping.h"

namespace vekpage {

struct OutlineFont::Impl {
  // The file's bytes, which the PDF writer's reader of the face shares: one
  // open and one mapping of a face for both.
  std::shared_ptr<const MappedFile> bytes;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // A FreeType face serves one thread at a time.
  mutable std::mutex mutex;
  // The metrics of the glyphs asked for, as loading an outline is the
  // dearest part of them and a cell's glyph is asked for more than once.
  std::unordered_map<unsigned, OutlineFont::GlyphMetrics> metrics;
  // The size of a 'loca' entry (2 or 4) of a face whose simple glyphs'
  // advances are read alone; -1 for another face, 0 until first asked.
  int loca_entry = 0;
  const FT_Byte* loca = nullptr;  // the face's tables in FreeType's memory
  FT_ULong loca_size = 0;
  const FT_Byte* glyf = nullptr;
  FT_ULong glyf_size = 0;

  ~Impl() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

OutlineFont::OutlineFont(std::unique_ptr<Impl> impl, std::string file, int index)
    : impl_(std::move(impl)), file_(std::move(file)), index_(index) {
  const FT_Face face = impl_->face;
  if (face->family_name) family_ = face->family_name;
  if (const char* name = FT_Get_Postscript_Name(face)) postscript_name_ = name;
  bold_ = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  italic_ = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  if (face->units_per_EM > 0) units_per_em_ = face->units_per_EM;
  ascender_ = face->ascender;
  descender_ = face->descender < 0 ? -face->descender : face->descender;
}

OutlineFont::~OutlineFont() = default;

unsigned OutlineFont::GlyphIndex(char32_t code) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return FT_Get_Char_Index(impl_->face, code);
}

OutlineFont::GlyphMetrics OutlineFont::Metrics(unsigned glyph) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const auto known = impl_->metrics.find(glyph);
  if (known != impl_->metrics.end()) return known->second;
  GlyphMetrics& metrics = impl_->metrics[glyph];
  if (FT_Load_Glyph(impl_->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
    return metrics;
  const FT_Glyph_Metrics& m = impl_->face->glyph->metrics;
  metrics.advance = static_cast<int>(m.horiAdvance);
  if (m.width > 0) {
    metrics.ink_left = static_cast<int>(m.horiBearingX);
    metrics.ink_right = static_cast<int>(m.horiBearingX + m.width);
  }
  return metrics;
}

namespace {

FT_ULong BigEndian(const FT_Byte* p, int size) {
  FT_ULong value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

bool OutlineFont::AdvanceIsMetrics(unsigned glyph) const {
  Impl& impl = *impl_;
  if (impl.loca_entry == 0) {
    impl.loca_entry = -1;
    // Only a TrueType face without variations, in a file FreeType has in
    // memory: its simple glyphs take their advance from the horizontal
    // metrics, where a composite may take its component's (USE_MY_METRICS)
    // and a variation its deltas.
    const FT_Face face = impl.face;
    const FT_Byte* base = face->stream ? face->stream->base : nullptr;
    const FT_ULong size = face->stream ? face->stream->size : 0;
    if (!base || !FT_IS_SFNT(face) || FT_HAS_MULTIPLE_MASTERS(face) || size < 12)
      return false;
    FT_ULong at = 0;  // the face's table directory
    if (BigEndian(base, 4) == TTAG_ttcf) {
      const FT_ULong number = static_cast<FT_ULong>(face->face_index & 0xFFFF);
      if (size < 16 + 4 * (number + 1)) return false;
      at = BigEndian(base + 12 + 4 * number, 4);
    }
    if (at > size - 12) return false;
    const FT_ULong tables = BigEndian(base + at + 4, 2);
    if (tables > (size - at - 12) / 16) return false;
    FT_ULong head = 0, loca = 0, loca_size = 0, glyf = 0, glyf_size = 0;
    for (FT_ULong t = 0; t < tables; ++t) {
      const FT_Byte* record = base + at + 12 + 16 * t;
      const FT_ULong tag = BigEndian(record, 4), offset = BigEndian(record + 8, 4),
                     length = BigEndian(record + 12, 4);
      if (offset > size || length > size - offset) return false;
      if (tag == TTAG_head && length >= 54) head = offset;
      if (tag == TTAG_loca) loca = offset, loca_size = length;
      if (tag == TTAG_glyf) glyf = offset, glyf_size = length;
    }
    if (head == 0 || loca == 0 || glyf == 0) return false;
    const FT_ULong format = BigEndian(base + head + 50, 2);
    if (format > 1) return false;
    impl.loca = base + loca;
    impl.loca_size = loca_size;
    impl.glyf = base + glyf;
    impl.glyf_size = glyf_size;
    impl.loca_entry = format == 0 ? 2 : 4;
  }
  if (impl.loca_entry < 0) return false;
  const int entry = impl.loca_entry;
  const FT_ULong first = static_cast<FT_ULong>(entry) * glyph;
  if (first + 2 * static_cast<FT_ULong>(entry) > impl.loca_size) return false;
  FT_ULong start = BigEndian(impl.loca + first, entry);
  FT_ULong end = BigEndian(impl.loca + first + static_cast<FT_ULong>(entry), entry);
  if (entry == 2) {
    start *= 2;
    end *= 2;
  }
  if (end <= start) return end == start;  // no outline: nothing to take over
  if (start + 2 > impl.glyf_size) return false;
  return BigEndian(impl.glyf + start, 2) < 0x8000;  // contours, not -1 (composite)
}

int OutlineFont::Advance(unsigned glyph) const {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto known = impl_->metrics.find(glyph);
    if (known != impl_->metrics.end()) return known->second.advance;
    // Unscaled, FreeType reads a simple glyph's advance from the horizontal
    // metrics table, the advance its loaded outline has too.
    FT_Fixed advance = 0;
    if (glyph < static_cast<unsigned>(impl_->face->num_glyphs) &&
        AdvanceIsMetrics(glyph) &&
        FT_Get_Advance(impl_->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING,
                       &advance) == 0)
      return static_cast<int>(advance);
  }
  return Metrics(glyph).advance;
}

namespace {

// A font of fontconfig's list that may stand in for the listing face.
struct Candidate {
  std::string file;
  int index = 0;
  FcCharSet* charset = nullptr;  // a reference of our own
};

bool Usable(FcPattern* font) {
  FcBool outline = FcFalse;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
    return false;
  FcBool color = FcFalse;
  if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) return false;
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* name = reinterpret_cast<const char*>(format);
  // What a PDF can embed as a subset and search.
  return std::strcmp(name, "TrueType") == 0 || std::strcmp(name, "CFF") == 0;
}

bool FileOf(FcPattern* font, std::string& file, int& index) {
  FcChar8* path = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) return false;
  file = reinterpret_cast<const char*>(path);
  index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return true;
}

// The configuration every lookup uses, loaded once. FcInit would also parse
// every template of fontconfig's conf.avail folder (only for the
// descriptions that fc-conflist shows), which doubles the time a short run
// spends starting; the rules and fonts are those of the standard
// configuration either way. Whatever this path does not handle (no readable
// configuration, no cache folder named) is left to FcInit and its fallbacks.
FcConfig* LoadConfig() {
  if (FcConfig* config = FcConfigCreate()) {
    bool usable = FcConfigParseAndLoad(config, nullptr, FcTrue) != FcFalse;
    if (usable) {
      FcStrList* cache_dirs = FcConfigGetCacheDirs(config);
      usable = cache_dirs != nullptr && FcStrListNext(cache_dirs) != nullptr;
      if (cache_dirs) FcStrListDone(cache_dirs);
    }
    if (usable && FcConfigBuildFonts(config)) return config;
    FcConfigDestroy(config);
  }
  if (!FcInit()) return nullptr;
  return FcConfigReference(nullptr);
}

FcConfig* SharedConfig() {
  static FcConfig* const config = LoadConfig();
  return config;
}

FcPattern* StylePattern(const std::string& family, bool bold, bool italic) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(SharedConfig(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

}  // namespace

struct ListingFonts::Style {
  bool bold = false;
  bool italic = false;
  FcPattern* pattern = nullptr;  // the family in this style, substituted
  const OutlineFont* face = nullptr;
  // The fallbacks in fontconfig's order, sorted on the first character that
  // the face lacks: most listings never need them.
  bool sorted = false;
  std::vector<Candidate> candidates;
  std::unordered_map<char32_t, Choice> choices;

  Style() = default;
  Style(const Style&) = delete;
  Style& operator=(const Style&) = delete;
  ~Style() {
    for (Candidate& c : candidates) FcCharSetDestroy(c.charset);
    if (pattern) FcPatternDestroy(pattern);
  }
};

ListingFonts::ListingFonts(const std::string& family)
    : family_name_(family),
      cache_(std::make_unique<FaceCache>(FaceCache::DefaultFile())) {
  for (int i = 0; i < 4; ++i) {
    styles_.push_back(std::make_unique<Style>());
    styles_.back()->bold = (i & 1) != 0;
    styles_.back()->italic = (i & 2) != 0;
  }
  // The regular face at once, so that a family without any usable font fails
  // here; the others when first asked for, since a listing without
  // highlighting never needs them and each lookup costs a short run dearly.
  std::lock_guard<std::mutex> lock(mutex_);
  StyleOf(false, false);
}

void ListingFonts::LoadStyle(Style& style, bool bold, bool italic) const {
  // Loading fontconfig's configuration is most of a short run's start-up;
  // the cache has its answer while nothing it depends on has changed.
  if (const std::optional<FaceCache::Face> cached =
          cache_->Lookup(family_name_, bold, italic)) {
    if ((style.face = Open(cached->file, cached->index)) != nullptr) return;
  }
  ++fontconfig_lookups_;
  FcConfig* const config = SharedConfig();
  if (!config) throw std::runtime_error("Cannot load the font: " + family_name_);
  if (!style.pattern) style.pattern = StylePattern(family_name_, bold, italic);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, style.pattern, &result);
  std::string file;
  int index = 0;
  if (match && FileOf(match, file, index)) style.face = Open(file, index);
  if (match) FcPatternDestroy(match);
  if (!style.face) {
    // The nearest font may be one FreeType cannot open; take the first
    // usable one of the sorted list instead.
    LoadCandidates(style);
    for (const Candidate& c : style.candidates) {
      if ((style.face = Open(c.file, c.index)) != nullptr) break;
    }
  }
  if (!style.face) throw std::runtime_error("Cannot load the font: " + family_name_);
  cache_->Store(family_name_, bold, italic,
                FaceCache::Face{style.face->file(), style.face->index()}, config);
}

void ListingFonts::LoadCandidates(Style& style) const {
  if (style.sorted) return;
  style.sorted = true;
  // A face from the cache has come without fontconfig: it is loaded now.
  if (!SharedConfig()) return;
  if (!style.pattern)
    style.pattern = StylePattern(family_name_, style.bold, style.italic);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted =
      FcFontSort(SharedConfig(), style.pattern, FcFalse, nullptr, &result);
  if (!sorted) return;
  for (int k = 0; k < sorted->nfont; ++k) {
    FcPattern* font = sorted->fonts[k];
    FcCharSet* charset = nullptr;
    Candidate candidate;
    if (!Usable(font) || !FileOf(font, candidate.file, candidate.index) ||
        FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch)
      continue;
    candidate.charset = FcCharSetCopy(charset);
    style.candidates.push_back(std::move(candidate));
  }
  FcFontSetDestroy(sorted);
}

ListingFonts::~ListingFonts() = default;

ListingFonts::Style& ListingFonts::StyleOf(bool bold, bool italic) const {
  Style& style = *styles_[(bold ? 1 : 0) + (italic ? 2 : 0)];
  if (!style.face) LoadStyle(style, bold, italic);
  return style;
}

const OutlineFont& ListingFonts::Face(bool bold, bool italic) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return *StyleOf(bold, italic).face;
}

const OutlineFont* ListingFonts::Open(const std::string& file, int index) const {
  const std::string key = file + ":" + std::to_string(index);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second.get();
  auto impl = std::make_unique<OutlineFont::Impl>();
  int error = 0;
  impl->bytes = MapShared(file, error);
  if (!impl->bytes || impl->bytes->bytes().empty()) return nullptr;
  if (FT_Init_FreeType(&impl->library) != 0) return nullptr;
  const std::string_view bytes = impl->bytes->bytes();
  if (FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), index, &impl->face) != 0) {
    impl->face = nullptr;
    return nullptr;
  }
  std::unique_ptr<OutlineFont> font(new OutlineFont(std::move(impl), file, index));
  const OutlineFont* raw = font.get();
  fonts_.emplace(key, std::move(font));
  return raw;
}

ListingFonts::Choice ListingFonts::Find(char32_t code, bool bold, bool italic) {
  std::lock_guard<std::mutex> lock(mutex_);
  Style& style = StyleOf(bold, italic);
  // The face's own character map answers as fast as a cache would: only
  // the search among the fallbacks is kept.
  Choice choice{style.face, style.face->GlyphIndex(code), false};
  if (choice.glyph != 0) return choice;
  auto it = style.choices.find(code);
  if (it != style.choices.end()) return it->second;
  LoadCandidates(style);
  for (const Candidate& candidate : style.candidates) {
    if (!FcCharSetHasChar(candidate.charset, code)) continue;
    const OutlineFont* font = Open(candidate.file, candidate.index);
    if (!font || font == style.face) continue;
    const unsigned glyph = font->GlyphIndex(code);
    if (glyph == 0) continue;
    choice = Choice{font, glyph, true};
    break;
  }
  style.choices.emplace(code, choice);
  return choice;
}

}  // namespace vekpage

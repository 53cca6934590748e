#include "pdf/embedded_font.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "harfbuzz/opentype_subset.h"
#include "os/shared_mapping.h"
#include "pdf/pdf_syntax.h"
#include "pdf/pdf_types.h"
#include "pdf/truetype_subset.h"

namespace vekpage {

namespace {

// Code numbers below kOneByteCodes take one byte, the others two, with a
// first byte from kFirstOfTwo on.
constexpr unsigned kOneByteCodes = kOneByteGlyphCodes;
constexpr unsigned kFirstOfTwo = kOneByteGlyphCodes;
static_assert(kOneByteCodes + (256 - kFirstOfTwo) * 256 == kGlyphCodes);

// The bytes of code number `code` into `bytes`; their count.
int CodeBytes(unsigned code, unsigned char* bytes) {
  if (code < kOneByteCodes) {
    bytes[0] = static_cast<unsigned char>(code);
    return 1;
  }
  code -= kOneByteCodes;
  bytes[0] = static_cast<unsigned char>(kFirstOfTwo + (code >> 8));
  bytes[1] = static_cast<unsigned char>(code & 0xFF);
  return 2;
}

// The code spaces of a font's Encoding and ToUnicode map when its code
// numbers go up to `count` - 1: that of two bytes only when some code is
// that long.
void AppendCodeSpaces(std::string& out, std::size_t count) {
  if (count > kOneByteCodes) {
    out += "2 begincodespacerange\n<00><DF>\n<E000><FFFF>\nendcodespacerange\n";
  } else {
    out += "1 begincodespacerange\n<00><DF>\nendcodespacerange\n";
  }
}

// Whether code numbers `a` and `b` = `a` + 1 differ in their last byte
// only, as the codes of one line of a CMap's range must.
bool SameRow(unsigned a, unsigned b) {
  if (b < kOneByteCodes) return true;
  if (a < kOneByteCodes) return false;
  return (b - kOneByteCodes) % 256 != 0;
}

// A line of a CMap: codes `first` to `last` map to `to` and on.
struct MapRun {
  unsigned first, last;
  char32_t to;
};

// The runs of `pairs` (code number, value; by code): consecutive codes of
// one row whose values go up by one, where `joins` allows a value to follow
// the one before.
template <typename Joins>
std::vector<MapRun> Runs(const std::vector<std::pair<unsigned, char32_t>>& pairs,
                         Joins joins) {
  std::vector<MapRun> runs;
  for (const auto& [code, value] : pairs) {
    if (!runs.empty()) {
      MapRun& run = runs.back();
      if (code == run.last + 1 && SameRow(run.last, code) &&
          value == run.to + (code - run.first) && joins(value)) {
        run.last = code;
        continue;
      }
    }
    runs.push_back(MapRun{code, code, value});
  }
  return runs;
}

// Appends `runs` as lines of single codes (`single`: "bfchar", "cidchar")
// and of ranges (`range`), at most 100 in a block; `value` writes a value.
template <typename Value>
void AppendRuns(std::string& out, const std::vector<MapRun>& runs, const char* single,
                const char* range, Value value) {
  for (const bool ranges : {false, true}) {
    std::vector<const MapRun*> lines;
    for (const MapRun& run : runs) {
      if ((run.last > run.first) == ranges) lines.push_back(&run);
    }
    for (std::size_t i = 0; i < lines.size(); i += 100) {
      const std::size_t n = std::min<std::size_t>(100, lines.size() - i);
      AppendInt(out, static_cast<long long>(n));
      out += ranges ? " begin" : " begin";
      out += ranges ? range : single;
      out += '\n';
      for (std::size_t k = i; k < i + n; ++k) {
        out += '<';
        AppendGlyphCodeHex(out, static_cast<std::uint16_t>(lines[k]->first));
        out += '>';
        if (ranges) {
          out += '<';
          AppendGlyphCodeHex(out, static_cast<std::uint16_t>(lines[k]->last));
          out += '>';
        }
        out += ' ';
        value(out, lines[k]->to);
        out += '\n';
      }
      out += "end";
      out += ranges ? range : single;
      out += '\n';
    }
  }
}

constexpr const char* kCMapEnd =
    "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";

// The Type0 font `name` over the CID font `descendant`; `encoding` is what
// follows /Encoding ("/Identity-H", or a reference written out).
std::string Type0FontObject(const std::string& name, const std::string& encoding,
                            int descendant, int to_unicode) {
  std::string s = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding" + encoding +
                  "/DescendantFonts[";
  AppendInt(s, descendant);
  s += " 0 R]/ToUnicode ";
  AppendInt(s, to_unicode);
  s += " 0 R>>\nendobj\n";
  return s;
}

// The CID font's dictionary up to its glyph map and widths.
std::string CidFontHead(bool cff, const std::string& name, int descriptor) {
  std::string s = cff ? "<</Type/Font/Subtype/CIDFontType0/BaseFont/"
                      : "<</Type/Font/Subtype/CIDFontType2/BaseFont/";
  s += name;
  s += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement "
       "0>>/FontDescriptor ";
  AppendInt(s, descriptor);
  s += " 0 R";
  return s;
}

}  // namespace

void AppendGlyphNumber(std::string& out, std::uint16_t glyph) {
  char bytes[kMostGlyphCodeBytes];
  out.append(bytes, PutGlyphNumber(bytes, glyph));
}

void AppendGlyphCode(std::string& out, std::uint16_t code) {
  char bytes[kMostGlyphCodeBytes];
  out.append(bytes, PutGlyphCode(bytes, code));
}

void AppendGlyphCodeHex(std::string& out, std::uint16_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  unsigned char bytes[3];
  const int n = CodeBytes(code, bytes);
  for (int i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
}

EmbeddedFont::EmbeddedFont(const std::string& file, int index)
    : file_(file), index_(index) {
  int error = 0;
  bytes_ = MapShared(file, error);
  if (!bytes_ || !face_.Open(bytes_->bytes(), index))
    throw PdfError("Cannot load the font " + file);
  const unsigned glyphs = face_.GlyphCount();
  const bool has_glyf = !face_.Table(SfntTag("glyf")).empty();
  cff_ = !has_glyf && !face_.Table(SfntTag("CFF ")).empty();
  if (glyphs == 0 || (!has_glyf && !cff_)) throw PdfError("Cannot load the font " + file);
  upem_ = face_.UnitsPerEm();
  widths_.resize(glyphs);
  LoadMetrics();
  state_.assign(glyphs, kUnused);
  codes_.assign(glyphs, kNoGlyphCode);
  // The codes of printable ASCII are kept for its glyphs.
  ascii_glyphs_.assign(kAsciiCodes, kNoGlyph);
  for (const auto& [code, glyph] :
       face_.CharacterMap(kFirstAscii, kFirstAscii + kAsciiCodes)) {
    if (glyph < glyphs) ascii_glyphs_[code - kFirstAscii] = glyph;
  }
}

EmbeddedFont::~EmbeddedFont() = default;

void EmbeddedFont::LoadMetrics() {
  const std::vector<int> advances = face_.Advances();
  for (std::size_t g = 0; g < widths_.size(); ++g) widths_[g] = Scale(advances[g]);
  ascent_ = static_cast<int>(std::lround(Scale(face_.Ascender())));
  descent_ = static_cast<int>(std::lround(Scale(face_.Descender())));
  cap_height_ = ascent_;
  if (const int cap = face_.CapHeight(); cap > 0)
    cap_height_ = static_cast<int>(std::lround(Scale(cap)));
  const std::string_view head = face_.Table(SfntTag("head"));
  if (head.size() >= 44) {
    for (int i = 0; i < 4; ++i) {
      bbox_[i] = static_cast<int>(
          std::lround(Scale(SfntS16(head, 36 + 2 * static_cast<std::size_t>(i)))));
    }
  }
  const std::string_view post = face_.Table(SfntTag("post"));
  if (post.size() >= 16) {
    italic_angle_ = static_cast<std::int32_t>(SfntU32(post, 4)) / 65536.0;
    fixed_pitch_ = SfntU32(post, 12) != 0;
  }
  ps_name_ = NameToken(face_.PostScriptName());
}

void EmbeddedFont::MarkPending(std::uint16_t glyph) {
  state_[glyph] = kPending;
  touched_ = true;
  if (codes_[glyph] != kNoGlyphCode) return;
  // The glyph of a printable ASCII character has that character's code;
  // any other the next code number free.
  std::uint16_t code = kNoGlyphCode;
  for (unsigned c = 0; c < ascii_glyphs_.size(); ++c) {
    if (ascii_glyphs_[c] == glyph) {
      code = static_cast<std::uint16_t>(kFirstAscii + c);
      break;
    }
  }
  if (code == kNoGlyphCode) {
    if (next_code_ == kFirstAscii) next_code_ = kFirstAscii + kAsciiCodes;
    if (next_code_ >= kGlyphCodes) {
      // Beyond the codes: the second font object shows it by its number.
      codes_[glyph] = kGlyphCodes;
      overflow_.push_back(glyph);
      return;
    }
    code = next_code_++;
  }
  codes_[glyph] = code;
  if (glyph_of_code_.size() <= code) glyph_of_code_.resize(code + 1u, kNoGlyph);
  glyph_of_code_[code] = glyph;
}

void EmbeddedFont::MarkUsed(std::uint16_t glyph) {
  state_[glyph] = kUsed;
  used_ = true;
}

void EmbeddedFont::ResetUse() {
  if (touched_) std::fill(state_.begin(), state_.end(), kUnused);
  for (std::uint16_t glyph : glyph_of_code_) {
    if (glyph != kNoGlyph) codes_[glyph] = kNoGlyphCode;
  }
  for (std::uint16_t glyph : overflow_) codes_[glyph] = kNoGlyphCode;
  glyph_of_code_.clear();
  overflow_.clear();
  next_code_ = 0;
  touched_ = false;
  used_ = false;
}

std::string EmbeddedFont::Subset(const std::vector<unsigned>& glyphs,
                                 std::vector<std::uint16_t>& new_ids) const {
  // TrueType outlines by our own subsetter, which needs no library loaded;
  // CFF outlines keep their glyph numbers, their CIDs being glyph numbers.
  std::string program =
      cff_ ? SubsetWithHarfBuzz(bytes_->bytes(), index_, glyphs, true, new_ids)
           : SubsetTrueType(face_, glyphs, new_ids);
  if (program.empty()) throw PdfError("Cannot embed the font " + file_);
  return program;
}

std::vector<std::pair<unsigned, char32_t>> EmbeddedFont::UsedCodes() const {
  std::vector<std::pair<unsigned, char32_t>> used;
  for (std::size_t code = 0; code < glyph_of_code_.size(); ++code) {
    const std::uint16_t g = glyph_of_code_[code];
    if (g != kNoGlyph && state_[g] == kUsed)
      used.emplace_back(static_cast<unsigned>(code), g);
  }
  return used;
}

void EmbeddedFont::LoadUnicodes() {
  if (unicode_read_) return;
  // The glyph of a printable ASCII character reads as that character.
  // Every other glyph reads as the first character that the font's map
  // gives it, one that no character has (the missing-glyph box) as U+FFFD:
  // the map is read through once some glyph drawn is no ASCII one.
  bool all_ascii = overflow_.empty();
  for (std::size_t code = 0; code < glyph_of_code_.size() && all_ascii; ++code) {
    const std::uint16_t g = glyph_of_code_[code];
    all_ascii = g == kNoGlyph || state_[g] != kUsed ||
                (code >= kFirstAscii && code < kFirstAscii + kAsciiCodes);
  }
  if (all_ascii && !unicode_.empty()) return;
  unicode_.assign(state_.size(), 0);
  if (!all_ascii) {
    for (const auto& [code, glyph] : face_.CharacterMap()) {
      if (glyph < unicode_.size() && unicode_[glyph] == 0) unicode_[glyph] = code;
    }
    unicode_read_ = true;
  }
  // Backwards, so that a glyph of two characters reads as the first, whose
  // code it has.
  for (unsigned c = kAsciiCodes; c-- > 0;) {
    if (ascii_glyphs_[c] != kNoGlyph) unicode_[ascii_glyphs_[c]] = kFirstAscii + c;
  }
}

std::string EmbeddedFont::ToUnicodeMap() {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n";
  AppendCodeSpaces(cmap, glyph_of_code_.size());
  LoadUnicodes();
  std::vector<std::pair<unsigned, char32_t>> pairs = UsedCodes();
  for (auto& [code, value] : pairs)
    value = unicode_[value] == 0 ? 0xFFFD : unicode_[value];
  // A range of characters goes up in the last byte of one UTF-16 unit.
  const std::vector<MapRun> runs =
      Runs(pairs, [](char32_t u) { return u <= 0xFFFF && (u & 0xFF) != 0; });
  AppendRuns(cmap, runs, "bfchar", "bfrange", [](std::string& out, char32_t u) {
    out += '<';
    AppendUtf16Hex(out, u);
    out += '>';
  });
  return cmap + kCMapEnd;
}

std::string EmbeddedFont::EncodingMap(
    const std::string& name,
    const std::vector<std::pair<unsigned, char32_t>>& cids) const {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>def\n"
      "/CMapName/" +
      name + " def\n/CMapType 1 def\n";
  AppendCodeSpaces(cmap, glyph_of_code_.size());
  AppendRuns(cmap, Runs(cids, [](char32_t) { return true; }), "cidchar", "cidrange",
             [](std::string& out, char32_t cid) { AppendInt(out, cid); });
  return cmap + kCMapEnd;
}

bool EmbeddedFont::AnyOverflowUsed() const {
  return std::any_of(overflow_.begin(), overflow_.end(),
                     [&](std::uint16_t g) { return state_[g] == kUsed; });
}

void EmbeddedFont::Write(int object, int overflow, PdfObjectWriter& objects,
                         Deflater& deflater) {
  std::vector<unsigned> glyphs;
  for (std::size_t g = 0; g < state_.size(); ++g) {
    if (state_[g] == kUsed || g == 0) glyphs.push_back(static_cast<unsigned>(g));
  }
  std::vector<std::uint16_t> new_ids;
  const std::string program = Subset(glyphs, new_ids);

  // A subset's name starts with a tag of six capitals that differs between
  // subsets of one font.
  std::uint32_t hash = 2166136261u;
  for (unsigned g : glyphs) hash = (hash ^ g) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  const std::string name = tag + '+' + ps_name_;
  const std::string cmap_name = "Vekpage-" + tag;

  // A glyph's CID is its number in the subset: CFF outlines keep their
  // numbers, TrueType ones are numbered anew (in the same order).
  std::vector<unsigned> cid_of_glyph(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    cid_of_glyph[i] = cff_ ? glyphs[i] : new_ids[i];
  std::vector<std::pair<unsigned, char32_t>> cids = UsedCodes();
  for (auto& [code, glyph] : cids) {
    const auto at = std::lower_bound(glyphs.begin(), glyphs.end(), glyph);
    glyph = cid_of_glyph[static_cast<std::size_t>(at - glyphs.begin())];
  }

  const int cid_font = objects.NewObject(), descriptor = objects.NewObject(),
            file = objects.NewObject(), to_unicode = objects.NewObject(),
            encoding = objects.NewObject();
  std::string s;
  objects.StartObject(object);
  std::string encoding_ref = " ";
  AppendInt(encoding_ref, encoding);
  encoding_ref += " 0 R";
  objects.Emit(Type0FontObject(name, encoding_ref, cid_font, to_unicode));

  objects.StartObject(cid_font);
  s = CidFontHead(cff_, name, descriptor);
  if (!cff_) s += "/CIDToGIDMap/Identity";
  // Whole units, as PDF producers write them: text is placed by the exact
  // advances, so a line drifts by less than a pixel at most. The width
  // most glyphs have is the default (all of a fixed-pitch face's); the
  // others by runs of consecutive CIDs: c [w1 w2 ...].
  std::vector<long> widths(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    widths[i] = std::lround(widths_[glyphs[i]]);
  std::vector<long> sorted = widths;
  std::sort(sorted.begin(), sorted.end());
  long common = sorted[0];
  for (std::size_t i = 0, best = 0; i < sorted.size();) {
    const std::size_t j = static_cast<std::size_t>(
        std::upper_bound(sorted.begin() + static_cast<std::ptrdiff_t>(i), sorted.end(),
                         sorted[i]) -
        sorted.begin());
    if (j - i > best) {
      best = j - i;
      common = sorted[i];
    }
    i = j;
  }
  s += "/DW ";
  AppendInt(s, common);
  std::string runs;
  for (std::size_t i = 0; i < glyphs.size();) {
    if (widths[i] == common) {
      ++i;
      continue;
    }
    std::size_t j = i;
    AppendInt(runs, cid_of_glyph[i]);
    runs += '[';
    while (j < glyphs.size() && widths[j] != common &&
           cid_of_glyph[j] == cid_of_glyph[i] + (j - i)) {
      if (j > i) runs += ' ';
      AppendInt(runs, widths[j]);
      ++j;
    }
    runs += ']';
    i = j;
  }
  if (!runs.empty()) s += "/W[" + runs + ']';
  s += ">>\nendobj\n";
  objects.Emit(s);

  objects.StartObject(descriptor);
  s = "<</Type/FontDescriptor/FontName/" + name + "/Flags ";
  AppendInt(s, 4 | (fixed_pitch_ ? 1 : 0) | (italic_angle_ != 0 ? 64 : 0));
  s += "/FontBBox[";
  for (int i = 0; i < 4; ++i) {
    if (i) s += ' ';
    AppendInt(s, bbox_[i]);
  }
  s += "]/ItalicAngle ";
  AppendReal(s, italic_angle_);
  s += "/Ascent ";
  AppendInt(s, ascent_);
  s += "/Descent ";
  AppendInt(s, descent_);
  s += "/CapHeight ";
  AppendInt(s, cap_height_);
  s += "/StemV 80";
  s += cff_ ? "/FontFile3 " : "/FontFile2 ";
  AppendInt(s, file);
  s += " 0 R>>\nendobj\n";
  objects.Emit(s);

  std::string packed;
  deflater.Compress(program, packed);
  s = "/Filter/FlateDecode";
  if (cff_) {
    s += "/Subtype/OpenType";
  } else {
    s += "/Length1 ";
    AppendInt(s, static_cast<long long>(program.size()));
  }
  objects.WriteStream(file, s, packed);

  deflater.Compress(ToUnicodeMap(), packed);
  objects.WriteStream(to_unicode, "/Filter/FlateDecode", packed);

  deflater.Compress(EncodingMap(cmap_name, cids), packed);
  objects.WriteStream(
      encoding,
      "/Type/CMap/CMapName/" + cmap_name +
          "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement "
          "0>>/Filter/FlateDecode",
      packed);
  if (overflow == 0) return;

  // The second font object: the glyphs beyond the codes by their numbers in
  // the whole face, which the CIDToGIDMap of TrueType outlines finds in the
  // subset; its own widths, and the same font program.
  std::vector<unsigned> extra;
  for (std::uint16_t g : overflow_) {
    if (state_[g] == kUsed) extra.push_back(g);
  }
  std::sort(extra.begin(), extra.end());
  const auto subset_id = [&](unsigned g) {
    return new_ids[static_cast<std::size_t>(
        std::lower_bound(glyphs.begin(), glyphs.end(), g) - glyphs.begin())];
  };
  const int extra_cid_font = objects.NewObject(), extra_to_unicode = objects.NewObject();
  const int extra_map = cff_ ? 0 : objects.NewObject();
  objects.StartObject(overflow);
  objects.Emit(Type0FontObject(name, "/Identity-H", extra_cid_font, extra_to_unicode));

  objects.StartObject(extra_cid_font);
  s = CidFontHead(cff_, name, descriptor);
  if (!cff_) {
    s += "/CIDToGIDMap ";
    AppendInt(s, extra_map);
    s += " 0 R";
  }
  s += "/DW ";
  AppendInt(s, common);
  s += "/W[";
  for (unsigned g : extra) {
    AppendInt(s, g);
    s += '[';
    AppendInt(s, std::lround(widths_[g]));
    s += ']';
  }
  s += "]>>\nendobj\n";
  objects.Emit(s);

  if (!cff_) {
    std::string map_bytes(2 * (extra.back() + 1), '\0');
    for (unsigned g : extra) {
      const std::uint16_t id = subset_id(g);
      map_bytes[2 * g] = static_cast<char>(id >> 8);
      map_bytes[2 * g + 1] = static_cast<char>(id & 0xFF);
    }
    deflater.Compress(map_bytes, packed);
    objects.WriteStream(extra_map, "/Filter/FlateDecode", packed);
  }

  LoadUnicodes();
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  for (std::size_t i = 0; i < extra.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, extra.size() - i);
    AppendInt(cmap, static_cast<long long>(n));
    cmap += " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      cmap += '<';
      AppendHex4(cmap, extra[k]);
      cmap += "><";
      AppendUtf16Hex(cmap, unicode_[extra[k]] == 0 ? 0xFFFD : unicode_[extra[k]]);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += kCMapEnd;
  deflater.Compress(cmap, packed);
  objects.WriteStream(extra_to_unicode, "/Filter/FlateDecode", packed);
}

}  // namespace vekpage

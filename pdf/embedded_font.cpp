#include "pdf/embedded_font.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "pdf/pdf_syntax.h"
#include "pdf/pdf_types.h"

namespace vekpage {

namespace {

std::uint16_t ReadU16(const char* p) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                    static_cast<unsigned char>(p[1]));
}

std::int16_t ReadS16(const char* p) { return static_cast<std::int16_t>(ReadU16(p)); }

std::uint32_t ReadU32(const char* p) {
  return (static_cast<std::uint32_t>(ReadU16(p)) << 16) | ReadU16(p + 2);
}

}  // namespace

void AppendGlyphCode(std::string& out, std::uint16_t glyph) { AppendHex4(out, glyph); }

EmbeddedFont::EmbeddedFont(const std::string& file, int index)
    : file_(file), index_(index) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
  if (blob == nullptr) throw PdfError("Cannot load the font " + file);
  face_.reset(hb_face_create(blob, static_cast<unsigned>(index)));
  hb_blob_destroy(blob);
  const unsigned glyphs = hb_face_get_glyph_count(face_.get());
  hb_blob_t* glyf = hb_face_reference_table(face_.get(), HB_TAG('g', 'l', 'y', 'f'));
  hb_blob_t* cff = hb_face_reference_table(face_.get(), HB_TAG('C', 'F', 'F', ' '));
  const bool has_glyf = hb_blob_get_length(glyf) > 0;
  cff_ = !has_glyf && hb_blob_get_length(cff) > 0;
  hb_blob_destroy(glyf);
  hb_blob_destroy(cff);
  if (glyphs == 0 || glyphs > 0xFFFF || (!has_glyf && !cff_)) {
    throw PdfError("Cannot load the font " + file);
  }
  upem_ = hb_face_get_upem(face_.get());
  widths_.resize(glyphs);
  LoadMetrics();
  state_.assign(glyphs, kUnused);
}

EmbeddedFont::~EmbeddedFont() = default;

void EmbeddedFont::FaceDeleter::operator()(hb_face_t* face) const {
  hb_face_destroy(face);
}

void EmbeddedFont::LoadMetrics() {
  hb_font_t* hb_font = hb_font_create(face_.get());
  hb_font_set_scale(hb_font, static_cast<int>(upem_), static_cast<int>(upem_));
  for (unsigned g = 0; g < widths_.size(); ++g) {
    widths_[g] = Scale(hb_font_get_glyph_h_advance(hb_font, g));
  }
  hb_position_t v = 0;
  if (hb_ot_metrics_get_position(hb_font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
    ascent_ = static_cast<int>(std::lround(Scale(v)));
  if (hb_ot_metrics_get_position(hb_font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
    descent_ = static_cast<int>(std::lround(Scale(v)));
  cap_height_ = ascent_;
  if (hb_ot_metrics_get_position(hb_font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v) && v > 0)
    cap_height_ = static_cast<int>(std::lround(Scale(v)));
  hb_font_destroy(hb_font);

  hb_blob_t* head = hb_face_reference_table(face_.get(), HB_TAG('h', 'e', 'a', 'd'));
  unsigned length = 0;
  const char* data = hb_blob_get_data(head, &length);
  if (length >= 44) {
    for (int i = 0; i < 4; ++i)
      bbox_[i] = static_cast<int>(std::lround(Scale(ReadS16(data + 36 + 2 * i))));
  }
  hb_blob_destroy(head);
  hb_blob_t* post = hb_face_reference_table(face_.get(), HB_TAG('p', 'o', 's', 't'));
  data = hb_blob_get_data(post, &length);
  if (length >= 16) {
    italic_angle_ = static_cast<std::int32_t>(ReadU32(data + 4)) / 65536.0;
    fixed_pitch_ = ReadU32(data + 12) != 0;
  }
  hb_blob_destroy(post);
  char name[128];
  unsigned name_size = sizeof name;
  if (hb_ot_name_get_utf8(face_.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID,
                          &name_size, name) > 0) {
    ps_name_ = name;
  }
  ps_name_ = NameToken(ps_name_);
}

void EmbeddedFont::MarkPending(std::uint16_t glyph) {
  state_[glyph] = kPending;
  touched_ = true;
}

void EmbeddedFont::MarkUsed(std::uint16_t glyph) {
  state_[glyph] = kUsed;
  used_ = true;
}

void EmbeddedFont::ResetUse() {
  if (touched_) std::fill(state_.begin(), state_.end(), kUnused);
  touched_ = false;
  used_ = false;
}

std::string EmbeddedFont::Subset(const std::vector<unsigned>& glyphs,
                                 std::vector<std::uint16_t>& new_ids) const {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) throw std::bad_alloc();
  hb_set_t* set = hb_subset_input_glyph_set(input);
  for (unsigned g : glyphs) hb_set_add(set, g);
  // CFF outlines keep their glyph numbers: their CIDs are glyph numbers.
  hb_subset_input_set_flags(
      input, HB_SUBSET_FLAGS_NOTDEF_OUTLINE | (cff_ ? HB_SUBSET_FLAGS_RETAIN_GIDS : 0));
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face_.get(), input);
  hb_subset_input_destroy(input);
  if (plan == nullptr) throw PdfError("Cannot embed the font " + file_);
  new_ids.assign(glyphs.size(), 0);
  const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const hb_codepoint_t n = hb_map_get(map, glyphs[i]);
    new_ids[i] = n == HB_MAP_VALUE_INVALID ? 0 : static_cast<std::uint16_t>(n);
  }
  hb_face_t* subset = hb_subset_plan_execute_or_fail(plan);
  hb_subset_plan_destroy(plan);
  if (subset == nullptr) throw PdfError("Cannot embed the font " + file_);
  hb_blob_t* blob = hb_face_reference_blob(subset);
  hb_face_destroy(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::string program(data, length);
  hb_blob_destroy(blob);
  if (program.empty()) throw PdfError("Cannot embed the font " + file_);
  return program;
}

std::string EmbeddedFont::ToUnicodeMap(const std::vector<unsigned>& glyphs) {
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
      "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  // Every glyph reads as the first character that the font's map gives it;
  // one that no character has (the missing-glyph box) as U+FFFD.
  if (unicode_.empty()) {
    unicode_.assign(state_.size(), 0);
    hb_set_t* codes = hb_set_create();
    hb_face_collect_unicodes(face_.get(), codes);
    hb_font_t* hb_font = hb_font_create(face_.get());
    for (hb_codepoint_t code = HB_SET_VALUE_INVALID; hb_set_next(codes, &code);) {
      hb_codepoint_t glyph = 0;
      if (hb_font_get_nominal_glyph(hb_font, code, &glyph) && glyph < unicode_.size() &&
          unicode_[glyph] == 0) {
        unicode_[glyph] = code;
      }
    }
    hb_font_destroy(hb_font);
    hb_set_destroy(codes);
  }
  std::vector<std::pair<unsigned, char32_t>> entries;
  for (unsigned g : glyphs) {
    if (state_[g] != kUsed) continue;
    entries.emplace_back(g, unicode_[g] == 0 ? 0xFFFD : unicode_[g]);
  }
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
    AppendInt(cmap, static_cast<long long>(n));
    cmap += " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k) {
      cmap += '<';
      AppendGlyphCode(cmap, static_cast<std::uint16_t>(entries[k].first));
      cmap += "><";
      AppendUtf16Hex(cmap, entries[k].second);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
  return cmap;
}

void EmbeddedFont::Write(int object, PdfObjectWriter& objects, Deflater& deflater) {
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
  std::string name;
  for (int i = 0; i < 6; ++i) {
    name += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  name += '+';
  name += ps_name_;

  const int cid_font = objects.NewObject(), descriptor = objects.NewObject(),
            file = objects.NewObject(), to_unicode = objects.NewObject();
  const int cid_map = cff_ ? 0 : objects.NewObject();
  std::string s;
  objects.StartObject(object);
  s = "<</Type/Font/Subtype/Type0/BaseFont/" + name +
      "/Encoding/Identity-H/DescendantFonts[";
  AppendInt(s, cid_font);
  s += " 0 R]/ToUnicode ";
  AppendInt(s, to_unicode);
  s += " 0 R>>\nendobj\n";
  objects.Emit(s);

  objects.StartObject(cid_font);
  s = cff_ ? "<</Type/Font/Subtype/CIDFontType0/BaseFont/"
           : "<</Type/Font/Subtype/CIDFontType2/BaseFont/";
  s += name;
  s += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement "
       "0>>/FontDescriptor ";
  AppendInt(s, descriptor);
  s += " 0 R";
  if (!cff_) {
    s += "/CIDToGIDMap ";
    AppendInt(s, cid_map);
    s += " 0 R";
  }
  // Widths by runs of consecutive glyph numbers: c [w1 w2 ...].
  s += "/W[";
  for (std::size_t i = 0; i < glyphs.size();) {
    std::size_t j = i;
    AppendInt(s, glyphs[i]);
    s += '[';
    while (j < glyphs.size() && glyphs[j] == glyphs[i] + (j - i)) {
      if (j > i) s += ' ';
      // Whole units, as PDF producers write them: text is placed by the
      // exact advances, so a line drifts by less than a pixel at most.
      AppendInt(s, std::lround(widths_[glyphs[j]]));
      ++j;
    }
    s += ']';
    i = j;
  }
  s += "]>>\nendobj\n";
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

  if (!cff_) {
    // CIDs are the glyph numbers of the whole font; the map finds each in
    // the subset.
    std::string map_bytes(2 * (glyphs.back() + 1), '\0');
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      map_bytes[2 * glyphs[i]] = static_cast<char>(new_ids[i] >> 8);
      map_bytes[2 * glyphs[i] + 1] = static_cast<char>(new_ids[i] & 0xFF);
    }
    deflater.Compress(map_bytes, packed);
    objects.WriteStream(cid_map, "/Filter/FlateDecode", packed);
  }

  deflater.Compress(ToUnicodeMap(glyphs), packed);
  objects.WriteStream(to_unicode, "/Filter/FlateDecode", packed);
}

}  // namespace vekpage

/*
 * Builds a smaller TrueType font that holds the glyphs asked for, the parts their composites use,
 * and glyph 0. It first finds the glyphs to keep by following composites, then numbers them anew
 * in their old order, and from that numbering rewrites the outlines, offsets, metrics and counts.
 * Last it lays the tables out behind a fresh directory and patches the checksum in head, which
 * needs the rest of the font to be final. Checks made in the early steps are relied on by the
 * later ones, so their order matters.
 */
#include "pdf/truetype_subset.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace vekpage {

namespace {

// The flags of a composite glyph's component.
constexpr unsigned kArgsAreWords = 0x0001;
constexpr unsigned kHaveScale = 0x0008;
constexpr unsigned kMoreComponents = 0x0020;
constexpr unsigned kHaveXYScale = 0x0040;
constexpr unsigned kHaveTwoByTwo = 0x0080;

// Overwrites two bytes in place, so both must already exist in `out`.
void PutU16(std::string& out, std::size_t at, unsigned v) {
  out[at] = static_cast<char>((v >> 8) & 0xFF);
  out[at + 1] = static_cast<char>(v & 0xFF);
}

// The sum of the table's big-endian 32-bit words, zeros after its end.
std::uint32_t Checksum(std::string_view table) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(table.data());
  for (; i + 4 <= table.size(); i += 4) {
    sum += (static_cast<std::uint32_t>(p[i]) << 24) |
           (static_cast<std::uint32_t>(p[i + 1]) << 16) |
           (static_cast<std::uint32_t>(p[i + 2]) << 8) | p[i + 3];
  }
  // Runs at most once, for a tail of one to three bytes: 12 34 56 (hex) counts as the word
  // 0x12345600.
  for (; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = (word << 8) |
             (i + k < table.size() ? static_cast<unsigned char>(table[i + k]) : 0u);
    }
    sum += word;
  }
  return sum;
}

// The offsets of the glyphs in glyf, by loca (count + 1 of them); empty
// when they go backwards or past the table.
std::vector<std::uint32_t> GlyphOffsets(const SfntFace& face, unsigned count,
                                        std::size_t glyf_size) {
  const std::string_view loca = face.Table(SfntTag("loca"));
  const bool long_offsets = SfntS16(face.Table(SfntTag("head")), 50) != 0;
  const std::size_t entry = long_offsets ? 4 : 2;
  // One entry more than the glyphs, as each glyph ends where the next begins and the last needs an
  // end too.
  if (loca.size() < entry * (static_cast<std::size_t>(count) + 1)) return {};
  std::vector<std::uint32_t> offsets(count + 1u);
  for (std::size_t g = 0; g <= count; ++g) {
    // The short form stores half the offset: an entry of 100 means byte 200.
    offsets[g] = long_offsets ? SfntU32(loca, 4 * g) : 2u * SfntU16(loca, 2 * g);
    // Rising offsets within glyf are what lets SubsetTrueType subtract neighbours and cut out a
    // glyph without wrapping below zero.
    if ((g > 0 && offsets[g] < offsets[g - 1]) || offsets[g] > glyf_size) return {};
  }
  return offsets;
}

// Calls `component(at)` with the offset in `glyph` of each glyph number of
// a composite glyph's components; false when the components reach past
// the glyph's bytes.
template <typename Component>
bool ForEachComponent(std::string_view glyph, Component component) {
  // Components start after the glyph's 10-byte header, the contour count and the bounding box.
  std::size_t at = 10;
  for (;;) {
    if (glyph.size() < at + 4) return false;
    const unsigned flags = SfntU16(glyph, at);
    component(at + 2);
    // Flags and glyph number take 4 bytes, then come two arguments as words or bytes, then an
    // optional transform. Flags 0x0029 (words, one scale, more to come) make 4 + 4 + 2 = 10 bytes.
    at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHaveScale) {
      at += 2;
    } else if (flags & kHaveXYScale) {
      at += 4;
    } else if (flags & kHaveTwoByTwo) {
      at += 8;
    }
    // The test at the top of the loop covers a component's tail only if another follows; the last
    // one is checked here. The callback has run by then, so callers must look at the result before
    // using what it gathered.
    if (!(flags & kMoreComponents)) return glyph.size() >= at;
  }
}

// A negative contour count marks a composite. A glyph with no bytes, such as a space, is not one.
bool IsComposite(std::string_view glyph) {
  return glyph.size() >= 10 && SfntS16(glyph, 0) < 0;
}

}  // namespace

// Returns an empty string, with new_ids empty, when a needed table is missing or damaged. On
// success new_ids runs parallel to `glyphs`.
std::string SubsetTrueType(const SfntFace& face, const std::vector<unsigned>& glyphs,
                           std::vector<std::uint16_t>& new_ids) {
  new_ids.clear();
  const std::string_view glyf = face.Table(SfntTag("glyf"));
  const std::string_view head = face.Table(SfntTag("head"));
  const std::string_view hhea = face.Table(SfntTag("hhea"));
  const std::string_view maxp = face.Table(SfntTag("maxp"));
  const std::string_view hmtx = face.Table(SfntTag("hmtx"));
  const unsigned count = face.GlyphCount();
  // The sizes cover the fields patched further down: head up to byte 51, hhea up to 35 and maxp up
  // to 5.
  if (glyf.empty() || head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 ||
      count == 0)
    return {};
  const std::vector<std::uint32_t> offsets = GlyphOffsets(face, count, glyf.size());
  if (offsets.empty()) return {};
  const auto bytes_of = [&](unsigned g) {
    return glyf.substr(offsets[g], offsets[g + 1] - offsets[g]);
  };

  // The glyphs asked for and, through composites, the glyphs they use.
  std::vector<bool> keep(count, false);
  // Glyph 0 too: a composite's parts come along, wherever it is.
  std::vector<unsigned> todo{0};
  keep[0] = true;
  for (unsigned g : glyphs) {
    // A glyph is marked when it is queued, not when it is visited, so duplicates and composites
    // that refer to each other enter the list once and the walk ends.
    if (g < count && !keep[g]) {
      keep[g] = true;
      todo.push_back(g);
    }
  }
  while (!todo.empty()) {
    const std::string_view glyph = bytes_of(todo.back());
    todo.pop_back();
    if (!IsComposite(glyph)) continue;
    bool fits = true;
    const bool whole = ForEachComponent(glyph, [&](std::size_t at) {
      const unsigned part = SfntU16(glyph, at);
      if (part >= count) {
        fits = false;
      } else if (!keep[part]) {
        keep[part] = true;
        todo.push_back(part);
      }
    });
    // One broken composite refuses the whole subset. The renumbering pass below depends on this:
    // it ignores ForEachComponent's result and indexes id_of with the component numbers unchecked.
    if (!whole || !fits) return {};
  }
  std::vector<std::uint16_t> id_of(count, 0);
  std::vector<unsigned> kept;
  // Going up through the old numbers keeps glyph 0 at 0. If 0, 5 and 9 are kept they become 0, 1
  // and 2.
  for (unsigned g = 0; g < count; ++g) {
    if (keep[g]) {
      id_of[g] = static_cast<std::uint16_t>(kept.size());
      kept.push_back(g);
    }
  }

  // glyf and loca: each outline as it is, composites renumbered, every
  // glyph at an even offset so that loca's short form can tell it.
  std::string new_glyf;
  std::vector<std::size_t> new_offsets;
  for (unsigned g : kept) {
    new_offsets.push_back(new_glyf.size());
    const std::string_view glyph = bytes_of(g);
    const std::size_t start = new_glyf.size();
    new_glyf.append(glyph);
    if (IsComposite(glyph)) {
      ForEachComponent(glyph, [&](std::size_t at) {
        // `at` counts from the glyph's start, so `start` moves it into the new table. The old
        // number is read from the source glyph, not from the copy being changed.
        PutU16(new_glyf, start + at, id_of[SfntU16(glyph, at)]);
      });
    }
    if (new_glyf.size() % 2 != 0) new_glyf += '\0';
  }
  new_offsets.push_back(new_glyf.size());
  // 0x1FFFE is 2 * 0xFFFF, the largest offset that a halved 16-bit entry can hold.
  const bool long_loca = new_glyf.size() > 0x1FFFE;
  std::string loca;
  for (std::size_t offset : new_offsets) {
    if (long_loca) {
      AppendSfntU32(loca, static_cast<std::uint32_t>(offset));
    } else {
      AppendSfntU16(loca, static_cast<unsigned>(offset / 2));
    }
  }

  // hmtx: a long metric for every glyph of the subset.
  const unsigned long_metrics =
      std::min<unsigned>(SfntU16(hhea, 34), static_cast<unsigned>(hmtx.size() / 4));
  // Glyphs past the long metrics repeat the last advance, so at least one must exist.
  if (long_metrics == 0) return {};
  std::string new_hmtx;
  for (unsigned g : kept) {
    if (g < long_metrics) {
      new_hmtx.append(hmtx.substr(4 * static_cast<std::size_t>(g), 4));
    } else {
      // Such a glyph has just a side bearing of its own, in the 2-byte entries after the long
      // metrics. With 3 long metrics, glyph 5 takes its advance from byte 8 and its bearing from
      // byte 12 + 2 * 2 = 16; a bearing past the table reads as 0.
      AppendSfntU16(new_hmtx, SfntU16(hmtx, 4 * static_cast<std::size_t>(long_metrics - 1)));
      AppendSfntU16(new_hmtx,
                SfntU16(hmtx, 4 * static_cast<std::size_t>(long_metrics) +
                                  2 * static_cast<std::size_t>(g - long_metrics)));
    }
  }
  const auto n = static_cast<unsigned>(kept.size());
  std::string new_hhea(hhea.substr(0, 36));
  // The count of long metrics equals the glyph count, since new_hmtx has a full 4-byte entry for
  // each kept glyph.
  PutU16(new_hhea, 34, n);
  std::string new_maxp(maxp);
  PutU16(new_maxp, 4, n);
  std::string new_head(head.substr(0, 54));
  // The field must be zero while the sums are taken, or the adjustment worked out from them would
  // be wrong.
  PutU16(new_head, 8, 0);  // checkSumAdjustment, set below
  PutU16(new_head, 10, 0);
  PutU16(new_head, 50, long_loca ? 1 : 0);
  std::string post;
  const std::string_view old_post = face.Table(SfntTag("post"));
  if (old_post.size() >= 32) {
    post.assign(old_post.substr(0, 32));
    PutU16(post, 0, 3);  // version 3: no glyph names
    PutU16(post, 2, 0);
  }

  std::vector<std::pair<std::uint32_t, std::string>> tables;
  tables.emplace_back(SfntTag("glyf"), std::move(new_glyf));
  tables.emplace_back(SfntTag("head"), std::move(new_head));
  tables.emplace_back(SfntTag("hhea"), std::move(new_hhea));
  tables.emplace_back(SfntTag("hmtx"), std::move(new_hmtx));
  tables.emplace_back(SfntTag("loca"), std::move(loca));
  tables.emplace_back(SfntTag("maxp"), std::move(new_maxp));
  if (!post.empty()) tables.emplace_back(SfntTag("post"), std::move(post));
  // Copied unchanged: the outlines keep their instructions, which may rely on the control values
  // and programs in these tables.
  for (const std::uint32_t t :
       {SfntTag("OS/2"), SfntTag("cvt "), SfntTag("fpgm"), SfntTag("prep")}) {
    const std::string_view table = face.Table(t);
    if (!table.empty()) tables.emplace_back(t, std::string(table));
  }
  // The directory must be in rising order of tag, as readers may search it by halves.
  std::sort(tables.begin(), tables.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  // The table directory, then the tables, each at a multiple of four.
  const auto table_count = static_cast<unsigned>(tables.size());
  // The largest power of two not above the table count, for the directory's search fields. With 11
  // tables: power 8, log2 3, then 128, 3 and 176 - 128 = 48 are written.
  unsigned power = 1, log2 = 0;
  while (power * 2 <= table_count) {
    power *= 2;
    ++log2;
  }
  std::string font;
  std::size_t total = 12 + 16 * tables.size();
  for (const auto& table : tables) total += (table.second.size() + 3) / 4 * 4;
  font.reserve(total);
  AppendSfntU32(font, 0x00010000);
  AppendSfntU16(font, table_count);
  AppendSfntU16(font, power * 16);
  AppendSfntU16(font, log2);
  AppendSfntU16(font, table_count * 16 - power * 16);
  std::size_t offset = 12 + 16 * static_cast<std::size_t>(table_count);
  std::size_t head_at = 0;
  // The whole font's sum: the directory's and the tables' own, as every
  // table starts at a multiple of four and is padded with zeros.
  std::uint32_t font_sum = 0;
  for (const auto& [tag, bytes] : tables) {
    const std::uint32_t sum = Checksum(bytes);
    font_sum += sum;
    AppendSfntU32(font, tag);
    AppendSfntU32(font, sum);
    AppendSfntU32(font, static_cast<std::uint32_t>(offset));
    // The length leaves out the padding, while the offset of the next table includes it: 5 bytes
    // are listed as 5 and take up 8.
    AppendSfntU32(font, static_cast<std::uint32_t>(bytes.size()));
    if (tag == SfntTag("head")) head_at = offset;
    offset += (bytes.size() + 3) / 4 * 4;
  }
  // At this point `font` holds the directory alone; the tables were summed in the loop above, so
  // appending them first would count them twice.
  font_sum += Checksum(font);
  for (const auto& [tag, bytes] : tables) {
    font += bytes;
    font.append((4 - bytes.size() % 4) % 4, '\0');
  }
  // Makes the words of the finished font add up to 0xB1B0AFBA, modulo 2^32. The sum listed for
  // head stays the one taken with the field at zero, as the format wants.
  const std::uint32_t adjustment = 0xB1B0AFBAu - font_sum;
  PutU16(font, head_at + 8, adjustment >> 16);
  PutU16(font, head_at + 10, adjustment & 0xFFFF);

  new_ids.assign(glyphs.size(), 0);
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // A glyph number the face does not have keeps 0, the missing glyph; one asked for twice gets
    // the same new number both times.
    if (glyphs[i] < count) new_ids[i] = id_of[glyphs[i]];
  }
  return font;
}

}  // namespace vekpage

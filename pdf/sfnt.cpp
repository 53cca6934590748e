/*
 * Reads the tables of a TrueType or OpenType font, or of one font in a collection, out of its raw
 * bytes. Open has to succeed first: it checks the header and records where each table lies, and
 * the other methods find their bytes through Table by tag. They decode fields at fixed big-endian
 * offsets on each call and keep no results. CharacterMap picks one cmap subtable and hands it to
 * the reader for its format, which appends pairs of code and glyph.
 */
#include "pdf/sfnt.h"

#include <algorithm>
#include <cstdlib>

namespace vekpage {

bool SfntFace::Open(std::string_view data, int index) {
  data_ = data;
  tables_.clear();
  if (index < 0) return false;
  std::size_t directory = 0;
  // A collection holds its font count at byte 8 and one 32-bit directory offset per font from byte
  // 12, so index 2 is looked up at byte 20. A lone font accepts index 0 only.
  if (SfntU32(data, 0) == SfntTag("ttcf")) {
    if (static_cast<std::uint32_t>(index) >= SfntU32(data, 8)) return false;
    directory = SfntU32(data, 12 + 4 * static_cast<std::size_t>(index));
  } else if (index != 0) {
    return false;
  }
  const std::uint32_t version = SfntU32(data, directory);
  if (version != 0x00010000 && version != SfntTag("OTTO") && version != SfntTag("true"))
    return false;
  const unsigned count = SfntU16(data, directory + 4);
  // The whole directory, a 12-byte header and 16 bytes per table, must fit: ten tables from byte 0
  // need 172 bytes. This is the last check, so a failed Open leaves tables_ empty.
  if (data.size() < directory + 12 + 16 * static_cast<std::size_t>(count)) return false;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t at = directory + 12 + 16 * static_cast<std::size_t>(i);
    tables_.push_back(
        Entry{SfntU32(data, at), SfntU32(data, at + 8), SfntU32(data, at + 12)});
  }
  return true;
}

// The first entry with the tag decides, even if a later one repeats it. A missing table and one
// that runs past the data both give an empty view, so callers can't tell them apart.
std::string_view SfntFace::Table(std::uint32_t tag) const {
  for (const Entry& entry : tables_) {
    if (entry.tag != tag) continue;
    // Testing the offset first keeps the subtraction from wrapping below zero.
    if (entry.offset > data_.size() || data_.size() - entry.offset < entry.length)
      return {};
    return data_.substr(entry.offset, entry.length);
  }
  return {};
}

unsigned SfntFace::GlyphCount() const { return SfntU16(Table(SfntTag("maxp")), 4); }

unsigned SfntFace::UnitsPerEm() const {
  const unsigned upem = SfntU16(Table(SfntTag("head")), 18);
  // A zero becomes 1000, so that callers can divide by the result.
  return upem == 0 ? 1000 : upem;
}

// One advance per glyph, in font units. Glyphs beyond the long metrics repeat the last one: with
// advances 500, 600 and 700 for five glyphs the result is 500, 600, 700, 700, 700.
std::vector<int> SfntFace::Advances() const {
  const std::string_view hmtx = Table(SfntTag("hmtx"));
  // A long metric takes 4 bytes, so the count from hhea is capped by what hmtx can hold.
  const std::size_t long_metrics =
      std::min<std::size_t>(SfntU16(Table(SfntTag("hhea")), 34), hmtx.size() / 4);
  std::vector<int> advances(GlyphCount(), 0);
  int last = 0;
  for (std::size_t g = 0; g < advances.size(); ++g) {
    if (g < long_metrics) last = SfntU16(hmtx, 4 * g);
    advances[g] = last;
  }
  return advances;
}

namespace {

// OS/2's fsSelection bit that says its typographic metrics are the ones.
constexpr unsigned kUseTypoMetrics = 1u << 7;

}  // namespace

int SfntFace::Ascender() const {
  const std::string_view os2 = Table(SfntTag("OS/2"));
  // 72 bytes reach through the field at 70, which Descender reads under the same test. A zero
  // value falls through to hhea.
  if (os2.size() >= 72 && (SfntU16(os2, 62) & kUseTypoMetrics) != 0 &&
      SfntS16(os2, 68) != 0)
    return std::abs(SfntS16(os2, 68));
  return std::abs(SfntS16(Table(SfntTag("hhea")), 4));
}

// The sign is forced, as fonts differ in it: a stored 200 and a stored -200 both give -200.
int SfntFace::Descender() const {
  const std::string_view os2 = Table(SfntTag("OS/2"));
  if (os2.size() >= 72 && (SfntU16(os2, 62) & kUseTypoMetrics) != 0 &&
      SfntS16(os2, 70) != 0)
    return -std::abs(SfntS16(os2, 70));
  return -std::abs(SfntS16(Table(SfntTag("hhea")), 6));
}

int SfntFace::CapHeight() const {
  const std::string_view os2 = Table(SfntTag("OS/2"));
  // The field at 88 came with version 2 of the table; 0 tells the caller that the font gives no
  // cap height.
  if (os2.size() < 90 || SfntU16(os2, 0) < 2) return 0;
  return SfntS16(os2, 88);
}

// Looks for name ID 6. A Windows record that yields any characters is returned at once, while the
// first Macintosh one is kept aside and used only when the loop ends without such a record.
std::string SfntFace::PostScriptName() const {
  const std::string_view name = Table(SfntTag("name"));
  const unsigned count = SfntU16(name, 2);
  const std::size_t strings = SfntU16(name, 4);
  std::string mac;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t at = 6 + 12 * static_cast<std::size_t>(i);
    if (SfntU16(name, at + 6) != 6) continue;
    const unsigned platform = SfntU16(name, at), encoding = SfntU16(name, at + 2);
    const std::size_t length = SfntU16(name, at + 8);
    // String offsets count from the string storage, not from the start of the table.
    const std::size_t offset = strings + SfntU16(name, at + 10);
    if (offset > name.size() || name.size() - offset < length) continue;
    const std::string_view bytes = name.substr(offset, length);
    if (platform == 3 && (encoding == 1 || encoding == 10)) {
      // UTF-16, big-endian; a PostScript name is ASCII.
      std::string s;
      for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        const unsigned unit = SfntU16(bytes, k);
        if (unit > 0 && unit < 0x80) s += static_cast<char>(unit);
      }
      if (!s.empty()) return s;
    } else if (platform == 1 && encoding == 0 && mac.empty()) {
      mac.assign(bytes);
    }
  }
  return mac;
}

namespace {

// The mappings of a cmap subtable of format 4 (segments of 16-bit codes).
// Only characters from `lo` to below `hi` are read.
void ReadFormat4(std::string_view table, char32_t lo, char32_t hi,
                 std::vector<std::pair<char32_t, std::uint16_t>>& out) {
  const std::size_t segments = SfntU16(table, 6) / 2;
  const std::size_t ends = 14, starts = ends + 2 * segments + 2;
  const std::size_t deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
  // Segments come in order of their codes, apart from each other: one
  // that is not, in a damaged map, is passed over, so that no code is read
  // twice and the map stays as long as the codes at most.
  unsigned next = 0;
  for (std::size_t s = 0; s < segments; ++s) {
    const unsigned end = SfntU16(table, ends + 2 * s),
                   start = SfntU16(table, starts + 2 * s);
    if (start < next || end < start) continue;
    // Set before the window test below, so that segments outside lo to hi still count when order
    // is judged.
    next = end + 1;
    const unsigned delta = SfntU16(table, deltas + 2 * s);
    const std::size_t range_at = ranges + 2 * s;
    const unsigned range = SfntU16(table, range_at);
    if (end < lo || start >= hi) continue;
    for (unsigned c = std::max<unsigned>(start, lo); c <= end && c < hi && c != 0xFFFF;
         ++c) {
      unsigned glyph;
      if (range == 0) {
        // The sum wraps at 16 bits, which lets a delta act as a negative number: code 0x41 with
        // delta 0xFFC4 gives 0x10005, cut to glyph 5.
        glyph = (c + delta) & 0xFFFF;
      } else {
        // The range offset counts from its own word, not from the table's start: with range 4, the
        // fourth code of a segment is read 10 bytes past range_at.
        glyph =
            SfntU16(table, range_at + range + 2 * static_cast<std::size_t>(c - start));
        // Glyph 0 means no glyph, so it must be tested before the delta would turn it into another
        // number.
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      if (glyph != 0) out.emplace_back(c, static_cast<std::uint16_t>(glyph));
    }
  }
}

// The mappings of a cmap subtable of format 12 (groups of 32-bit codes).
void ReadFormat12(std::string_view table, char32_t lo, char32_t hi,
                  std::vector<std::pair<char32_t, std::uint16_t>>& out) {
  // The declared count is capped by the bytes at hand, so that a huge one can't keep the loop
  // running.
  const std::size_t groups = std::min<std::size_t>(SfntU32(table, 12), table.size() / 12);
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < groups; ++i) {
    const std::size_t at = 16 + 12 * i;
    const std::uint32_t first = SfntU32(table, at), last = SfntU32(table, at + 4);
    const std::uint32_t glyph = SfntU32(table, at + 8);
    // In order and apart, as the format asks (see ReadFormat4).
    if (last < first || last > 0x10FFFF || first < next) continue;
    // Can't overflow, since last is at most 0x10FFFF here.
    next = last + 1;
    if (last < lo || first >= hi) continue;
    for (std::uint32_t c = std::max<std::uint32_t>(first, lo); c <= last && c < hi; ++c) {
      const std::uint32_t g = glyph + (c - first);
      // Glyph numbers rise with the codes, so the rest of the group would not fit 16 bits either.
      if (g > 0xFFFF) break;
      if (g != 0) out.emplace_back(c, static_cast<std::uint16_t>(g));
    }
  }
}

}  // namespace

std::vector<std::pair<char32_t, std::uint16_t>> SfntFace::CharacterMap(
    char32_t first, char32_t end) const {
  const std::string_view cmap = Table(SfntTag("cmap"));
  // The subtable of the widest repertoire: a full-repertoire one of format
  // 12 first, then a Unicode one of format 4, a symbol one last.
  int best_rank = 0;
  std::string_view best;
  const unsigned count = SfntU16(cmap, 2);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t at = 4 + 8 * static_cast<std::size_t>(i);
    const unsigned platform = SfntU16(cmap, at), encoding = SfntU16(cmap, at + 2);
    const std::size_t offset = SfntU32(cmap, at + 4);
    if (offset >= cmap.size()) continue;
    // The view runs to the end of cmap, not to the end of the subtable.
    const std::string_view table = cmap.substr(offset);
    const unsigned format = SfntU16(table, 0);
    int rank = 0;
    if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0)) {
      rank = 4;
    } else if (format == 4 && ((platform == 3 && encoding == 1) || platform == 0)) {
      rank = 3;
    } else if (format == 4 && platform == 3 && encoding == 0) {
      rank = 1;
    }
    // Strictly greater, so the first of equally ranked subtables wins. Rank 0 is never taken, and
    // the map stays empty if nothing better turns up.
    if (rank > best_rank) {
      best_rank = rank;
      best = table;
    }
  }
  std::vector<std::pair<char32_t, std::uint16_t>> out;
  if (best_rank == 4) {
    ReadFormat12(best, first, end, out);
  } else if (best_rank > 0) {
    ReadFormat4(best, first, end, out);
  }
  // The format keeps segments and groups in order; a font that does not
  // is put in order here.
  const auto by_code = [](const auto& a, const auto& b) { return a.first < b.first; };
  // is_sorted lets equal neighbours pass, hence the second search: only strictly rising codes are
  // returned as they are.
  if (std::is_sorted(out.begin(), out.end(), by_code)) {
    const auto same = std::adjacent_find(
        out.begin(), out.end(),
        [](const auto& a, const auto& b) { return a.first == b.first; });
    if (same == out.end()) return out;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const auto& a, const auto& b) { return a.first == b.first; }),
            out.end());
  return out;
}

}  // namespace vekpage

#include "fonts/cell_font.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "text/cell_width.h"
#include "text/compose.h"
#include "text/emoji_cluster.h"
#include "text/plain_wide.h"
#include "text/utf8.h"

namespace vekpage {

namespace {

int Round(double v) { return static_cast<int>(std::lround(v)); }

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// Decodes one code point at `i`, advancing `i`. A byte that does not start a
// well-formed sequence becomes U+FFFD and is consumed alone.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const Utf8Char c = DecodeUtf8At(s, i);
  if (c.length == 0) {
    ++i;
    return kReplacementCharacter;
  }
  i += c.length;
  return c.code;
}

// Characters that only say how their neighbours are drawn: the joiners, the
// marks of direction, the variation selectors. No glyph of theirs is drawn.
bool IsInvisibleFormat(char32_t code) {
  return (code >= 0x200B && code <= 0x200F) || (code >= 0x2060 && code <= 0x2064) ||
         (code >= 0xFE00 && code <= 0xFE0F) || code == 0xFEFF ||
         (code >= 0xE0100 && code <= 0xE01EF);
}

bool Bold(int style) { return (style & 1) != 0; }
bool Italic(int style) { return (style & 2) != 0; }

// A fallback glyph may be widened this much to fill its cells; a glyph far
// narrower is centred instead of distorted.
constexpr double kMostWidening = 1.5;

}  // namespace

CellFont::CellFont(std::shared_ptr<ListingFonts> fonts, int em)
    : fonts_(std::move(fonts)), em_(em) {
  if (em_ <= 0) return;
  const OutlineFont& regular = fonts_->Face(false, false);
  ascent_ = Round(static_cast<double>(regular.ascender()) * em_ / regular.units_per_em());
  descent_ =
      Round(static_cast<double>(regular.descender()) * em_ / regular.units_per_em());
  cell_ = Round(regular.Advance(regular.GlyphIndex('0')) * ListingXScale(0) /
                regular.units_per_em());
}

// Worked out when the style is first drawn: the other faces are looked up
// only for a listing that uses them.
double CellFont::ListingXScale(int style) {
  if (listing_x_scale_[style] > 0) return listing_x_scale_[style];
  const OutlineFont& face = fonts_->Face(Bold(style), Italic(style));
  const unsigned zero = face.GlyphIndex('0');
  const double natural =
      static_cast<double>(face.Advance(zero)) * em_ / face.units_per_em();
  listing_x_scale_[style] = zero != 0 && natural > 0 && Round(natural) > 0
                                ? em_ * Round(natural) / natural
                                : em_;
  return listing_x_scale_[style];
}

const CellFont::Glyph& CellFont::Draw(char32_t code, int style) {
  if (em_ <= 0) return nothing_;
  style &= 3;
  if (code < kLatin) {
    std::unique_ptr<GlyphBlock>& latin = latin_[style];
    if (!latin) latin = std::make_unique<GlyphBlock>();
    if (!latin->known[code]) {
      latin->glyphs[code] = Resolve(code, style);
      latin->known[code] = true;
    }
    return latin->glyphs[code];
  }
  if (code > 0x10FFFF) {
    auto& beyond = beyond_[style];
    auto it = beyond.find(code);
    if (it == beyond.end()) it = beyond.emplace(code, Resolve(code, style)).first;
    return it->second;
  }
  const std::size_t block_number = code >> 8;
  std::vector<std::unique_ptr<GlyphBlock>>& blocks = others_[style];
  if (block_number >= blocks.size()) blocks.resize(block_number + 1);
  std::unique_ptr<GlyphBlock>& block = blocks[block_number];
  if (!block) block = std::make_unique<GlyphBlock>();
  const std::size_t slot = code & 0xFF;
  if (!block->known[slot]) {
    block->glyphs[slot] = Resolve(code, style);
    block->known[slot] = true;
  }
  return block->glyphs[slot];
}

CellFont::Glyph CellFont::Resolve(char32_t code, int style) {
  const OutlineFont& listing = fonts_->Face(Bold(style), Italic(style));
  const double listing_x = ListingXScale(style);
  const auto own_advance = [&](unsigned glyph) {
    return Round(listing.Advance(glyph) * listing_x / listing.units_per_em());
  };
  Glyph glyph;
  if (code == '\t' || IsControl(code)) {
    glyph.font = &listing;
    glyph.index = code == '\t' ? listing.GlyphIndex(' ') : 0;
    glyph.shows = code == '\t' ? U' ' : kReplacementCharacter;
    glyph.x_scale = listing_x;
    glyph.y_scale = em_;
    glyph.baseline = ascent_;
    glyph.advance = own_advance(glyph.index);
    return glyph;
  }
  const int cells = CellWidth(code);
  const ListingFonts::Choice choice = fonts_->Find(code, Bold(style), Italic(style));
  const OutlineFont& font = *choice.font;
  // The ink only places a joining mark over its base; every other glyph
  // needs its advance alone, which takes no outline to be loaded.
  OutlineFont::GlyphMetrics metrics;
  if (cells == 0)
    metrics = font.Metrics(choice.glyph);
  else
    metrics.advance = font.Advance(choice.glyph);
  const double target = (cells == 0 ? 1 : cells) * cell_;
  glyph.font = &font;
  glyph.index = choice.glyph;
  glyph.shows = choice.glyph == 0 ? kReplacementCharacter : code;
  glyph.lost = choice.glyph == 0 && code != kReplacementCharacter;
  glyph.joins = cells == 0;
  if (!choice.fallback) {
    // The listing face's own glyph: its advance is the one just read.
    const int own = &font == &listing
                        ? Round(metrics.advance * listing_x / listing.units_per_em())
                        : own_advance(choice.glyph);
    glyph.x_scale = listing_x;
    glyph.y_scale = em_;
    glyph.baseline = ascent_;
    glyph.advance = cells == 1 ? own : cells * cell_;
    if (cells == 2) glyph.dx = (target - own) / 2;
  } else {
    // The font's own line height fills the cell's, and the glyph's advance
    // is made its cells' width, so that the PDF's text runs on without a gap
    // (a reader would take one for a space).
    const int line = font.ascender() + font.descender();
    const double scale =
        static_cast<double>(height()) / (line > 0 ? line : font.units_per_em());
    const double natural = metrics.advance * scale;
    double widen = natural > 0 ? target / natural : 1.0;
    if (widen > kMostWidening) widen = kMostWidening;
    // In thousandths, so that the glyphs of one font share a few scales.
    widen = static_cast<double>(std::max(1L, std::lround(widen * 1000))) / 1000;
    glyph.y_scale = scale * font.units_per_em();
    glyph.x_scale = glyph.y_scale * widen;
    glyph.baseline = font.ascender() * scale;
    glyph.advance = cells * cell_;
    glyph.dx = (target - metrics.advance * scale * widen) / 2;
  }
  glyph.ink_center =
      (metrics.ink_left + metrics.ink_right) / 2.0 * glyph.x_scale / font.units_per_em();
  return glyph;
}

const CellFont::AsciiFace* CellFont::Ascii(int style) {
  style &= 3;
  if (ascii_known_[style]) return ascii_[style].get();
  ascii_known_[style] = true;
  if (em_ <= 0) return nullptr;
  auto face = std::make_unique<AsciiFace>();
  for (char32_t code = 0x20; code < 0x7F; ++code) {
    const Glyph& glyph = Draw(code, style);
    if (code == 0x20) {
      face->font = glyph.font;
      face->x_scale = glyph.x_scale;
      face->y_scale = glyph.y_scale;
      face->baseline = glyph.baseline;
    }
    if (!glyph.font || glyph.joins || glyph.font != face->font ||
        glyph.x_scale != face->x_scale || glyph.y_scale != face->y_scale ||
        glyph.baseline != face->baseline) {
      return nullptr;
    }
    face->cells[code] = AsciiCell{glyph.index, glyph.dx, glyph.advance};
  }
  ascii_[style] = std::move(face);
  return ascii_[style].get();
}

int CellFont::TextWidth(std::string_view text, int style) {
  int width = 0;
  EmojiCluster emoji;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t code = NextCodePoint(text, i);
    if (!emoji.Joins(code)) width += Draw(code, style).advance;
  }
  return width;
}

// A text of printable ASCII and plain wide characters (IsPlainText), as
// most lines with CJK in them: nothing joins, nothing is shaped, every
// character is its own glyph in its own cells.
bool CellFont::PlacePlain(std::string_view text, int style, double x, double top,
                          std::vector<PlacedGlyph>& out, int& advance) {
  if (em_ <= 0 || !MayBePlainText(text)) return false;
  const std::size_t first = out.size();
  double pen = x;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = PlainCharAt(text, i);
    if (c.length == 0) {
      out.resize(first);
      return false;
    }
    i += c.length;
    const Glyph& glyph = Draw(c.code, style);
    if (!glyph.font) continue;
    out.push_back(PlacedGlyph{glyph.font, glyph.index, glyph.shows, glyph.x_scale,
                              glyph.y_scale, pen + glyph.dx, top + glyph.baseline,
                              glyph.lost, false});
    pen += glyph.advance;
  }
  advance = static_cast<int>(std::lround(pen - x));
  return true;
}

int CellFont::Place(std::string_view text, int style, double x, double top,
                    std::vector<PlacedGlyph>& out) {
  if (int advance = 0; PlacePlain(text, style, x, top, out, advance)) return advance;
  double pen = x;
  // The last character that a mark can join: where it was drawn, and its
  // glyph in `out` (npos: none).
  char32_t base = 0;
  double base_left = pen;
  double base_width = cell_;
  std::size_t base_slot = std::string_view::npos;
  EmojiCluster emoji;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t code = NextCodePoint(text, i);
    // The rest of an emoji sequence, and the invisible characters: no
    // colour font is used, so the sequence draws as its first emoji; the
    // glyph before them reads back with them (ActualText).
    if (emoji.Joins(code) || (IsInvisibleFormat(code) && em_ > 0)) {
      if (base_slot == std::string_view::npos) continue;
      out[base_slot].over = true;
      // A flag: its two letters, each in one of its cells, as the fonts
      // without flags draw regional indicators.
      const Glyph& second =
          code >= 0x1F1E6 && code <= 0x1F1FF ? Draw(code, style) : nothing_;
      if (second.font != nullptr && second.index != 0 && out[base_slot].glyph != 0) {
        PlacedGlyph& first = out[base_slot];
        first.x_scale /= 2;
        first.x = base_left + (first.x - base_left) / 2;
        PlacedGlyph half = first;
        half.glyph = second.index;
        half.code = second.shows;
        half.font = second.font;
        half.x += cell_;
        out.push_back(half);
        base_slot = std::string_view::npos;
      }
      continue;
    }
    if (NeedsShaping(code) && em_ > 0) {
      // The run of its script, with the joiners and marks in it.
      const bool rtl = ShapesRightToLeft(code);
      run_.assign(1, code);
      std::size_t end = i;
      for (std::size_t j = i; j < text.size();) {
        const char32_t next = NextCodePoint(text, j);
        const bool joins = next == 0x200C || next == 0x200D || CellWidth(next) == 0;
        if (!joins && !(NeedsShaping(next) && ShapesRightToLeft(next) == rtl)) break;
        run_.push_back(next);
        end = j;
      }
      if (PlaceShaped(run_, style, pen, top, out)) {
        i = end;
        base_slot = std::string_view::npos;
        continue;
      }
      i = at;
      NextCodePoint(text, i);
    }
    const Glyph& glyph = Draw(code, style);
    if (!glyph.font) continue;
    if (glyph.joins && base_slot != std::string_view::npos) {
      // A font draws a mark where it suits a capital at best; the composed
      // character, where the face has one, is what the writer meant.
      if (const char32_t composed = ComposePair(base, code)) {
        const Glyph& whole = Draw(composed, style);
        if (whole.index != 0 && whole.advance == base_width) {
          out[base_slot] =
              PlacedGlyph{whole.font,           whole.index,   whole.shows,
                          whole.x_scale,        whole.y_scale, base_left + whole.dx,
                          top + whole.baseline, whole.lost,    false};
          base = composed;
          continue;
        }
      }
    }
    double gx = pen + glyph.dx;
    double gy = top + glyph.baseline;
    if (glyph.joins) {
      gx = base_left + base_width / 2 - glyph.ink_center;
      // As high as the font's mark positioning puts it on its letter, when
      // the letter is of the same font: marks stacked, not overprinted.
      if (base_slot != std::string_view::npos && out[base_slot].font == glyph.font &&
          glyph.index != 0 && !base_marks_.empty()) {
        base_marks_.push_back(code);
        const PlacedGlyph& letter = out[base_slot];
        const OutlineFont& font = *glyph.font;
        if (shaper_.Shape(font.file(), font.index(), base_marks_.data(),
                          base_marks_.size(), false, shaped_) &&
            shaped_.size() == base_marks_.size() && shaped_.back().glyph == glyph.index) {
          // The height the font gives it (over a capital, over the mark
          // before); across, it stays over the middle of the cells.
          gy = letter.y - shaped_.back().y_offset * letter.y_scale / font.units_per_em();
        } else {
          base_marks_.clear();  // no shaping for the rest of them
        }
      }
    } else {
      base = code;
      base_left = pen;
      base_width = glyph.advance;
      base_slot = out.size();
      base_marks_.assign(1, code);
    }
    out.push_back(PlacedGlyph{glyph.font, glyph.index, glyph.shows, glyph.x_scale,
                              glyph.y_scale, gx, gy, glyph.lost, glyph.joins});
    pen += glyph.advance;
  }
  return static_cast<int>(std::lround(pen - x));
}

bool CellFont::PlaceShaped(const std::u32string& seen, int style, double& pen, double top,
                           std::vector<PlacedGlyph>& out) {
  const ListingFonts::Choice choice = fonts_->Find(seen[0], Bold(style), Italic(style));
  if (choice.glyph == 0) return false;
  const OutlineFont& font = *choice.font;
  for (const char32_t c : seen) {
    if (c != 0x200C && c != 0x200D && font.GlyphIndex(c) == 0) return false;
  }
  const bool rtl = ShapesRightToLeft(seen[0]);
  std::u32string read(seen.rbegin(), seen.rend());
  if (!rtl) read = seen;
  if (!shaper_.Shape(font.file(), font.index(), read.data(), read.size(), rtl, shaped_) ||
      shaped_.empty()) {
    return false;
  }
  // Where each cluster's characters end in `read`: at the next cluster's
  // first character.
  std::vector<std::uint32_t> starts;
  for (const ShapedGlyph& g : shaped_) starts.push_back(g.cluster);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  const auto cells_of = [&](std::uint32_t cluster) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
    const std::size_t end = next == starts.end() ? read.size() : *next;
    int cells = 0;
    for (std::size_t k = cluster; k < end && k < read.size(); ++k)
      cells += CellWidth(read[k]);
    return cells;
  };
  // The fallback's scale: the font's line height fills the cell's.
  const int line = font.ascender() + font.descender();
  const double scale =
      static_cast<double>(height()) / (line > 0 ? line : font.units_per_em());
  const double y_scale = scale * font.units_per_em();
  const double baseline = choice.fallback ? font.ascender() * scale : ascent_;
  for (std::size_t g = 0; g < shaped_.size();) {
    const std::uint32_t cluster = shaped_[g].cluster;
    std::size_t end = g;
    int advance = 0;
    for (; end < shaped_.size() && shaped_[end].cluster == cluster; ++end)
      advance += shaped_[end].x_advance;
    const double target = static_cast<double>(cells_of(cluster)) * cell_;
    const double natural = advance * scale;
    // Joined letters meet only when each fills its cells.
    double widen = natural > 0 && target > 0 ? target / natural : 1.0;
    widen = std::clamp(widen, 1 / 3.0, 3.0);
    widen = static_cast<double>(std::max(1L, std::lround(widen * 1000))) / 1000;
    const double left = pen + (target > 0 ? (target - natural * widen) / 2 : 0);
    double at = 0;
    const char32_t shows = cluster < read.size() ? read[cluster] : kReplacementCharacter;
    for (; g < end; ++g) {
      const ShapedGlyph& glyph = shaped_[g];
      out.push_back(PlacedGlyph{&font, glyph.glyph, shows, y_scale * widen, y_scale,
                                left + (at + glyph.x_offset) * scale * widen,
                                top + baseline - glyph.y_offset * scale, false, true});
      at += glyph.x_advance;
    }
    pen += target;
  }
  return true;
}

}  // namespace vekpage

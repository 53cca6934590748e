/*
 * Finds the visual order of a line in stages: the types of its characters and brackets give
 * embedding levels, and the levels decide both what is mirrored and how the line is reordered. The
 * order starts as the identity, so a return before the last step still leaves a valid permutation.
 */
#include "bidi/visual_order.h"

#include <fribidi.h>

#include <numeric>

namespace vekpage {

bool MayReorder(char32_t code) {
  if (code < 0x0590) return false;
  // Hebrew to the Arabic extensions, their presentation forms, and the
  // right-to-left blocks beyond the first plane.
  if (code <= 0x08FF) return true;
  // Starts at FB1D because the Latin and Armenian ligatures below it in the same block read left
  // to right.
  if (code >= 0xFB1D && code <= 0xFDFF) return true;
  if (code >= 0xFE70 && code <= 0xFEFF) return true;
  if (code >= 0x10800 && code <= 0x10FFF) return true;
  if (code >= 0x1E800 && code <= 0x1EFFF) return true;
  // RLM, RLE, RLO and RLI.
  return code == 0x200F || code == 0x202B || code == 0x202E || code == 0x2067;
}

void VisualOrder(std::u32string& codes, std::vector<std::int32_t>& visual) {
  const auto n = static_cast<FriBidiStrIndex>(codes.size());
  visual.resize(codes.size());
  std::iota(visual.begin(), visual.end(), 0);
  if (n == 0) return;
  std::vector<FriBidiChar> chars(codes.begin(), codes.end());
  std::vector<FriBidiCharType> types(codes.size());
  std::vector<FriBidiBracketType> brackets(codes.size());
  std::vector<FriBidiLevel> levels(codes.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                          levels.data()) == 0) {
    return;  // out of memory in the library: the line stays as it is read
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    FriBidiChar mirror = 0;
    // An odd level means right to left. The "(" in U+05D0 ( U+05D1 ) has level 1 and becomes ")".
    if ((levels[i] & 1) != 0 && fribidi_get_mirror_char(chars[i], &mirror))
      codes[i] = static_cast<char32_t>(mirror);
  }
  std::vector<FriBidiStrIndex> map(codes.size());
  std::iota(map.begin(), map.end(), 0);
  // Reorders the indices in `map` along with the levels. For U+05D0 U+05B8 U+05D1 they come out as
  // 2, 0, 1: the flag puts the mark back behind its base.
  if (fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), n, 0, direction,
                           levels.data(), nullptr, map.data()) == 0) {
    return;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) visual[i] = map[i];
}

}  // namespace vekpage

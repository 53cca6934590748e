#include "text/emoji_cluster.h"

#include "text/cell_width.h"

namespace vekpage {

bool EmojiCluster::Joins(char32_t code) {
  if (code < 0x200D) {
    // ASCII and most scripts: nothing joins them.
    wide_before_ = after_joiner_ = open_flag_ = false;
    if (code >= 0x1100) wide_before_ = CellWidth(code) == 2;
    return false;
  }
  if (code >= 0x1F1E6 && code <= 0x1F1FF) {  // regional indicators
    after_joiner_ = false;
    if (open_flag_) {
      open_flag_ = false;
      return true;
    }
    open_flag_ = true;
    wide_before_ = true;
    return false;
  }
  open_flag_ = false;
  if (code >= 0x1F3FB && code <= 0x1F3FF && wide_before_) return true;  // skin tones
  if (code == 0x200D) {
    after_joiner_ = wide_before_;
    return false;
  }
  if (after_joiner_) {
    const int cells = CellWidth(code);
    if (cells > 0) {
      after_joiner_ = false;
      return true;
    }
    return false;  // a variation selector: still in
  }
  if ((code >= 0xFE00 && code <= 0xFE0F) || code == 0x20E3) return false;
  // Only the emoji blocks are looked up: a line of CJK pays no more.
  wide_before_ = ((code >= 0x1F000 && code <= 0x1FAFF) ||
                  (code >= 0x2300 && code <= 0x2BFF)) &&
                 CellWidth(code) == 2;
  return false;
}

}  // namespace vekpage

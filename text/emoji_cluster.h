#ifndef VEKPAGE_TEXT_EMOJI_CLUSTER_H_
#define VEKPAGE_TEXT_EMOJI_CLUSTER_H_

namespace vekpage {

// Follows the characters of a line, in reading order, to tell which ones
// join the emoji before them into one picture (one grapheme cluster, in the
// two cells of the first): a skin-tone modifier after a wide emoji, the
// character after a zero-width joiner that follows one (a family, a
// profession), the second regional indicator of a flag. A joined
// character takes no cell of its own; the keycap's U+20E3 and the
// variation selectors take none anyway (CellWidth). Never raises.
class EmojiCluster {
 public:
  // True when `code`, the line's next character, joins the cluster before.
  bool Joins(char32_t code);
  // At a new line.
  void Reset() { *this = EmojiCluster(); }

 private:
  bool wide_before_ = false;  // the cluster so far is a wide character
  bool after_joiner_ = false;
  bool open_flag_ = false;  // one regional indicator so far
};

}  // namespace vekpage

#endif  // VEKPAGE_TEXT_EMOJI_CLUSTER_H_

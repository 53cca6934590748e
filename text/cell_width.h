#ifndef VEKPAGE_TEXT_CELL_WIDTH_H_
#define VEKPAGE_TEXT_CELL_WIDTH_H_

namespace vekpage {

// The cells of a fixed-pitch listing that `code` takes:
//   2 for the wide and fullwidth characters of East Asian scripts (East Asian
//     Width W and F) and for emoji shown as pictures (Emoji_Presentation);
//   0 for combining marks (Mn, Me), format characters (Cf, but not the soft
//     hyphen), Hangul medial vowels and final consonants, and U+200B: they
//     join the character before them;
//   1 for everything else, control characters included (a device shows them
//     as one box each) and code points beyond U+10FFFF.
// From Unicode 15.0. Never raises; cheap for ASCII.
int CellWidth(char32_t code);

}  // namespace vekpage

#endif  // VEKPAGE_TEXT_CELL_WIDTH_H_

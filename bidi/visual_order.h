#ifndef VEKPAGE_BIDI_VISUAL_ORDER_H_
#define VEKPAGE_BIDI_VISUAL_ORDER_H_

// The order in which the characters of one line of text are seen, by the
// Unicode Bidirectional Algorithm (GNU FriBidi behind this interface: no type
// of it shows here).

#include <cstdint>
#include <string>
#include <vector>

namespace vekpage {

// True for a character that can make a line need reordering: a letter of a
// right-to-left script (Hebrew, Arabic, Syriac, Thaana, N'Ko, ...) or one of
// the marks and controls that force right to left. False for all of ASCII.
// Cheap; never raises.
bool MayReorder(char32_t code);

// Lays `codes`, one line in reading (logical) order, out left to right as it
// is seen: the paragraph's direction is left to right, as a line of code
// reads. On return `visual[i]` is the index in `codes` of the i-th character
// from the left, and a bracket or other mirrored character of a right-to-left
// run is replaced in `codes` by its mirror image. A combining mark stays
// right after its base in `visual`, so that it is drawn on it. Never raises
// but std::bad_alloc.
void VisualOrder(std::u32string& codes, std::vector<std::int32_t>& visual);

}  // namespace vekpage

#endif  // VEKPAGE_BIDI_VISUAL_ORDER_H_

#ifndef VEKPAGE_TEXT_COMPOSE_H_
#define VEKPAGE_TEXT_COMPOSE_H_

namespace vekpage {

// The character that canonical composition (as NFC does it) makes of `first`
// followed by `second`, e.g. U+00E9 of "e" and U+0301, or a Hangul syllable
// of its letters; 0 when the pair does not compose. From Unicode 15.0.
// Never raises.
char32_t ComposePair(char32_t first, char32_t second);

}  // namespace vekpage

#endif  // VEKPAGE_TEXT_COMPOSE_H_

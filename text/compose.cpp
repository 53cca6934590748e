/*
 * Composes two code points into one, by arithmetic for Hangul and by binary search for the rest. A
 * syllable of three letters takes two calls: lead and vowel give a syllable without a final, which
 * then goes in as `first` with the final. The search needs kCompositions sorted by `first`, then
 * `second`.
 */
#include "text/compose.h"

#include <algorithm>
#include <iterator>

namespace vekpage {

namespace {

struct Composition {
  char32_t first;
  char32_t second;
  char32_t composed;
};

#include "text/compose_table.inc"

// Hangul syllables are composed by arithmetic rather than by table.
constexpr char32_t kSyllableBase = 0xAC00;
constexpr char32_t kLeadBase = 0x1100;
constexpr char32_t kVowelBase = 0x1161;
// One below the first final consonant: offset 0 stands for no final, and kTrailCount includes it.
constexpr char32_t kTrailBase = 0x11A7;
constexpr char32_t kLeadCount = 19;
constexpr char32_t kVowelCount = 21;
constexpr char32_t kTrailCount = 28;
constexpr char32_t kSyllableCount = kLeadCount * kVowelCount * kTrailCount;

}  // namespace

char32_t ComposePair(char32_t first, char32_t second) {
  if (first >= kLeadBase && first < kLeadBase + kLeadCount && second >= kVowelBase &&
      second < kVowelBase + kVowelCount) {
    // U+1112 and U+1175 give (18 * 21 + 20) * 28 = 0x2B88, so U+D788.
    return kSyllableBase +
           ((first - kLeadBase) * kVowelCount + (second - kVowelBase)) * kTrailCount;
  }
  // A remainder other than 0 means that the syllable has its final already.
  if (first >= kSyllableBase && first < kSyllableBase + kSyllableCount &&
      (first - kSyllableBase) % kTrailCount == 0 && second > kTrailBase &&
      second < kTrailBase + kTrailCount) {
    return first + (second - kTrailBase);
  }
  const auto* it = std::lower_bound(
      std::begin(kCompositions), std::end(kCompositions), Composition{first, second, 0},
      [](const Composition& a, const Composition& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
      });
  if (it != std::end(kCompositions) && it->first == first && it->second == second)
    return it->composed;
  return 0;
}

}  // namespace vekpage

/*
 * Maps a sides choice to its IPP name and cuts document titles at a character boundary.
 */
#include "device/printer_device.h"

#include <utility>

#include "text/utf8.h"

namespace vekpage {

const char* SidesName(Sides sides) {
  switch (sides) {
    case Sides::kTwoSidedLongEdge:
      return "two-sided-long-edge";
    case Sides::kTwoSidedShortEdge:
      return "two-sided-short-edge";
    case Sides::kOneSided:
      break;
  }
  return "one-sided";
}

std::string CutDocumentTitle(const std::string& title) {
  constexpr std::size_t kMaxTitle = 31;
  if (title.size() <= kMaxTitle) return title;
  // If a two-byte character fills bytes 30 and 31, the cut falls back to 30 bytes.
  return title.substr(0, BackToCharStart(title, kMaxTitle));
}

}  // namespace vekpage

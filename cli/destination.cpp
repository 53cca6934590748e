/*
 * Picks the printer device by the destination's kind; name and jobs go to whichever is made, paper
 * only to the PDF ones.
 */
#include "cli/destination.h"

#include <unistd.h>

namespace vekpage {

std::unique_ptr<PrinterDevice> MakeDestinationPrinter(
    const PrintDestination& destination) {
  switch (destination.kind) {
    case PrintDestination::Kind::kPdfFile:
      return MakePdfFilePrinter(destination.name, destination.paper, 600,
                                destination.jobs);
    case PrintDestination::Kind::kPdfStream:
      return MakePdfStreamPrinter(STDOUT_FILENO, destination.name, destination.paper, 600,
                                  destination.jobs);
    case PrintDestination::Kind::kCupsQueue:
      break;
  }
  // Outside the switch, so a kind that matches no case also lands here instead of running off the
  // end.
  return MakeCupsPrinter(destination.name, "", destination.jobs);
}

}  // namespace vekpage

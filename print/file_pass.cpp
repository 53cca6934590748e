#include "print/file_pass.h"

#include <cstdint>
#include <limits>

#include "forms/source_file.h"
#include "print/date_stamp.h"
#include "print/listing_text.h"
#include "print/print_run.h"
#include "source/file_names.h"

namespace vekpage {

namespace {

// a + b in 32-bit two's complement, as the device units are.
std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(a) + b);
}

}  // namespace

PrintRunState::PrintRunState(PrinterDevice& printer, const ListingGeometry& geometry)
    : printer_(printer), geometry_(geometry) {}

void PrintRunState::CloseStreamSilently() noexcept {
  try {
    stream_.Close();
  } catch (...) {
    // The run is already giving up; the first error is the one to report.
  }
}

bool PrintRunState::PrintFilePass(bool FirstSide) {
  // A page that holds no line would never bring the stream to its end.
  if (geometry_.LinesPerPage < 3 || geometry_.ColumnCount < 1) throw EPageTooSmall();

  FileStampText = FileStamp(FileName);
  OpenSourceFile(stream_, FileName, CompanionForm || IsFormFile(FileName));
  try {
    PageHasText = false;
    PageNumber = 0;
    PrintThisPage = FirstSide;
    lines_read_ = 0;
    drawn_pages_ = 0;
    page_breaks_ = 0;
    do {
      if (PageHasText) Break();
      PageHasText = false;
      PrintPage();
      PrintThisPage = !PrintThisPage;
      if (page_hook_ && !page_hook_(PageNumber)) {
        CloseStreamSilently();
        return false;
      }
    } while (!stream_.AtEnd());
    // An empty file drew only its header; its break keeps the first pass in
    // step with the second, where every one-page file takes a printer page.
    if (FirstSide && (PageHasText || lines_read_ == 0)) Break();
  } catch (...) {
    CloseStreamSilently();
    throw;
  }
  stream_.Close();
  return true;
}

void PrintRunState::Break() {
  printer_.NewPage();
  ++page_breaks_;
}

void PrintRunState::PrintPage() {
  std::int32_t x = geometry_.LeftOffset;
  ++PageNumber;
  if (PrintThisPage) {
    ++drawn_pages_;
    // The path comes from the file system and the stamp from the locale, so
    // each is read by its own encoding: an 8-bit name must not garble a UTF-8
    // stamp, nor the other way round.
    const auto shown = [](const std::string& text) {
      return ListingText(AsciiLower(text), std::numeric_limits<std::int32_t>::max());
    };
    printer_.TextOut(x, 0,
                     shown("Page " + std::to_string(PageNumber) + ": ") +
                         shown(FileName) + shown(" @ ") + shown(FileStampText));
  }
  for (std::int32_t column = 1; column <= geometry_.ColumnCount; ++column) {
    std::int32_t y = Add32(geometry_.LineHeight, geometry_.LineHeight);
    for (std::int32_t row = 1; row <= geometry_.LinesPerPage - 2; ++row) {
      if (stream_.AtEnd()) return;
      const std::string line = stream_.ReadLine();
      ++lines_read_;
      if (PrintThisPage) {
        printer_.TextOut(x, y, ListingText(line, geometry_.CharsPerLine));
        PageHasText = true;
        y = Add32(y, geometry_.LineHeight);
      }
    }
    x = Add32(x, geometry_.ColumnWidth);
  }
}

}  // namespace vekpage

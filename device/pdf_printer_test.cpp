/*
 * Runs PdfPrinter against a fake destination and checks what the printer hands over and when.
 * FakeDestination collects written bytes in Seen::pending, and a successful Send moves them to
 * Seen::sent as one finished PDF, while the other steps are logged as text in Seen::calls. Tests
 * compare that log, or read the sent bytes back through a temporary file with Inspect, SentLinks
 * or SentLabels. Declare a Seen before its printer: the destination holds only a reference to it
 * and can still be called from the printer's destructor.
 */
#include "device/pdf_printer.h"

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/expect_throw.h"
#include "test_support/files.h"
#include "test_support/pdf_json.h"
#include "test_support/pdf_tools.h"
#include "test_support/temp_dir.h"
#include "text/ascii_line.h"

namespace vekpage {
namespace {

using vekpage::test_support::PdfPages;
using vekpage::test_support::PdfText;
using vekpage::test_support::TempDir;
using vekpage::test_support::WriteFile;

// What a destination saw, kept outside it so that tests can read it after
// the printer (which owns the destination) is gone.
struct Seen {
  // Entries read like "open flushing", "send 2 last" or "discard". Writes leave no entry, so the
  // expected lists do not depend on how the PDF is cut into pieces.
  std::vector<std::string> calls;
  std::vector<std::string> sent;  // every complete PDF, in order
  // Bytes written since the last successful Send or the last Discard. A Send that raises leaves
  // them here until Discard clears them.
  std::string pending;
  std::string fail_on;  // "open", "write", "send": that call raises
  // Writes still let through when fail_on is "write": with 2, the first two succeed and the third
  // raises, as do those after it. The default 0 fails the first write.
  int writes_before_failure = 0;
};

// The two constructor flags answer SendsOnFlush and EndsOnDestroy, so one class can play both a
// destination that takes a PDF per flush and one that takes a single PDF per document.
class FakeDestination : public PdfDestination {
 public:
  FakeDestination(Seen& seen, bool sends_on_flush, bool ends_on_destroy = false)
      : seen_(seen), sends_on_flush_(sends_on_flush), ends_on_destroy_(ends_on_destroy) {}

  PaperLayout Layout() override {
    seen_.calls.push_back("layout");
    // Four different margins make a mixed-up side show in the geometry test: at this resolution
    // they come to 20, 40, 60 and 80 pixels.
    PaperLayout layout;
    layout.width = 600;  // a small page with unequal margins
    layout.height = 800;
    layout.left = 10;
    layout.top = 20;
    layout.right = 30;
    layout.bottom = 40;
    layout.dpi = 144;
    return layout;
  }
  void Open(const std::string& title, const std::string& name, Sides sides) override {
    // An empty name and one-sided printing add nothing to the entry, so a plain document logs just
    // "open" and its title.
    seen_.calls.push_back(
        "open " + title + (name.empty() ? "" : " (" + name + ")") +
        (sides == Sides::kOneSided ? "" : std::string(" ") + SidesName(sides)));
    if (seen_.fail_on == "open") throw EPrinter("cannot open");
  }
  void Write(const unsigned char* data, std::size_t size) override {
    // The order of the two conditions matters: the counter goes down only when write failures were
    // asked for.
    if (seen_.fail_on == "write" && seen_.writes_before_failure-- <= 0) {
      throw EPrinter("disk full");
    }
    seen_.pending.append(reinterpret_cast<const char*>(data), size);
  }
  bool SendsOnFlush() const override { return sends_on_flush_; }
  void Send(int pages, bool last) override {
    // Logged before the failure check, so a refused send shows in calls but never reaches sent.
    seen_.calls.push_back("send " + std::to_string(pages) + (last ? " last" : ""));
    if (seen_.fail_on == "send") throw EPrinter("queue refused the job");
    seen_.sent.push_back(seen_.pending);
    seen_.pending.clear();
  }
  void Discard() noexcept override {
    seen_.calls.push_back("discard");
    seen_.pending.clear();
  }
  bool EndsOnDestroy() const override { return ends_on_destroy_; }

 private:
  Seen& seen_;
  bool sends_on_flush_;
  bool ends_on_destroy_;
};

// The defaults give a destination that takes a PDF at each flush and discards a document left open
// when the printer is destroyed.
std::unique_ptr<PdfPrinter> MakePrinter(Seen& seen, bool sends_on_flush = true,
                                        bool ends_on_destroy = false, int jobs = 0) {
  return std::make_unique<PdfPrinter>(
      std::make_unique<FakeDestination>(seen, sends_on_flush, ends_on_destroy), jobs);
}

// Pages and text of one sent PDF.
struct SentPdf {
  int pages;
  std::string text;
};

// The PDF helpers read from a path, hence the temporary file. In the text each page ends with a
// form feed, so two pages read as "page one\n\fpage two\n\f\n".
SentPdf Inspect(const std::string& bytes) {
  TempDir dir;
  const std::string file = dir.File("sent.pdf");
  WriteFile(file, bytes);
  return SentPdf{PdfPages(file), vekpage::test_support::Squeeze(PdfText(file))};
}

// The links of one sent PDF, a line each: page, rectangle, page shown.
std::string SentLinks(const std::string& bytes) {
  TempDir dir;
  const std::string file = dir.File("sent.pdf");
  WriteFile(file, bytes);
  std::string out;
  for (const test_support::PdfLink& link : test_support::PdfLinks(file)) {
    char line[128];
    // %g drops the decimals of whole numbers, giving "15 758 65 770". The corners come lower left
    // first, then upper right, in points from the bottom of the page.
    std::snprintf(line, sizeof line, "%d: %g %g %g %g -> %d\n", link.page, link.rect[0],
                  link.rect[1], link.rect[2], link.rect[3], link.target);
    out += line;
  }
  return out;
}

std::string SentLabels(const std::string& bytes) {
  TempDir dir;
  const std::string file = dir.File("sent.pdf");
  WriteFile(file, bytes);
  return test_support::PdfPageLabels(file);
}

// Portrait leaves 1120 by 1480 printable pixels and landscape 1480 by 1120. Sizes and offsets must
// change together, or drawing would shift into a margin.
TEST(PdfPrinterTest, GeometryFollowsTheDestinationsPaper) {
  Seen seen;
  auto printer = MakePrinter(seen);
  // 144 dpi is two pixels a point.
  EXPECT_EQ(printer->PhysicalPageSize().x, 1200);
  EXPECT_EQ(printer->PhysicalPageSize().y, 1600);
  EXPECT_EQ(printer->PrintingOffset().x, 20);
  EXPECT_EQ(printer->PrintingOffset().y, 40);
  EXPECT_EQ(printer->PageWidth(), 1200 - 20 - 60);
  EXPECT_EQ(printer->PageHeight(), 1600 - 40 - 80);
  // Landscape turns the paper a quarter left: its bottom margin is on the
  // left, its left margin at the top.
  printer->SetOrientation(Orientation::kLandscape);
  EXPECT_EQ(printer->PhysicalPageSize().x, 1600);
  EXPECT_EQ(printer->PhysicalPageSize().y, 1200);
  EXPECT_EQ(printer->PrintingOffset().x, 80);
  EXPECT_EQ(printer->PrintingOffset().y, 20);
  EXPECT_EQ(printer->PageWidth(), 1600 - 80 - 40);
  EXPECT_EQ(printer->PageHeight(), 1200 - 20 - 60);
  // The destination is asked once.
  EXPECT_EQ(seen.calls, std::vector<std::string>{"layout"});
}

// Pages one and two are ended by NewPage, so the first flush sends them. Page three is still open:
// it stays behind with its text, takes more, and leaves with page four at EndDoc.
TEST(PdfPrinterTest, EachFlushSendsTheEndedPagesAsOnePdf) {
  Seen seen;
  auto printer = MakePrinter(seen);
  printer->SetFontSize(7);
  printer->SetTitle("flushing");
  printer->BeginDoc();
  printer->TextOut(0, 0, "page one");
  printer->NewPage();
  printer->TextOut(0, 0, "page two");
  printer->NewPage();
  printer->TextOut(0, 0, "page three, open at the flush");
  printer->FlushPages();
  printer->FlushPages();  // nothing ended since: nothing sent
  printer->TextOut(0, 100, "more on page three");
  printer->NewPage();
  printer->TextOut(0, 0, "page four");
  printer->EndDoc();
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"layout", "open flushing", "send 2",
                                                  "send 2 last"}));
  ASSERT_EQ(seen.sent.size(), 2u);
  const SentPdf first = Inspect(seen.sent[0]);
  EXPECT_EQ(first.pages, 2);
  EXPECT_EQ(first.text, "page one\n\fpage two\n\f\n");
  const SentPdf second = Inspect(seen.sent[1]);
  EXPECT_EQ(second.pages, 2);
  EXPECT_EQ(second.text,
            "page three, open at the flush\nmore on page three\n\fpage four\n\f\n");
}

TEST(PdfPrinterTest, OpenPageTakesItsFontsIntoTheNextPdf) {
  // The page open at the flush is the first to draw a fallback font: the
  // second PDF embeds it, the first does not.
  Seen seen;
  auto printer = MakePrinter(seen, true, false, 3);
  printer->SetFontSize(7);
  printer->BeginDoc();
  printer->TextOut(0, 0, "latin only");
  printer->NewPage();
  printer->TextOut(0, 0, "日本語 before the flush");
  printer->FlushPages();
  printer->TextOut(0, 100, "after it");
  printer->EndDoc();
  ASSERT_EQ(seen.sent.size(), 2u);
  TempDir dir;
  WriteFile(dir.File("1.pdf"), seen.sent[0]);
  WriteFile(dir.File("2.pdf"), seen.sent[1]);
  EXPECT_EQ(vekpage::test_support::PdfFonts(dir.File("1.pdf")).find("WenQuanYi"),
            std::string::npos);
  EXPECT_NE(vekpage::test_support::PdfFonts(dir.File("2.pdf")).find("WenQuanYi"),
            std::string::npos);
  // Text drawn before and after the flush must end up on one page, in drawing order.
  EXPECT_EQ(Inspect(seen.sent[1]).text, "日本語 before the flush\nafter it\n\f\n");
}

// A document's lines drawn whole with TextLine, and again run by run with
// TextOut: the same PDFs, whichever thread lays the lines out, across a
// flush that leaves a page of them open.
TEST(PdfPrinterTest, LinesDrawnWholeAreTheirRunsDrawnOneByOne) {
  const TextStyle bold{FontFace::kBold, 0x0000AA};
  const TextStyle italic{FontFace::kItalic, 0x007700};
  const TextStyle red{FontFace::kRegular, 0xCC0000};
  // Spans are half-open byte ranges of the text, a tab counting as one byte: in "\treturn k;\t//
  // done", 1 to 7 is "return" and 11 to 18 is "// done".
  struct Line {
    std::string text;
    int max_cells;
    std::vector<StyledSpan> spans;
  };
  const std::vector<Line> lines = {
      {"int main(void) {", 40, {{0, 3, bold}}},
      {"\treturn k;\t// done", 40, {{1, 7, bold}, {11, 18, italic}}},
      {"a line much longer than its column lets it be", 20, {{2, 6, red}}},
      {"ends in blanks          ", 16, {}},
      {"", 40, {}},
      {"x\t\ty", 3, {{0, 1, red}, {3, 4, red}}},
      {"cut here", 0, {}},
      {"{ 'C:\\' }", 40, {{2, 7, red}}},
  };
  // Returns the cut flags and colors of the lines followed by the bytes of the PDFs, so that one
  // string comparison covers both what the calls report and what they draw.
  const auto draw = [&](bool whole, int jobs) {
    Seen seen;
    auto printer = MakePrinter(seen, true, false, jobs);
    printer->SetFontSize(9);
    printer->BeginDoc();
    const int cell = printer->TextWidth("m");
    std::string log;
    for (int page = 0; page < 3; ++page) {
      int y = 0;
      printer->SetTextStyle(TextStyle{});
      printer->TextOut(0, y, "Page " + std::to_string(page + 1));
      for (const Line& line : lines) {
        y += 40;
        bool cut = false;
        if (whole) {
          EXPECT_TRUE(printer->TextLine(50, y, cell, line.text, line.max_cells, 4,
                                        line.spans, TextStyle{}, cut));
        } else {
          // Collects the callbacks of LayOutAsciiLine into one string per run and draws it with a
          // single TextOut. A run's x is the line's x plus its first cell times the cell width, so
          // a run at cell 4 starts at 50 + 4 * cell.
          struct Runs {
            PdfPrinter& printer;
            int x, y, cell;
            std::string text;
            int run_cell = 0;
            bool open = false;
            void Run(std::int32_t at, const TextStyle& style) {
              // The previous run must be drawn before the style changes, since TextOut uses
              // whatever style the printer has at that moment.
              End();
              printer.SetTextStyle(style);
              run_cell = at;
              text.clear();
              open = true;
            }
            void Bytes(std::string_view bytes) { text.append(bytes); }
            void Spaces(std::size_t count) { text.append(count, ' '); }
            void End() {
              // The flag keeps the first Run from drawing an empty run, and a second End from
              // drawing the same text twice.
              if (open) printer.TextOut(x + run_cell * cell, y, text);
              open = false;
            }
          } runs{*printer, 50, y, cell, {}};
          cut =
              LayOutAsciiLine(line.text, line.max_cells, 4,
                              std::span<const StyledSpan>(line.spans), TextStyle{}, runs)
                  .cut;
          // Run draws only the run before it, so the last one of the line has to be ended here.
          runs.End();
        }
        // The color is logged after the line is drawn: TextLine must leave the printer in the same
        // style as the separate runs do.
        log += (cut ? "cut " : "whole ") + std::to_string(printer->GetTextStyle().color) +
               "\n";
        // The mark goes at the right edge of the column, for example 20 cells from the line's
        // start for the long line.
        if (cut) printer->DrawCutMark(50 + line.max_cells * cell, y);
      }
      // Neither ASCII nor printable: left to the caller, nothing drawn.
      bool cut = false;
      EXPECT_FALSE(printer->TextLine(50, 500, cell, "caf\xC3\xA9", 40, 4, {}, bold, cut));
      EXPECT_FALSE(printer->TextLine(50, 500, cell, "a\x01z", 40, 4, {}, bold, cut));
      printer->TextOut(50, 540, "caf\xC3\xA9");
      // The second round flushes without starting a page, so the third round draws on the page
      // left open. Three rounds thus fill two pages: the first goes out at the flush, the second
      // at EndDoc.
      if (page == 1) {
        printer->FlushPages();
      } else if (page == 0) {
        printer->NewPage();
      }
    }
    printer->EndDoc();
    std::string pdfs;
    // The date and the identifier made from it differ when the two drawings
    // fall in different seconds.
    const std::regex dated("/CreationDate\\(D:[0-9Z+']*\\)|/ID\\[<[0-9A-F]*><[0-9A-F]*>\\]");
    // The separator keeps the boundary between PDFs in the comparison, so bytes moving from one to
    // the next would show.
    for (const std::string& pdf : seen.sent) pdfs += std::regex_replace(pdf, dated, "") + "\n--\n";
    return log + pdfs;
  };
  // Run by run with one job is the reference for the other three combinations. The check for "cut
  // " makes sure that at least one line was really cut.
  const std::string by_runs = draw(false, 1);
  EXPECT_NE(by_runs.find("cut "), std::string::npos);
  EXPECT_EQ(draw(true, 1), by_runs);
  EXPECT_EQ(draw(true, 3), by_runs);
  EXPECT_EQ(draw(false, 3), by_runs);
}

// The only page is still open at the flush, so it waits for EndDoc. The log also shows the title
// used when none is set.
TEST(PdfPrinterTest, FlushWithNoEndedPageSendsNothing) {
  Seen seen;
  auto printer = MakePrinter(seen);
  printer->BeginDoc();
  printer->TextOut(0, 0, "only page");
  printer->FlushPages();
  printer->EndDoc();
  EXPECT_EQ(seen.calls,
            (std::vector<std::string>{"layout", "open VekPage", "send 1 last"}));
  EXPECT_EQ(Inspect(seen.sent.at(0)).text, "only page\n\f\n");
}

// The setting is fixed while a document is open, and outlives both EndDoc and the start of the
// next document. The layout is still asked for just once over the two documents.
TEST(PdfPrinterTest, SidesGoToTheDestinationAtBeginDoc) {
  Seen seen;
  auto printer = MakePrinter(seen);
  EXPECT_EQ(printer->GetSides(), Sides::kOneSided);
  printer->SetSides(Sides::kTwoSidedShortEdge);
  printer->BeginDoc();
  EXPECT_THROW_MSG(printer->SetSides(Sides::kOneSided), EPrinter, kPrintingInProgress);
  printer->EndDoc();
  EXPECT_EQ(printer->GetSides(), Sides::kTwoSidedShortEdge);  // kept for the next one
  printer->BeginDoc();
  printer->Abort();
  EXPECT_EQ(seen.calls, (std::vector<std::string>{
                            "layout", "open VekPage two-sided-short-edge", "send 1 last",
                            "open VekPage two-sided-short-edge", "discard"}));
}

// A page counts as ended even if nothing was drawn on it: the flush sends pages 1 and 2, and
// EndDoc sends the open third page.
TEST(PdfPrinterTest, FlushAfterBlankPagesSendsThem) {
  Seen seen;
  auto printer = MakePrinter(seen);
  printer->BeginDoc();
  printer->NewPage();
  printer->NewPage();
  printer->FlushPages();
  printer->EndDoc();
  ASSERT_EQ(seen.sent.size(), 2u);
  EXPECT_EQ(Inspect(seen.sent[0]).pages, 2);
  EXPECT_EQ(Inspect(seen.sent[1]).pages, 1);
}

// When SendsOnFlush is false, ended pages stay in the document: all three arrive in one Send at
// EndDoc, and the flush leaves no entry in the log.
TEST(PdfPrinterTest, DestinationThatKeepsOneDocumentIgnoresFlushes) {
  Seen seen;
  auto printer = MakePrinter(seen, /*sends_on_flush=*/false);
  printer->BeginDoc();
  printer->NewPage();
  printer->FlushPages();
  printer->NewPage();
  printer->EndDoc();
  EXPECT_EQ(seen.calls,
            (std::vector<std::string>{"layout", "open VekPage", "send 3 last"}));
  EXPECT_EQ(Inspect(seen.sent.at(0)).pages, 3);
}

// What went out at the flush stays sent. The second page, though already ended, is dropped
// together with the open third one, with a discard in place of a last send.
TEST(PdfPrinterTest, AbortAfterFlushSendsNothingMore) {
  Seen seen;
  auto printer = MakePrinter(seen);
  printer->BeginDoc();
  printer->TextOut(0, 0, "first side");
  printer->NewPage();
  printer->FlushPages();
  printer->TextOut(0, 0, "second side");
  printer->NewPage();
  printer->Abort();
  EXPECT_EQ(seen.calls,
            (std::vector<std::string>{"layout", "open VekPage", "send 1", "discard"}));
  EXPECT_FALSE(printer->Printing());
}

// A BeginDoc that raises must not leave the printer in the printing state.
TEST(PdfPrinterTest, FailedOpenLeavesNoDocument) {
  Seen seen;
  seen.fail_on = "open";
  auto printer = MakePrinter(seen);
  EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter, "cannot open");
  EXPECT_FALSE(printer->Printing());
}

// After a failed write the document stays open but unusable: further calls raise the same error,
// and EndDoc raises it too but closes the document.
TEST(PdfPrinterTest, WriteFailureBreaksTheDocumentUntilItCloses) {
  Seen seen;
  seen.fail_on = "write";
  auto printer = MakePrinter(seen);
  printer->SetFontSize(7);
  printer->BeginDoc();
  printer->TextOut(0, 0, "x");
  // The PDF leaves in large writes, all of it by the time the first PDF is
  // finished; somewhere on the way the write fails.
  bool failed = false;
  // The bound only stops the loop if no write ever fails; the assertion after it then reports
  // that.
  for (int i = 0; i < 50 && !failed; ++i) {
    try {
      printer->NewPage();
      printer->FlushPages();
    } catch (const EPrinter& e) {
      EXPECT_EQ(e.what(), std::string("disk full"));
      failed = true;
    }
  }
  ASSERT_TRUE(failed);
  EXPECT_TRUE(printer->Printing());
  EXPECT_THROW_MSG(printer->TextOut(0, 0, "y"), EPrinter, "disk full");
  EXPECT_THROW_MSG(printer->NewPage(), EPrinter, "disk full");
  EXPECT_THROW_MSG(printer->FlushPages(), EPrinter, "disk full");
  EXPECT_THROW_MSG(printer->EndDoc(), EPrinter, "disk full");
  EXPECT_FALSE(printer->Printing());
  EXPECT_EQ(seen.calls.back(), "discard");
  EXPECT_TRUE(seen.sent.empty());
}

// A failed flush leaves the document open for the caller to close. Abort does so without raising,
// and the same printer can then start afresh.
TEST(PdfPrinterTest, AbortAfterAFailureClosesQuietly) {
  Seen seen;
  seen.fail_on = "send";
  auto printer = MakePrinter(seen);
  printer->BeginDoc();
  printer->NewPage();
  EXPECT_THROW_MSG(printer->FlushPages(), EPrinter, "queue refused the job");
  EXPECT_TRUE(printer->Printing());
  printer->Abort();
  EXPECT_FALSE(printer->Printing());
  // The destination reads this through its reference, so clearing it here makes later sends
  // succeed. Only the new document's PDF is counted, because the refused one was never added to
  // sent.
  seen.fail_on.clear();
  printer->BeginDoc();  // a new document works again
  printer->EndDoc();
  EXPECT_EQ(seen.sent.size(), 1u);
}

// Unlike a failed flush, a failed EndDoc needs no Abort after it: the document is already
// discarded and closed when the error reaches the caller.
TEST(PdfPrinterTest, FailedEndDocClosesTheDocument) {
  Seen seen;
  seen.fail_on = "send";
  auto printer = MakePrinter(seen);
  printer->BeginDoc();
  EXPECT_THROW_MSG(printer->EndDoc(), EPrinter, "queue refused the job");
  EXPECT_FALSE(printer->Printing());
  EXPECT_EQ(seen.calls.back(), "discard");
}

// The inner scopes destroy the printer while Seen is still alive to be read. With EndsOnDestroy
// the ended page and the open one go out as "send 2 last"; without it both are discarded.
TEST(PdfPrinterTest, DestroyedWithADocumentOpen) {
  {
    Seen seen;
    {
      auto printer = MakePrinter(seen, true, /*ends_on_destroy=*/false);
      printer->BeginDoc();
      printer->NewPage();
    }
    EXPECT_EQ(seen.calls.back(), "discard");
    EXPECT_TRUE(seen.sent.empty());
  }
  {
    Seen seen;
    {
      auto printer = MakePrinter(seen, true, /*ends_on_destroy=*/true);
      printer->BeginDoc();
      printer->NewPage();
    }
    EXPECT_EQ(seen.calls.back(), "send 2 last");
    EXPECT_EQ(seen.sent.size(), 1u);
  }
}

// Size 0 is accepted: text measures nothing, and drawing it still leaves a document of one page.
TEST(PdfPrinterTest, ZeroFontSizeMeasuresZero) {
  Seen seen;
  auto printer = MakePrinter(seen);
  printer->SetFontSize(0);
  EXPECT_EQ(printer->TextHeight("0"), 0);
  EXPECT_EQ(printer->TextWidth("0"), 0);
  printer->BeginDoc();
  printer->TextOut(0, 0, "invisible");
  printer->EndDoc();
  EXPECT_EQ(Inspect(seen.sent.at(0)).pages, 1);
}

}  // namespace
}  // namespace vekpage

namespace vekpage {
namespace {

// Targets are given as page numbers of the whole document but written as pages of their own PDF.
// The second PDF starts at page 3, so document page 4 becomes its page 2. Links that leave their
// PDF are dropped.
TEST(PdfPrinterTest, LinksShowTheDocumentsPagesWithinTheirPdf) {
  Seen seen;
  auto printer = MakePrinter(seen);
  printer->SetFontSize(7);
  printer->BeginDoc();
  // At 144 dpi two device units a point, from the printable area's corner
  // (20, 40) on a page 800 points high.
  printer->LinkToPage(10, 20, 100, 24, 2);
  printer->LinkToPage(0, 0, 10, 10, 4);  // a page of the part sent later
  printer->NewPage();
  printer->NewPage();
  printer->FlushPages();
  printer->LinkToPage(0, 0, 10, 10, 1);  // a page sent before: dropped
  printer->LinkToPage(0, 0, 10, 10, 4);
  printer->NewPage();
  printer->LinkToPage(0, 0, 10, 10, 9);  // past the end: dropped
  printer->EndDoc();
  ASSERT_EQ(seen.sent.size(), 2u);
  // Across, (20 + 10) / 2 = 15 and (20 + 10 + 100) / 2 = 65. Heights count up from the bottom: 800
  // - (40 + 20) / 2 = 770 for the top edge, 800 - (40 + 20 + 24) / 2 = 758 for the lower one.
  EXPECT_EQ(SentLinks(seen.sent[0]), "1: 15 758 65 770 -> 2\n");
  EXPECT_EQ(SentLinks(seen.sent[1]), "1: 10 775 15 780 -> 2\n");
  EXPECT_THROW_MSG(printer->LinkToPage(0, 0, 1, 1, 1), EPrinter, kNotPrinting);
}

// A page without a label takes the name of the last label but no number, as the sixth page does
// here; before any label it goes by its page number.
TEST(PdfPrinterTest, PagesGoByTheirLabelsABlankOneByItsFile) {
  Seen seen;
  auto printer = MakePrinter(seen, false);
  printer->SetFontSize(7);
  printer->BeginDoc();
  printer->NewPage();  // before any label: by its number
  printer->LabelPage("contents", 1);
  printer->NewPage();
  printer->LabelPage("socket.c", 1);
  printer->NewPage();
  printer->LabelPage("socket.c", 2);
  printer->NewPage();
  printer->LabelPage("socket.c", 3);
  printer->NewPage();
  printer->NewPage();  // the back of socket.c's last sheet
  printer->LabelPage("b.c", 1);
  printer->EndDoc();
  ASSERT_EQ(seen.sent.size(), 1u);
  EXPECT_EQ(SentLabels(seen.sent[0]),
            "1\ncontents 1\nsocket.c 1\nsocket.c 2\nsocket.c 3\nsocket.c\nb.c 1\n");
  EXPECT_THROW_MSG(printer->LabelPage("a", 1), EPrinter, kNotPrinting);
}

}  // namespace
}  // namespace vekpage

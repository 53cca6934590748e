/*
 * Pins down the text log and the document rules of a recording printer, which code that prints can
 * be tested against without paper. A test makes calls on a device and compares what it logged:
 * Calls gives one string per call, queries included, while Drawing joins with newlines the lines
 * that shape the output. A document opens with BeginDoc and closes with EndDoc or Abort, and most
 * checks turn on which calls are refused on either side of that. The last tests cover title
 * cutting and the one printer shared through Printer and ReplacePrinter.
 */
#include "device/recording_device.h"

#include <memory>
#include <string>
#include <vector>

#include "device/printer_slot.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/expect_throw.h"
#include "test_support/files.h"
#include "test_support/pdf_tools.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

TEST(RecordingDeviceTest, SidesAreLoggedWhenTheyChange) {
  RecordingDevice device;
  // Logs nothing, because one-sided is already the starting value; the repeated long-edge call
  // below is dropped in the same way.
  device.SetSides(Sides::kOneSided);
  device.SetSides(Sides::kTwoSidedLongEdge);
  device.SetSides(Sides::kTwoSidedLongEdge);
  device.BeginDoc();
  // The refusal must come before the value is stored: GetSides still gives the long edge
  // afterwards.
  EXPECT_THROW_MSG(device.SetSides(Sides::kOneSided), EPrinter, kPrintingInProgress);
  device.EndDoc();
  EXPECT_EQ(device.Drawing(), "sides two-sided-long-edge\nbegindoc \"\"\nenddoc\n");
  EXPECT_EQ(device.GetSides(), Sides::kTwoSidedLongEdge);
}

TEST(RecordingDeviceTest, QueueWithoutDuplexRefusesTwoSidedDocuments) {
  RecordingDevice device;
  device.RefuseTwoSided("lp");
  // Choosing two-sided is accepted even on this queue; the refusal waits for BeginDoc. That
  // failure leaves the document closed, so the sides can still be changed and the start tried
  // again.
  device.SetSides(Sides::kTwoSidedShortEdge);
  EXPECT_THROW_MSG(device.BeginDoc(), EPrinter, "lp cannot print two-sided");
  EXPECT_FALSE(device.Printing());
  device.SetSides(Sides::kOneSided);
  device.BeginDoc();
  EXPECT_TRUE(device.Printing());
}

TEST(RecordingDeviceTest, LogsEveryCallAsOneLine) {
  RecordingDevice device;
  device.SetOrientation(Orientation::kLandscape);
  device.SetFontSize(7);
  device.SetFontName("Courier New");
  EXPECT_EQ(device.TextHeight("0"), 12);
  EXPECT_EQ(device.TextWidth("0"), 7);
  EXPECT_EQ(device.PageWidth(), 800);
  EXPECT_EQ(device.PageHeight(), 990);
  EXPECT_EQ(device.PhysicalPageSize().x, 850);
  EXPECT_EQ(device.PrintingOffset().x, 25);
  device.SetTitle("t");
  device.BeginDoc();
  device.TextOut(10, 24, "say \"hi\" \\ bye");
  device.NewPage();
  device.FlushPages();
  device.EndDoc();
  // The metric queries above are entries too, in call order, so one more check placed before this
  // needs one more string here. Quotes and backslashes in a text are logged with a backslash
  // before them, which the C++ literal then escapes once more.
  EXPECT_EQ(device.Calls(),
            (std::vector<std::string>{
                "orientation landscape", "font size 7", "font name \"Courier New\"",
                "textheight \"0\"", "textwidth \"0\"", "pagewidth", "pageheight",
                "physpagesize", "printingoffset", "title \"t\"", "begindoc \"t\"",
                "text 10,24 \"say \\\"hi\\\" \\\\ bye\"", "newpage", "flush", "enddoc"}));
  // Orientation, font, title and queries are left out, so a test of the drawing does not depend on
  // how often the code measures text.
  EXPECT_EQ(
      device.Drawing(),
      "begindoc \"t\"\ntext 10,24 \"say \\\"hi\\\" \\\\ bye\"\nnewpage\nflush\nenddoc\n");
  device.ClearLog();
  EXPECT_TRUE(device.Calls().empty());
  EXPECT_EQ(device.Drawing(), "");
}

TEST(RecordingDeviceTest, LinksAndLabelsAreLinesOfTheirOwn) {
  RecordingDevice device;
  EXPECT_THROW_MSG(device.LinkToPage(0, 0, 1, 1, 1), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(device.LabelPage("a.c", 1), EPrinter, kNotPrinting);
  device.BeginDoc();
  device.LabelPage("con\"tents", 1);
  // Logged as position, then width x height, then target page. Page 5 is accepted although this
  // document has only two pages.
  device.LinkToPage(10, 24, 300, 12, 5);
  device.TextOut(10, 24, "a.c");
  device.NewPage();
  device.LabelPage("a.c", 2);
  device.EndDoc();
  EXPECT_EQ(device.Links(), "link 10,24 300x12 to 5\n");
  EXPECT_EQ(device.Labels(), "label \"con\\\"tents\" 1\nlabel \"a.c\" 2\n");
  // Neither draws anything.
  EXPECT_EQ(device.Drawing(), "begindoc \"\"\ntext 10,24 \"a.c\"\nnewpage\nenddoc\n");
}

TEST(RecordingDeviceTest, KeepsTheDocumentRules) {
  RecordingDevice device;
  EXPECT_THROW_MSG(device.TextOut(0, 0, "x"), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(device.NewPage(), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(device.FlushPages(), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(device.EndDoc(), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(device.Abort(), EPrinter, kNotPrinting);
  device.BeginDoc();
  EXPECT_TRUE(device.Printing());
  EXPECT_THROW_MSG(device.BeginDoc(), EPrinter, kPrintingInProgress);
  EXPECT_THROW_MSG(device.SetOrientation(Orientation::kPortrait), EPrinter,
                   kPrintingInProgress);
  device.Abort();
  EXPECT_FALSE(device.Printing());
  // The refused calls left no line, neither those before BeginDoc nor those inside the document.
  EXPECT_EQ(device.Drawing(), "begindoc \"\"\nabort\n");
}

TEST(RecordingDeviceTest, CutsTheTitleAtBeginDoc) {
  RecordingDevice device;
  device.SetTitle(std::string(40, 'a'));
  device.BeginDoc();
  // Only the name given to the job is cut, to 31 bytes; Title keeps all 40.
  EXPECT_EQ(device.Calls().back(), "begindoc \"" + std::string(31, 'a') + "\"");
  EXPECT_EQ(device.Title(), std::string(40, 'a'));
}

TEST(RecordingDeviceTest, MetricsAreSettable) {
  RecordingDevice::Metrics metrics;
  metrics.text_height = 40;
  metrics.char_width = 9;
  metrics.page_width = 240;
  metrics.page_height = 300;
  metrics.physical_size = {300, 400};
  metrics.printing_offset = {20, 5};
  RecordingDevice device(metrics);
  EXPECT_EQ(device.TextHeight("0"), 40);
  EXPECT_EQ(device.TextWidth("0"), 9);
  // The string is 1 + 2 + 3 = 6 bytes but 3 characters, so 3 * 9 = 27; counting bytes would give
  // 54.
  EXPECT_EQ(device.TextWidth("aé€"), 27);  // per UTF-8 character
  EXPECT_EQ(device.PageWidth(), 240);
  EXPECT_EQ(device.PhysicalPageSize().x, 300);
  EXPECT_EQ(device.PrintingOffset().x, 20);
  metrics.char_width = 0;
  device.SetMetrics(metrics);
  EXPECT_EQ(device.TextWidth("0"), 0);
}

TEST(RecordingDeviceTest, FailNextFailsOnceBeforeLogging) {
  RecordingDevice device;
  device.BeginDoc();
  // The failure is chosen by the word the call has in the log. It is used up by one call and
  // leaves the document open, so the second NewPage succeeds.
  device.FailNext("newpage", "Printer is out of paper");
  EXPECT_THROW_MSG(device.NewPage(), EPrinter, "Printer is out of paper");
  EXPECT_EQ(device.Drawing(), "begindoc \"\"\n");
  device.NewPage();
  EXPECT_EQ(device.Drawing(), "begindoc \"\"\nnewpage\n");
  // A failing EndDoc still closes the document.
  device.FailNext("enddoc", "Disk full");
  EXPECT_THROW_MSG(device.EndDoc(), EPrinter, "Disk full");
  EXPECT_FALSE(device.Printing());
}

TEST(CutDocumentTitleTest, CutsAt31BytesOutsideCharacters) {
  EXPECT_EQ(CutDocumentTitle(""), "");
  EXPECT_EQ(CutDocumentTitle(std::string(31, 'x')), std::string(31, 'x'));
  EXPECT_EQ(CutDocumentTitle(std::string(32, 'x')), std::string(31, 'x'));
  // 30 + 2 bytes is one too many, and a cut at 31 would split the é, so all of it goes. In the
  // next case 29 + 2 is exactly 31 and only the exclamation mark is lost; the three-byte € after
  // 29 does not fit.
  EXPECT_EQ(CutDocumentTitle(std::string(30, 'x') + "é"), std::string(30, 'x'));
  EXPECT_EQ(CutDocumentTitle(std::string(29, 'x') + "é!"), std::string(29, 'x') + "é");
  EXPECT_EQ(CutDocumentTitle(std::string(29, 'x') + "€"), std::string(29, 'x'));
}

std::unique_ptr<PrinterDevice> MakeRecording() {
  return std::make_unique<RecordingDevice>();
}

TEST(ProcessPrinterTest, ReplaceRefusedWhilePrinting) {
  // The factory must be in place before the printer is set to null below, as the next call to
  // Printer then relies on it.
  SetPrinterFactory(&MakeRecording);
  ReplacePrinter(std::make_unique<RecordingDevice>());
  PrinterDevice& first = Printer();
  EXPECT_EQ(&Printer(), &first);
  first.BeginDoc();
  EXPECT_THROW_MSG(ReplacePrinter(std::make_unique<RecordingDevice>()), EPrinter,
                   kPrintingInProgress);
  EXPECT_EQ(&Printer(), &first);
  // Closing the document is what lets the next replacement through.
  first.Abort();
  ReplacePrinter(std::make_unique<RecordingDevice>());
  EXPECT_NE(&Printer(), &first);
  ReplacePrinter(nullptr);
  PrinterDevice& made = Printer();  // made again by the factory
  EXPECT_FALSE(made.Printing());
}

}  // namespace
}  // namespace vekpage

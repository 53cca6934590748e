#ifndef VEKPAGE_DEVICE_RECORDING_DEVICE_H_
#define VEKPAGE_DEVICE_RECORDING_DEVICE_H_

#include <map>
#include <string>
#include <vector>

#include "device/printer_device.h"

namespace vekpage {

// A fake printer for tests. It keeps the document rules of a real device
// (kPrintingInProgress, kNotPrinting) and logs every call as one line:
//
//   orientation landscape      font size 7      font name "Courier New"
//   textheight "0"             textwidth "0"    pagewidth    pageheight
//   physpagesize               printingoffset   title "x"
//   begindoc "x"  text 10,24 "int x;"  newpage  flush  enddoc  abort
//   style bold 000000          mark 10,24       bar 10,24
//   sides two-sided-long-edge  readas "ab אבג"  endreadas
//   description "name" "subject"  filestart "net/a.c" in "src"
//   link 10,24 300x12 to 5     label "a.c" 3
//
// A sides line is logged only when SetSides changes the choice (IPP names,
// SidesName). A style line is logged only when SetTextStyle changes the style; its face
// is regular, bold, italic or bolditalic and its colour six hex digits.
// Text is logged with \ and " escaped as \\ and \". Metrics are whatever the
// test sets; TextWidth is char_width per UTF-8 character.
class RecordingDevice : public PrinterDevice {
 public:
  struct Metrics {
    int text_height = 12;
    int char_width = 7;
    int page_width = 800;
    int page_height = 990;
    DevicePoint physical_size{850, 1100};
    DevicePoint printing_offset{25, 25};
    int units_per_inch = 100;  // a Letter page, 8.5 x 11 inches
  };

  RecordingDevice() = default;
  explicit RecordingDevice(const Metrics& metrics) : metrics_(metrics) {}

  void SetMetrics(const Metrics& metrics) { metrics_ = metrics; }
  // The next call of operation `op` (the log word: "newpage", "text", ...)
  // raises EPrinter(message) before it is logged. Later calls succeed.
  void FailNext(const std::string& op, const std::string& message);

  // Makes the printer one that cannot print two-sided: BeginDoc raises
  // ETwoSidedUnsupported(queue) while a two-sided choice is set.
  void RefuseTwoSided(const std::string& queue) { one_sided_queue_ = queue; }

  // Every call so far, one line each.
  const std::vector<std::string>& Calls() const { return calls_; }
  // The document calls only (sides, begindoc, style, text, mark, bar,
  // newpage, flush, enddoc, abort),
  // joined with "\n" and ending in "\n" when not empty.
  std::string Drawing() const;
  void ClearLog() { calls_.clear(); }
  // The filestart calls only, as Drawing joins its lines: the outline a
  // PDF of the same calls would have.
  std::string FileStarts() const;
  // The link and label calls only, joined as Drawing joins its lines.
  std::string Links() const;
  std::string Labels() const;

  void SetOrientation(Orientation orientation) override;
  Orientation GetOrientation() const override { return orientation_; }
  void SetFontSize(int points) override;
  void SetFontName(const std::string& name) override;
  int FontSize() const override { return font_size_; }
  std::string FontName() const override { return font_name_; }
  int TextHeight(std::string_view text) override;
  int TextWidth(std::string_view text) override;
  int PageWidth() override;
  int PageHeight() override;
  DevicePoint PhysicalPageSize() override;
  DevicePoint PrintingOffset() override;
  // Not logged: it measures nothing.
  int UnitsPerInch() override { return metrics_.units_per_inch; }
  void SetTitle(const std::string& title) override;
  std::string Title() const override { return title_; }
  void SetDescription(const std::string& name, const std::string& subject) override;
  void SetSides(Sides sides) override;
  Sides GetSides() const override { return sides_; }
  bool Printing() const override { return printing_; }
  void BeginDoc() override;
  void SetTextStyle(const TextStyle& style) override;
  TextStyle GetTextStyle() const override { return style_; }
  void TextOut(int x, int y, std::string_view text) override;
  void BeginReadAs(std::string_view text) override;
  void EndReadAs() override;
  void FileStarts(const std::string& path, const std::string& folder) override;
  void LinkToPage(int x, int y, int width, int height, int page) override;
  void LabelPage(const std::string& name, int number) override;
  void DrawCutMark(int x, int y) override;
  void DrawChangeBar(int x, int y) override;
  void DrawChangeWedge(int x, int y) override;
  void NewPage() override;
  void FlushPages() override;
  void EndDoc() override;
  void Abort() override;

 private:
  void Call(const std::string& op, const std::string& line);
  void RequirePrinting(const std::string& op, const std::string& line);

  Metrics metrics_;
  Orientation orientation_ = Orientation::kPortrait;
  int font_size_ = 10;
  std::string font_name_ = "Courier New";
  std::string title_;
  TextStyle style_;
  Sides sides_ = Sides::kOneSided;
  std::string one_sided_queue_;  // non-empty: two-sided is refused
  bool printing_ = false;
  std::vector<std::string> calls_;
  std::map<std::string, std::string> failures_;
};

// `text` between double quotes, with \ and " escaped.
std::string QuoteForLog(std::string_view text);

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_RECORDING_DEVICE_H_

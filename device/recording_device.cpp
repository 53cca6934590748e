/*
 * Logs printer calls as lines of text instead of printing, while keeping track of whether a
 * document is open. An operation builds its line and hands it to Call, which either raises a
 * failure armed by FailNext or appends the line. Drawing operations pass through RequirePrinting
 * first, so without an open document they raise kNotPrinting and leave an armed failure waiting.
 * Setters store their new value only after Call returns, so a raised failure leaves the old one in
 * place. Drawing, FileStarts, Links and Labels filter the same log, in call order.
 */
#include "device/recording_device.h"

#include <cstdio>
#include <string>

#include "text/utf8.h"

namespace vekpage {

std::string QuoteForLog(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash is escaped as well as the quote, so that a quote inside the text cannot be
    // mistaken for the closing one: a"b is logged as "a\"b".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

void RecordingDevice::FailNext(const std::string& op, const std::string& message) {
  // Keyed by operation word, so arming a word again before it fires replaces the message.
  // SetFontSize and SetFontName share "font": whichever is called first takes the failure.
  failures_[op] = message;
}

std::string RecordingDevice::Drawing() const {
  std::string out;
  for (const auto& line : calls_) {
    // For a line without a blank, such as "newpage", find returns npos and substr yields the whole
    // line.
    const auto word = line.substr(0, line.find(' '));
    if (word == "sides" || word == "begindoc" || word == "style" || word == "text" ||
        word == "mark" || word == "bar" || word == "newpage" || word == "flush" || word == "enddoc" ||
        word == "abort" || word == "readas" || word == "endreadas") {
      out += line;
      out += '\n';
    }
  }
  return out;
}

std::string RecordingDevice::FileStarts() const {
  std::string out;
  for (const auto& line : calls_) {
    if (line.rfind("filestart ", 0) == 0) out += line + '\n';
  }
  return out;
}

namespace {

// The lines of `calls` that begin with `word` and a blank.
std::string LinesOf(const std::vector<std::string>& calls, const std::string& word) {
  std::string out;
  for (const auto& line : calls) {
    // Searching from position 0 matches only at the start of the line, so the word inside a quoted
    // title does not count.
    if (line.rfind(word + ' ', 0) == 0) out += line + '\n';
  }
  return out;
}

}  // namespace

std::string RecordingDevice::Links() const { return LinesOf(calls_, "link"); }

std::string RecordingDevice::Labels() const { return LinesOf(calls_, "label"); }

void RecordingDevice::Call(const std::string& op, const std::string& line) {
  auto failure = failures_.find(op);
  if (failure != failures_.end()) {
    // Copied because erase destroys the stored string. Erasing before the throw makes the failure
    // fire once, so a retry succeeds.
    const std::string message = failure->second;
    failures_.erase(failure);
    throw EPrinter(message);
  }
  calls_.push_back(line);
}

void RecordingDevice::RequirePrinting(const std::string& op, const std::string& line) {
  if (!printing_) throw EPrinter(kNotPrinting);
  Call(op, line);
}

void RecordingDevice::SetOrientation(Orientation orientation) {
  const bool landscape = orientation == Orientation::kLandscape;
  if (printing_) throw EPrinter(kPrintingInProgress);
  Call("orientation", landscape ? "orientation landscape" : "orientation portrait");
  orientation_ = orientation;
}

void RecordingDevice::SetFontSize(int points) {
  Call("font", "font size " + std::to_string(points));
  font_size_ = points;
}

void RecordingDevice::SetFontName(const std::string& name) {
  Call("font", "font name " + QuoteForLog(name));
  font_name_ = name;
}

int RecordingDevice::TextHeight(std::string_view text) {
  Call("textheight", "textheight " + QuoteForLog(text));
  return metrics_.text_height;
}

int RecordingDevice::TextWidth(std::string_view text) {
  Call("textwidth", "textwidth " + QuoteForLog(text));
  // Counts characters, not bytes: with the default width of 7, a two-byte "é" measures 7 units,
  // not 14.
  return static_cast<int>(CountUtf8Chars(text)) * metrics_.char_width;
}

int RecordingDevice::PageWidth() {
  Call("pagewidth", "pagewidth");
  return metrics_.page_width;
}

int RecordingDevice::PageHeight() {
  Call("pageheight", "pageheight");
  return metrics_.page_height;
}

DevicePoint RecordingDevice::PhysicalPageSize() {
  Call("physpagesize", "physpagesize");
  return metrics_.physical_size;
}

DevicePoint RecordingDevice::PrintingOffset() {
  Call("printingoffset", "printingoffset");
  return metrics_.printing_offset;
}

void RecordingDevice::SetTitle(const std::string& title) {
  Call("title", "title " + QuoteForLog(title));
  title_ = title;
}

void RecordingDevice::SetDescription(const std::string& name,
                                     const std::string& subject) {
  // Only logged, not stored: the begindoc line still shows the title.
  Call("description", "description " + QuoteForLog(name) + " " + QuoteForLog(subject));
}

void RecordingDevice::SetSides(Sides sides) {
  if (printing_) throw EPrinter(kPrintingInProgress);
  // Setting the current choice again logs nothing and does not use up an armed "sides" failure.
  if (sides == sides_) return;
  Call("sides", std::string("sides ") + SidesName(sides));
  sides_ = sides;
}

void RecordingDevice::BeginDoc() {
  if (printing_) throw EPrinter(kPrintingInProgress);
  // Checked before Call, so a refusal logs no begindoc line and leaves no document open; the
  // caller can choose one-sided and begin again.
  if (!one_sided_queue_.empty() && sides_ != Sides::kOneSided) {
    throw ETwoSidedUnsupported(one_sided_queue_);
  }
  // Only the logged title is cut; Title() still returns it in full.
  Call("begindoc", "begindoc " + QuoteForLog(CutDocumentTitle(title_)));
  printing_ = true;
}

void RecordingDevice::TextOut(int x, int y, std::string_view text) {
  RequirePrinting("text", "text " + std::to_string(x) + "," + std::to_string(y) + " " +
                              QuoteForLog(text));
}

void RecordingDevice::BeginReadAs(std::string_view text) {
  RequirePrinting("readas", "readas " + QuoteForLog(text));
}

void RecordingDevice::FileStarts(const std::string& path, const std::string& folder) {
  RequirePrinting("filestart", "filestart " + QuoteForLog(path) + " in " + QuoteForLog(folder));
}

void RecordingDevice::LinkToPage(int x, int y, int width, int height, int page) {
  RequirePrinting("link", "link " + std::to_string(x) + "," + std::to_string(y) + " " +
                              std::to_string(width) + "x" + std::to_string(height) +
                              " to " + std::to_string(page));
}

void RecordingDevice::LabelPage(const std::string& name, int number) {
  RequirePrinting("label", "label " + QuoteForLog(name) + " " + std::to_string(number));
}

void RecordingDevice::EndReadAs() { RequirePrinting("readas", "endreadas"); }

void RecordingDevice::SetTextStyle(const TextStyle& style) {
  if (style == style_) return;
  // Indexed by the FontFace value, so the order must match that enum's.
  static constexpr const char* kFaces[] = {"regular", "bold", "italic", "bolditalic"};
  char color[8];
  // The mask keeps the number to six digits, which fit the buffer with their terminator: 0x1ff0000
  // is logged as ff0000.
  std::snprintf(color, sizeof color, "%06x",
                static_cast<unsigned>(style.color & 0xffffff));
  Call("style",
       std::string("style ") + kFaces[static_cast<int>(style.face)] + " " + color);
  style_ = style;
}

void RecordingDevice::DrawCutMark(int x, int y) {
  RequirePrinting("mark", "mark " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingDevice::DrawChangeBar(int x, int y) {
  RequirePrinting("bar", "bar " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingDevice::DrawChangeWedge(int x, int y) {
  RequirePrinting("wedge", "wedge " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingDevice::NewPage() { RequirePrinting("newpage", "newpage"); }

void RecordingDevice::FlushPages() { RequirePrinting("flush", "flush"); }

void RecordingDevice::EndDoc() {
  if (!printing_) throw EPrinter(kNotPrinting);
  // Cleared before Call, so that an armed failure still leaves no document open, as PrinterDevice
  // requires after a failed EndDoc.
  printing_ = false;
  Call("enddoc", "enddoc");
}

void RecordingDevice::Abort() {
  if (!printing_) throw EPrinter(kNotPrinting);
  // Cleared first for the same reason as in EndDoc. Lines logged earlier for the document stay in
  // the log.
  printing_ = false;
  Call("abort", "abort");
}

}  // namespace vekpage

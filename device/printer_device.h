#ifndef VEKPAGE_DEVICE_PRINTER_DEVICE_H_
#define VEKPAGE_DEVICE_PRINTER_DEVICE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vekpage {

// Every failure of a printer device. The message is what the error box shows,
// for instance "Printing in progress" or "Printer is not currently printing".
class EPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kPrintingInProgress[] = "Printing in progress";
inline constexpr char kNotPrinting[] = "Printer is not currently printing";
inline constexpr char kNoDefaultPrinter[] =
    "There is no default printer currently selected";
inline constexpr char kPrinterNotValid[] = "Printer selected is not valid";
inline constexpr char kNotSupported[] = "Operation not supported on selected printer";

// A print queue asked to print on both sides of its sheets that cannot:
// "QUEUE cannot print two-sided". The reason alone, so that each user
// interface can add its own way out.
class ETwoSidedUnsupported : public EPrinter {
 public:
  explicit ETwoSidedUnsupported(const std::string& queue)
      : EPrinter(queue + " cannot print two-sided"), queue_(queue) {}
  const std::string& Queue() const { return queue_; }

 private:
  std::string queue_;
};

enum class Orientation { kPortrait, kLandscape };

// How a printer puts a document's pages on its sheets: one page a sheet, or
// two, the sheet turned over its long edge (the back reads the right way up
// when turned like a book page in portrait) or its short edge (the same for
// landscape pages).
enum class Sides { kOneSided, kTwoSidedLongEdge, kTwoSidedShortEdge };

// The IPP name of `sides`: "one-sided", "two-sided-long-edge",
// "two-sided-short-edge".
const char* SidesName(Sides sides);

struct DevicePoint {
  int x = 0;
  int y = 0;
};

// The face of the listing font's family that text is drawn in.
enum class FontFace { kRegular, kBold, kItalic, kBoldItalic };

// How later text is drawn: the face of the current font's family and the
// fill colour (0xRRGGBB). Every face of the listing family has the same
// advance, so a style never moves a character out of its cell.
struct TextStyle {
  FontFace face = FontFace::kRegular;
  std::uint32_t color = 0x000000;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A style for the bytes [begin, end) of a source line (offsets into the line
// as read, before any conversion). A character takes the style of the span
// that holds its first byte.
struct StyledSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  TextStyle style;
};

// Receives a device's warnings (see PrinterDevice::SetWarningHandler).
using DeviceWarningHandler = std::function<void(const std::string& message)>;

// A printer as the listing code sees it. Lengths are device units: pixels at
// the device's resolution, with the origin at the top-left corner of the
// printable area. Text is UTF-8.
//
// Settings (orientation, font) persist across documents. Measurements may be
// taken with no document open and reflect the orientation and font last set.
// A document is open from BeginDoc until EndDoc or Abort; BeginDoc also opens
// the document's first page.
//
// Errors: every operation raises EPrinter. SetOrientation and BeginDoc raise
// kPrintingInProgress while a document is open; TextOut, DrawCutMark,
// DrawChangeBar, NewPage, FlushPages, EndDoc and Abort raise kNotPrinting when none is. A
// device that cannot reach its printer raises kNoDefaultPrinter or kPrinterNotValid from
// the first operation that needs it. After a failure of EndDoc or Abort no document is
// open. Not thread-safe: one thread drives a device.
class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;

  virtual void SetOrientation(Orientation orientation) = 0;
  virtual Orientation GetOrientation() const = 0;

  // Font size in points; the em height is size * resolution / 72, rounded.
  virtual void SetFontSize(int points) = 0;
  virtual void SetFontName(const std::string& name) = 0;
  virtual int FontSize() const = 0;
  virtual std::string FontName() const = 0;

  // Cell height (ascent + descent, the same for any text) and advance width
  // of `text` in the current font.
  virtual int TextHeight(std::string_view text) = 0;
  virtual int TextWidth(std::string_view text) = 0;

  // The printable area in the current orientation.
  virtual int PageWidth() = 0;
  virtual int PageHeight() = 0;
  // The physical page size, and the printable area's offset from the page's
  // top-left corner (the answers of the GETPHYSPAGESIZE and GETPRINTINGOFFSET
  // escapes), in the current orientation.
  virtual DevicePoint PhysicalPageSize() = 0;
  virtual DevicePoint PrintingOffset() = 0;
  // Device units per inch, so that sizes can be shown in millimetres; 0 when
  // the device does not say. May look the printer up as a measurement does.
  virtual int UnitsPerInch() { return 0; }

  // The document's name; BeginDoc cuts it to 31 characters.
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;

  // The name and subject that a document with a description of its own (a
  // PDF's Title and Subject) gives the documents begun later, kept across
  // documents. A print queue names each job after it and the sides the job
  // holds: "vekpage: NAME (side 1 of 2)", "(side 2 of 2)" for the part sent
  // after a FlushPages, "(both sides)" for a two-sided document in one job,
  // "(one side)" else; with no name, a job is named by the document name.
  // An empty name: the document name; an empty subject: none. A device
  // without such a description ignores it.
  virtual void SetDescription(const std::string& name, const std::string& subject) {
    (void)name;
    (void)subject;
  }

  // How the pages of the documents begun later go on the sheets; kept across
  // documents; one-sided at first. A file destination keeps the choice and
  // lays its pages out the same either way. Raises kPrintingInProgress while
  // a document is open. BeginDoc raises ETwoSidedUnsupported when the
  // printer cannot print the two-sided choice, before anything is sent.
  virtual void SetSides(Sides sides) = 0;
  virtual Sides GetSides() const = 0;

  virtual bool Printing() const = 0;
  virtual void BeginDoc() = 0;
  // The style of later TextOut calls, until it is set again; kept across
  // pages and documents. Allowed at any time. The default is regular black.
  virtual void SetTextStyle(const TextStyle& style) = 0;
  virtual TextStyle GetTextStyle() const = 0;
  // Draws `text` with its cell's top-left corner at (x, y) of the open page.
  virtual void TextOut(int x, int y, std::string_view text) = 0;
  // A line of a listing in one call, for a device that lays lines out itself
  // (perhaps later, on a thread of its own): `line` laid out as LayOutLine
  // (print/line_layout.h) lays it out in `max_cells` cells with tabs of
  // `tab_size`, the bytes of `spans` in their styles and the others in
  // `base`, each run drawn as TextOut draws it in its style, at x plus its
  // cell times `cell_width`, and y. Afterwards the text style is that of
  // the line's last run, and `cut` says whether the line was cut short
  // (LineLayout's cut). Returns false when the device leaves the line to its
  // caller, drawing nothing and changing nothing: the caller then lays it
  // out and draws its runs with TextOut. A device that lays out no line
  // itself (the default) always does. Raises kNotPrinting as TextOut does.
  virtual bool TextLine(int x, int y, int cell_width, std::string_view line,
                        int max_cells, int tab_size, std::span<const StyledSpan> spans,
                        const TextStyle& base, bool& cut) {
    (void)x;
    (void)y;
    (void)cell_width;
    (void)line;
    (void)max_cells;
    (void)tab_size;
    (void)spans;
    (void)base;
    (void)cut;
    return false;
  }
  // The TextOut calls up to EndReadAs draw glyphs that stand for `text`
  // (UTF-8, one line, in the order drawn) rather than for what they show, as
  // the mirrored brackets of right-to-left text do: a device with a text
  // layer gives back `text` for them. A second BeginReadAs ends the one before. Both
  // raise kNotPrinting when no document is open, on a device that heeds them; one without
  // a text layer ignores them.
  virtual void BeginReadAs(std::string_view text) { (void)text; }
  virtual void EndReadAs() {}
  // The file `path` begins on the open page: a device with an outline (a
  // PDF's bookmarks) gives it an entry pointing at the page, under an entry
  // for `folder` and one for each folder of `path`, shared with the file
  // before as far as they are the same. `path` is relative to `folder`, the
  // folder named for the run; `folder` is empty for a file named by itself.
  // Raises kNotPrinting when no document is open, on a device that heeds
  // it; one without an outline ignores it.
  virtual void FileStarts(const std::string& path, const std::string& folder) {
    (void)path;
    (void)folder;
  }
  // A link on the open page: a click in the box `width` by `height` whose
  // top-left corner is at (x, y) shows the document's page `page` (1 the
  // first, counted as BeginDoc and NewPage open them), which may be a page
  // still to come. A part of the document that leaves before that page does
  // (FlushPages) and a document that ends before it drop the link. Raises
  // kNotPrinting when no document is open, on a device that heeds it; one
  // without links (paper) ignores it.
  virtual void LinkToPage(int x, int y, int width, int height, int page) {
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    (void)page;
  }
  // The open page is page `number` of `name` (a file's name, "contents"): a
  // device with page labels (a PDF viewer's page box) shows it as
  // "NAME NUMBER", or "NAME" alone for number 0 (a blank page of the file);
  // a later call for the same page replaces the label. A page given no
  // label shows the name of the last page labelled, alone. Raises kNotPrinting when no
  // document is open, on a device that heeds it; one without page labels ignores it.
  virtual void LabelPage(const std::string& name, int number) {
    (void)name;
    (void)number;
  }
  // Draws the mark of a line cut short: a small solid shape one cell of the
  // current font wide and one line high, its top-left corner at (x, y). It
  // is no text: a PDF's text layer does not show it.
  virtual void DrawCutMark(int x, int y) = 0;
  // Draws a change bar: a thin solid upright bar one line high, in the
  // middle of a box half a cell of the current font wide whose top-left
  // corner is at (x, y), in the colour of the current text style. No text
  // either.
  virtual void DrawChangeBar(int x, int y) = 0;
  // Draws the mark of lines deleted between two lines: a small solid wedge
  // pointing right, in the box of a change bar (half a cell wide) whose
  // left edge is x, centred on y, the boundary between the two lines; in
  // the colour of the current text style. No text either.
  virtual void DrawChangeWedge(int x, int y) = 0;
  // Ends the open page and opens the next one.
  virtual void NewPage() = 0;
  // Makes every page ended so far leave for the printer now, while the
  // document stays open (a print queue gets them as a job of their own). The
  // open page is not ended. A file destination may do nothing.
  virtual void FlushPages() = 0;
  // Ends the open page and the document.
  virtual void EndDoc() = 0;
  // Discards what has not left for the printer; afterwards no document is open.
  virtual void Abort() = 0;

  // Where the device tells its user what goes on without failing (a paused
  // print queue, say): `handler` gets one sentence per warning, on the
  // thread driving the device, until it is set again; empty to drop them.
  // A device that never warns ignores it.
  virtual void SetWarningHandler(DeviceWarningHandler handler) { (void)handler; }
};

// The title cut as BeginDoc cuts it (31 bytes, never inside a UTF-8 sequence).
std::string CutDocumentTitle(const std::string& title);

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_PRINTER_DEVICE_H_

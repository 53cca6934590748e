#ifndef VEKPAGE_PRINT_FILE_PASS_H_
#define VEKPAGE_PRINT_FILE_PASS_H_

#include <functional>
#include <map>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/printer_device.h"
#include "print/date_stamp.h"
#include "print/file_read_ahead.h"
#include "print/highlighting.h"
#include "print/line_layout.h"
#include "print/listing_geometry.h"
#include "print/run_options.h"
#include "project/git_changes.h"
#include "source/file_identity.h"
#include "source/source_line_stream.h"
#include "source/spooled_copy.h"
#include "symbols/definition_ranges.h"

namespace vekpage {

// A line of a listing that is a link: to the document's page
// `document_page` (1 the first, as BeginDoc and NewPage open them; it may be
// a page still to come) when that is set, else to the page that shows page
// `page` of the file `target` (as FileToPrint::name; a file of its own, not a
// copy), once that page is drawn. Its box is the line's row, the column's
// width.
struct LineLink {
  std::string target;
  int page = 0;
  int document_page = 0;

  friend bool operator==(const LineLink&, const LineLink&) = default;
};

// A file as a pass prints it.
struct FileToPrint {
  // As the file list holds it ("stdin" for the standard input): the name the
  // pass opens, and the one the header shows. For a form file it stays the
  // form file's own path.
  std::string name;
  // Read as the text converted from a binary form. NamedFile sets it as
  // ConvertsAsForm judges the file; a run sets it for a companion form
  // unless it is stored as text (ConvertsAsCompanionForm).
  bool form = false;
  // The data of `name` when it could be read only once (a pipe, the standard
  // input): the pass reads this copy instead of opening `name`, stamps the
  // pages with `copy_time`, and shows `name` in the header as it stands.
  // Null: the pass opens `name` by its name.
  std::shared_ptr<const SpooledCopy> copy;
  DosDateTime copy_time;
  // The regular file that the run checked under `name` (PrepareRunInputs):
  // a pass opens `name` and refuses anything else. Unset: not checked (a
  // form, a copy, a file a test names).
  std::optional<FileIdentity> identity;
  // Its time cannot be stamped and that is no failure: the pages show
  // kNoDate instead (a file found in a folder, dated 1970 as reproducible
  // builds date their files).
  bool undated = false;
  // The file as its first side's pass opened it, when the run keeps that
  // here (PrintRunState::TakeFirstSide); unset: the run state's own record.
  std::optional<FileIdentity> first_side;
  // The commit that last changed the file, as the header shows it after the
  // date ("a1b2c3d", "a1b2c3d+" when the file differs from it); empty: none.
  std::string revision;
  // Lines that are links (LineLink), by line number (1 the first); null:
  // none. A link to a file's page is made only once that page is drawn.
  std::shared_ptr<const std::map<long long, LineLink>> links;
  // Lines that lead to a page of the document, a few bytes each (a contents
  // of many files has one a file): line first_page_link + i leads to the
  // document's page page_links[i], 0 to none. Null: none.
  std::shared_ptr<const std::vector<int>> page_links;
  long long first_page_link = 0;
};

inline constexpr char kNoDate[] = "(no date)";

// The file `name` as a list names it: a form when ConvertsAsForm says so
// (the file is read for that when it is a regular file).
FileToPrint NamedFile(std::string name);

// Which pages of a file a pass draws, and on which printer pages.
//   kFronts:    the odd pages, each on a printer page of its own (the front
//               of a sheet), with a break after it.
//   kBacks:     the even pages, each on the printer page that is the back of
//               its odd page's sheet; a sheet whose back has no page still
//               takes a printer page, and no break follows the last sheet.
//   kEveryPage: every page in order, a break between two pages.
// Only pages in the page ranges count; in kFronts and kBacks a sheet counts
// when its odd page is in them.
enum class PassKind { kFronts, kBacks, kEveryPage };

// The state of one print run that the file passes work on: the printer, the
// geometry, the page state of the file in its pass, and the source line
// stream.
// The printer is borrowed and must outlive the object; the stream is owned.
//
// Page layout: the header "page %d: %s @ %s" (page number, the file's name
// made absolute and cleaned by CleanPath, its date stamp; A-Z lower-cased
// but in the name, which keeps its letters unless the options' header_case
// is HeaderCase::kLower; never cut), followed by " \u00b7 " and
// FileToPrint::revision when that is not empty, at (left_offset, 0) of every
// drawn page, in the regular black style;
// row r of column c (r = 1 .. lines_per_page - 2) at
// (left_offset + (c - 1) * column_width, (r + 1) * line_height), each line laid
// out by LayOutLine in chars_per_line cells with the options' tab size, one
// TextOut per run at char_width per cell. Text goes to the device through
// ListingText's reading (UTF-8 kept, other text read as Windows-1252); the
// header's path and its stamp are each judged on their own.
//
// With line_numbers, each line's number (counted from 1 over every line the
// stream gives, pages read past included) is drawn right-aligned in a gutter
// of LineNumberDigits + 1 cells at the left of the column, in
// kLineNumberColor, and the line's text starts after the gutter, cut that
// much earlier. The digits come from a reading of the whole file before its
// first page, so that the gutter is the same on every page. With mark_cut, a
// cut line (LineLayout::cut) gets DrawCutMark half a cell after the column's
// last cell (chars_per_line + 1/2 cells in, char_width / 2 rounded down), in the
// gap of at least two cells between the columns.
//
// With highlighting (RunOptions::highlight), each drawn line's tokens style
// its characters (Highlighting::StyleOf); the cells, the cut and the text are
// those of the plain line. A line whose first run BarsLine (a removed line of
// a diff) gets DrawChangeBar, in that run's style, half a cell (char_width / 2
// rounded down) left of its column's x, after its text. The lexer's state at the start of
// every page is kept from a pass that read the file to its end, so that a later pass over
// the file lexes only the pages it draws.
class PrintRunState {
 public:
  // Called after every page with the page's number; returning false stops the
  // pass there (see PrintFilePass).
  using PageHook = std::function<bool(int page_number)>;

  // `make_lexer` and `lexing_threads` are those of Highlighting.
  PrintRunState(PrinterDevice& printer, const ListingGeometry& geometry,
                const RunOptions& options = RunOptions{},
                LexerMaker make_lexer = MakeLexer, int lexing_threads = 0);
  PrintRunState(const PrintRunState&) = delete;
  PrintRunState& operator=(const PrintRunState&) = delete;

  // The number of the page the pass is on, set up anew by every pass; after
  // the pass, the file's page count.
  int PageNumber() const { return page_number_; }

  const ListingGeometry& Geometry() const { return geometry_; }
  // The pages of each file that later passes print (1-based, inclusive);
  // empty for every page. Pages beyond a file's end are no pages of it.
  void SetPageRanges(std::vector<PageRange> ranges) { ranges_ = std::move(ranges); }
  // Whether page `page` is in the page ranges.
  bool Wanted(int page) const;

  // Of the last pass: the pages it drew (headers included), the file's
  // lines, and, for kFronts, the pages that the kBacks pass of the same file
  // will draw.
  int DrawnPages() const { return drawn_pages_; }
  // The lines of `file` as a pass reads them (CountSourceLines). Raises
  // what opening and reading raise.
  long long CountFileLines(const FileToPrint& file);
  int BackPages() const { return back_pages_; }
  // The files whose highlighting states are kept for a later pass.
  std::size_t HighlightedFilesKept() const { return highlighting_.FilesKept(); }
  // A hint, a few files ahead of a pass over `file`: a checked file may be
  // opened and its first bytes read on a thread of its own meanwhile
  // (FileReadAhead), so that the pass need not wait for them. The pass
  // gets the file as it would have opened it, and any failure of the open
  // where it would have met it.
  void OpenAhead(const FileToPrint& file);
  // A hint, before a pass: the next pass will likely be over `file`, whose
  // lines may then be lexed ahead (Highlighting::ExpectFile).
  void ExpectFile(const FileToPrint& file) {
    highlighting_.ExpectFile(file.name, file.form || file.copy != nullptr,
                             geometry_.column_count * (geometry_.lines_per_page - 2),
                             file.identity);
  }
  // Of the last pass, unless a kBacks one or a run with CtrlZMode::kShow:
  // where a byte 26 ended the file's listing with more than line ends after
  // it (SourceLineStream::ReadPastCtrlZ); nullopt otherwise.
  const std::optional<SourceLineStream::CtrlZStop>& CtrlZStop() const {
    return ctrl_z_stop_;
  }
  long long LinesRead() const { return lines_read_; }
  void SetPageHook(PageHook hook) { page_hook_ = std::move(hook); }
  // The next pass's first drawn page tells the printer, before anything of
  // it is drawn, that the file `path` of `folder` starts there
  // (PrinterDevice::FileStarts); once.
  void MarkFileStart(const std::string& path, const std::string& folder) {
    start_path_ = path;
    start_folder_ = folder;
    start_marked_ = true;
  }
  // The pages the next passes draw are labelled page N of `name`
  // (PrinterDevice::LabelPage, N the number in their header), before
  // anything of them is drawn, and in a kBacks pass the back of each of its
  // sheets `name` alone (number 0) as it begins, for a back that no page
  // fills; empty: not labelled.
  void SetPageLabel(std::string name) { label_ = std::move(name); }
  // The lines of the file `name` (as FileToPrint::name) that carry change
  // bars: a bar left of each changed line's column, a wedge on the boundary
  // where lines were deleted, half a cell (char_width / 2 rounded down) left
  // of the column's x, in the regular black style. The cells do not move.
  void SetLineChanges(const std::string& name, LineChanges changes) {
    line_changes_[name] = std::move(changes);
  }

  // The guide words of the next passes' file (null: none), borrowed until
  // they are set anew: each drawn column whose first line lies in a
  // function, method or class shows its name (GuideWords::At) in the bold
  // face, right-aligned to the column's last cell, in the header row when
  // two blank cells keep it clear of the header, else in the blank row
  // below it; cut to the column's width. The cells do not move.
  void SetGuideWords(const GuideWords* words) { guide_ = words; }
  // The printer page (1 the first of the document, counted by this
  // object's breaks) on which page `page` of the file `name` (not a copy)
  // was drawn last; 0 when it was not drawn. Known only in a run that makes
  // an index (RunOptions::index), the one that needs it.
  int DocumentPageOf(const std::string& name, int page) const;

  // Prints the pages of `file` for one side: the odd pages when `first_side`,
  // the even ones otherwise, reading past the others. Requires the
  // document begun and the listing font set.
  //
  // A page break follows every page that received a line, when the next page
  // begins or, in the first pass, at the end; an empty file in the first
  // pass also gets a break after its header, so that it takes one printer
  // page in each pass. The second pass issues no break at its end.
  //
  // Raises EPageTooSmall before anything else when the geometry puts no line
  // on a page (lines_per_page < 3 or column_count < 1);
  // EConvertError(kInvalidDateEncode) when the file cannot be dated, before
  // it is opened; the errors of OpenSourceFile, of reading and of the
  // printer. The stream is closed on every path: after a failure it is closed
  // silently and the first error goes on; a failure to close at the normal
  // end raises EInOutError after all pages are done.
  //
  // Returns true when the file was printed to its end; false when the page
  // hook asked to stop (the stream is then closed silently).
  bool PrintFilePass(const FileToPrint& file, bool first_side);

  // Prints the pages of `file` as `kind` says, with the failures and the result
  // of PrintFilePass. The break that follows the last printer page is left
  // pending: the next pass issues it before it draws on a new printer page,
  // so that a document can end on its last drawn page.
  bool PassFile(const FileToPrint& file, PassKind kind);

  // The breaks that are pending (see PassFile): issued now, or forgotten
  // (the document ends after the printer page that is open). AddBlankPage
  // makes one more pending break, so that an empty printer page comes before
  // the next drawn one; the pending breaks never leave a blank page at the
  // document's end.
  void IssuePendingBreaks();
  void DropPendingBreaks() { pending_breaks_ = 0; }
  void AddBlankPage() { ++pending_breaks_; }
  int PendingBreaks() const { return pending_breaks_; }

  // Closes the stream if it is open, ignoring any failure (for a run that
  // gives up). Never raises.
  void CloseStreamSilently() noexcept;

  // Before the second side of a manual run: raises EChangedSinceFirstSide
  // when `file`, as its name leads now, is not as its first side's pass
  // read it (size, modification time, the file itself), and
  // EInputFile(kRemovedDuringRun) when it is gone.
  void CheckUnchangedSinceFirstSide(const FileToPrint& file) const;
  // The file `name` as its kFronts pass opened it, no longer kept here: the
  // caller keeps it in the file's FileToPrint::first_side, so that a run of
  // many files keeps none of them here. Nullopt when none is kept.
  std::optional<FileIdentity> TakeFirstSide(const std::string& name);

 private:
  // Numbers the next page, draws it (print_this_page_) or reads past it, and
  // stops early at the end of the file.
  void PrintPage();
  // Opens `file` on `stream` as the pass reads it (its copy when it has
  // one): the one place that does, for the pass and for the count of its
  // lines.
  // For a checked file (FileToPrint::identity), what was opened: the same
  // file, else EInputFile(kReplacedDuringRun), and EInputFile
  // (kRemovedDuringRun) for one that is gone.
  std::optional<FileIdentity> OpenFile(const FileToPrint& file, SourceLineStream& stream);
  // Before page page_number_ + 1 of a `kind` pass: whether it is drawn, with the
  // breaks issued that must come before it.
  bool BeginPage(PassKind kind);
  // Whether a `kind` pass draws `page`, as BeginPage decides, without its
  // breaks: for lexing ahead.
  PagePlan PlanOf(PassKind kind) const;

  // The width of `cells` cells in device units (wrapping as they do).
  std::int32_t CellsWide(std::int32_t cells) const;
  // Draws the change bar and wedges of the line just read, drawn at (x, y).
  void DrawChangeMarks(std::int32_t x, std::int32_t y);
  // Draws the guide word `name` of the column at x.
  void DrawGuideWord(std::int32_t x, const std::string& name);
  // Draws one source line at (x, y), styled by its tokens.
  void DrawLine(std::int32_t x, std::int32_t y, const std::string& line,
                std::span<const Token> tokens);

  PrinterDevice& printer_;
  ListingGeometry geometry_;
  RunOptions options_;
  SourceLineStream stream_;
  PageHook page_hook_;
  std::string start_path_;
  std::string start_folder_;
  bool start_marked_ = false;
  std::string label_;
  // Of the pass under way: the header's name and stamp, and the page.
  std::string header_name_;
  std::string stamp_;
  std::string revision_;
  // The checked files as their first side's pass opened them.
  std::map<std::string, FileIdentity> first_sides_;
  int page_number_ = 0;
  bool print_this_page_ = false;
  long long lines_read_ = 0;  // in the current pass
  int drawn_pages_ = 0;       // in the current pass
  int back_pages_ = 0;        // in the current pass
  std::optional<SourceLineStream::CtrlZStop> ctrl_z_stop_;  // of the current pass
  int pending_breaks_ = 0;    // owed before the next new printer page
  std::vector<PageRange> ranges_;
  int gutter_digits_ = 0;  // 0: no line numbers
  LineLayout layout_;      // reused from line to line
  Highlighting highlighting_;
  std::vector<StyledSpan> spans_;  // reused from line to line
  std::string line_;               // the line read, its memory reused
  std::map<std::string, LineChanges> line_changes_;
  const LineChanges* file_changes_ = nullptr;  // of the pass under way
  const GuideWords* guide_ = nullptr;
  std::int32_t header_end_ = 0;  // x after the header of the page drawn
  const std::map<long long, LineLink>* file_links_ = nullptr;  // of the pass under way
  const std::vector<int>* page_links_ = nullptr;                // likewise
  long long first_page_link_ = 0;
  std::unique_ptr<FileReadAhead> read_ahead_;  // made at the first OpenAhead
  std::string file_name_;  // of the pass under way, as FileToPrint::name; empty for a copy
  int document_page_ = 1;  // the printer page open, counted by the breaks
  std::map<std::string, std::map<int, int>> drawn_at_;  // file -> page -> printer page
};

// The name a page's header shows for the file `file_name`: made absolute
// (from the current folder) and cleaned by CleanPath.
std::string HeaderPath(const std::string& file_name);

// The colour of line numbers: a grey that keeps them apart from the code.
inline constexpr std::uint32_t kLineNumberColor = 0x808080;

// The digits of a gutter for a file of `lines` lines: those of its largest
// number, at least 4.
int LineNumberDigits(long long lines);

// The lines left in the open `stream`, read to its end and closed. Raises
// what reading and closing raise.
long long CountSourceLines(SourceLineStream& stream);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_FILE_PASS_H_

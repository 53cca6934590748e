/*
 * Turns the events of a print run into text: the free functions build the strings, and RunReport
 * decides whether an event is shown and on which stream. Methods that write a line call
 * EraseProgress first, because the progress text stands on the terminal's current line. Progress
 * also stores the file, side and sides mode, which FilePrinted and SideOfFailure use afterwards.
 */
#include "cli/run_report.h"

#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>

#include "cli/printable.h"

namespace vekpage {
namespace {

// A length of `units` device units as a person reads it: millimetres with
// one decimal when the device says its resolution, else device units.
std::string Length(int units, int units_per_inch) {
  std::ostringstream text;
  if (units_per_inch > 0) {
    // Multiplying by 25.4 first makes this floating-point, so no fraction is lost: 5100 units at
    // 600 per inch give 215.9 mm.
    text << std::fixed << std::setprecision(1) << units * 25.4 / units_per_inch << " mm";
  } else {
    text << units << " units";
  }
  return text.str();
}

// The -v lines about the page and the listing on it; asks `printer` for the
// paper as measured for the run.
std::string FormatGeometry(const ListingGeometry& g, PrinterDevice& printer) {
  const int per_inch = printer.UnitsPerInch();
  const DevicePoint paper = printer.PhysicalPageSize();
  const DevicePoint offset = printer.PrintingOffset();
  // The far margins are what the paper has left after the near margin and the printable area: 5100
  // wide with offset 100 and page width 4900 leaves 100.
  const int right = paper.x - offset.x - printer.PageWidth();
  const int bottom = paper.y - offset.y - printer.PageHeight();
  std::string size = Length(paper.x, per_inch);
  // "215.9 x 279.4 mm", not "215.9 mm x 279.4 mm".
  size.erase(size.rfind(' '));
  std::ostringstream text;
  text << "Page: " << size << " x " << Length(paper.y, per_inch) << ", "
       << (printer.GetOrientation() == Orientation::kLandscape ? "landscape" : "portrait")
       << ", margins " << Length(offset.x, per_inch) << " left, "
       << Length(right, per_inch) << " right, " << Length(offset.y, per_inch) << " top, "
       << Length(bottom, per_inch) << " bottom\n"
       << "Listing: " << g.column_count << (g.column_count == 1 ? " column" : " columns")
       << " of " << g.chars_per_line << " characters ("
       << Length(g.column_width, per_inch) << "), " << g.lines_per_page
       << " lines per page, " << printer.FontSize() << " pt " << printer.FontName();
  return text.str();
}

// "a.c: 5 pages: 3 on the first side, 2 on the second".
std::string FormatPageCount(const std::string& file_name, int pages, DuplexMode duplex) {
  std::ostringstream text;
  text << Printable(file_name) << ": " << pages << (pages == 1 ? " page" : " pages");
  // Rounds down, since an odd last page has no back; a single page gives 0 and takes the "first
  // side only" branch.
  const int backs = pages / 2;
  if (duplex == DuplexMode::kOff) {
    text << ", one-sided";
  } else if (backs == 0) {
    text << ": on the first side only";
  } else {
    text << ": " << pages - backs << " on the first side, " << backs << " on the second";
  }
  return text.str();
}

// The side and the sides mode in the progress display: "side 1 of 2
// (manual)", "both sides (auto)", "one side (off)".
std::string SideText(const PrintProgress& progress) {
  switch (progress.duplex) {
    case DuplexMode::kAuto:
      return "both sides (auto)";
    case DuplexMode::kOff:
      return "one side (off)";
    // Only this mode prints the sides in separate passes, so only here does first_side matter.
    case DuplexMode::kManual:
      break;
  }
  return progress.first_side ? "side 1 of 2 (manual)" : "side 2 of 2 (manual)";
}

}  // namespace

std::string SecondSidePrompt(int sheets) {
  return "Insert page(s) for second side: " + std::to_string(sheets) +
         (sheets == 1 ? " sheet" : " sheets") + " [OK/cancel]: ";
}

std::string CancelledMessage(int first_side_pages) {
  return "vekpage: printing cancelled; the first side (" +
         std::to_string(first_side_pages) + (first_side_pages == 1 ? " page" : " pages") +
         ") was printed, the second side was discarded";
}

bool IsOkAnswer(std::string_view answer) {
  const std::size_t first = answer.find_first_not_of(" \t\r");
  // A blank answer counts as OK. Carriage returns are in the blank set because getline removes
  // only the newline.
  if (first == std::string_view::npos) return true;
  const std::size_t last = answer.find_last_not_of(" \t\r");
  std::string word(answer.substr(first, last - first + 1));
  // Lowers ASCII letters only, whatever the locale: " Yes\r" is trimmed to "Yes" and becomes
  // "yes". Any word not listed below is a cancel.
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word == "ok" || word == "o" || word == "y" || word == "yes";
}

std::string OptionsFileNote(const CommandLineOptions& options,
                            const std::optional<OptionsFileLocation>& found) {
  // The order matters: a file named in the options is reported even if no_config is set, and found
  // is used only when neither applies.
  if (options.options_file) return "Options file: " + *options.options_file;
  if (options.no_config) return "Options file: not read (--no-config)";
  if (found) return "Options file: none (no " + found->path + ")";
  return "Options file: none (HOME is not set)";
}

std::string SidesReport(DuplexMode duplex, bool to_pdf) {
  switch (duplex) {
    case DuplexMode::kAuto:
      return to_pdf ? "Sides: auto (every page in reading order, each file from a "
                      "fresh sheet)"
                    : "Sides: auto (the printer prints both sides; each file from a "
                      "fresh sheet)";
    case DuplexMode::kOff:
      return "Sides: off (one-sided, every page in order)";
    case DuplexMode::kManual:
      break;
  }
  return to_pdf ? "Sides: manual (all first sides, then all second sides, for "
                  "printing by hand)"
                : "Sides: manual (the odd pages, then the even pages on the backs of "
                  "the sheets put back)";
}

RunReport::RunReport(CommandLineIo& io, const CommandLineOptions& options, bool ask,
                     std::ostream& report)
    : io_(io),
      report_(report),
      verbose_(options.verbose),
      quiet_(options.quiet),
      ask_(ask) {
  // Later code tests progress_ alone, so the terminal and -q conditions are settled here once.
  if (io.stderr_is_terminal && !options.quiet) {
    progress_.emplace(io.err, io.terminal_columns);
  }
}

void RunReport::SecondSideFollows(const SecondSideRequest& /*request*/) {
  // A hook in io can answer without a terminal, so it lifts the refusal; PreviewThenPrint sets one
  // for this case.
  if (ask_ && !io_.stdin_is_terminal && !io_.ask_second_side) {
    throw UsageError(kNoPromptTerminal);
  }
}

bool RunReport::ConfirmSecondSide(const SecondSideRequest& request) {
  // The first pass is over, so a failure from here on must not be blamed on its last file.
  current_file_.clear();
  if (!ask_) return true;
  EraseProgress();
  // Stored before the answer is known, so Asked() also holds the request after a cancel.
  asked_ = request;
  if (io_.ask_second_side) return io_.ask_second_side(request);
  // Keys pressed while the first side printed must not answer the question: a stray Enter is an
  // empty line, which means OK.
  if (io_.discard_typeahead) io_.discard_typeahead();
  io_.err << SecondSidePrompt(request.sheets) << std::flush;
  std::string answer;
  // End of input counts as a cancel, unlike an empty line.
  if (!std::getline(io_.in, answer)) {
    // End of input: the terminal's cursor is still behind the question.
    io_.err << '\n';
    return false;
  }
  return IsOkAnswer(answer);
}

void RunReport::GeometryReady(const ListingGeometry& geometry) {
  if (!verbose_) return;
  EraseProgress();
  if (printer_ != nullptr)
    report_ << FormatGeometry(geometry, *printer_) << '\n' << std::flush;
}

bool RunReport::Progress(const PrintProgress& progress) {
  // Stored before the display is considered, so that CurrentFile and SideOfFailure also work
  // without a terminal.
  current_file_ = progress.file_name;
  first_side_ = progress.first_side;
  duplex_ = progress.duplex;
  if (progress_) {
    std::ostringstream prefix;
    // file_index counts from 0, the display from 1.
    prefix << SideText(progress) << ", file " << progress.file_index + 1 << " of "
           << progress.file_count;
    if (progress.page > 0) prefix << ", page " << progress.page;
    prefix << ": ";
    // The name is escaped before it is fitted, so the escapes count towards the width: a newline
    // takes two characters, not one.
    progress_->Show(FitStatusText(prefix.str(), Printable(progress.file_name), progress_->Width()));
  }
  return true;
}

void RunReport::Warning(const std::string& text) {
  EraseProgress();
  // Escapes the whole message, so callers pass raw paths; the line's own newline is added
  // afterwards.
  io_.err << "vekpage: " << Printable(text) << '\n' << std::flush;
}

void RunReport::Note(const std::string& text) {
  if (!verbose_) return;
  EraseProgress();
  report_ << text << '\n' << std::flush;
}

void RunReport::BinariesSkipped(const std::vector<SkippedBinary>& files) {
  if (quiet_) return;
  std::size_t found = 0;
  for (const SkippedBinary& file : files) found += file.named ? 0 : 1;
  // Three found files without -v are still named one by one; a fourth turns them into the single
  // line "4 binary files skipped". Files named by hand do not count and keep their own warnings.
  const bool count_found = !verbose_ && found > kNamedFolderSkips;
  for (const SkippedBinary& file : files) {
    if (file.named || !count_found) Warning(file.path + ": skipped, a binary file");
  }
  if (count_found) {
    Warning(std::to_string(found) + " binary files skipped; -v names them");
  }
}

void RunReport::FilePrinted(const std::string& file_name, bool first_side, int pages) {
  // Cleared before the early return, so that CurrentFile is right without -v too.
  current_file_.clear();
  // The count covers both sides, so a second pass over the same file adds no line.
  if (!verbose_ || !first_side) return;
  EraseProgress();
  report_ << FormatPageCount(file_name, pages, duplex_) << '\n' << std::flush;
}

void RunReport::EraseProgress() {
  if (progress_) progress_->Erase();
}

std::string RunReport::SideOfFailure() const {
  if (duplex_ != DuplexMode::kManual) return "";
  return first_side_ ? " (first side)" : " (second side)";
}

}  // namespace vekpage

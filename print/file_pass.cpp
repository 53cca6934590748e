#include "print/file_pass.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "forms/form_names.h"
#include "forms/source_file.h"
#include "print/checked_file.h"
#include "print/date_stamp.h"
#include "print/listing_text.h"
#include "print/run_inputs.h"
#include "source/byte_source.h"
#include "source/file_names.h"
#include "source/source_errors.h"

namespace vekpage {

namespace {

// a + b in 32-bit two's complement, as the device units are.
std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(a) + b);
}

// The folder a relative file name is taken from; "/" when it cannot be had
// (the header then still shows a path from the root).
std::string CurrentDir() {
  std::string dir(256, '\0');
  while (::getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    dir.resize(dir.size() * 2);
  }
  dir.resize(dir.find('\0'));
  return dir;
}

// The characters of UTF-8 text: one cell each.
std::int32_t CharCount(const std::string& text) {
  std::int32_t count = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::string HeaderPath(const std::string& file_name) {
  const bool relative = file_name.empty() || file_name.front() != '/';
  return CleanPath(file_name, relative ? CurrentDir() : std::string("/"));
}

FileToPrint NamedFile(std::string name) {
  FileToPrint file;
  file.form = ConvertsAsForm(name);
  file.name = std::move(name);
  return file;
}

int LineNumberDigits(long long lines) {
  int digits = 1;
  for (long long n = lines; n >= 10; n /= 10) ++digits;
  return digits < 4 ? 4 : digits;
}

long long CountSourceLines(SourceLineStream& stream) {
  long long lines = 0;
  while (!stream.AtEnd()) {
    stream.ReadLine();
    ++lines;
  }
  stream.Close();
  return lines;
}

PrintRunState::PrintRunState(PrinterDevice& printer, const ListingGeometry& geometry,
                             const RunOptions& options, LexerMaker make_lexer,
                             int lexing_threads)
    : printer_(printer),
      geometry_(geometry),
      options_(options),
      stream_(options.ctrl_z == CtrlZMode::kEnd),
      highlighting_(options, std::move(make_lexer), lexing_threads) {}

void PrintRunState::CloseStreamSilently() noexcept {
  try {
    stream_.Close();
  } catch (...) {
    // The run is already giving up; the first error is the one to report.
  }
}

bool PrintRunState::PrintFilePass(const FileToPrint& file, bool first_side) {
  if (!PassFile(file, first_side ? PassKind::kFronts : PassKind::kBacks)) return false;
  // A first side ends each file's last sheet at once, so that the next
  // file, or the prompt, finds a fresh printer page.
  if (first_side) IssuePendingBreaks();
  return true;
}

namespace {

// Whether `page` is in `ranges`; every page is when there are none.
bool InRanges(const std::vector<PageRange>& ranges, int page) {
  if (ranges.empty()) return true;
  for (const PageRange& range : ranges) {
    if (page >= range.first && page <= range.last) return true;
  }
  return false;
}

}  // namespace

bool PrintRunState::Wanted(int page) const { return InRanges(ranges_, page); }

void PrintRunState::IssuePendingBreaks() {
  while (pending_breaks_ > 0) {
    // Counted down first: a failing break is not owed twice.
    --pending_breaks_;
    printer_.NewPage();
    ++document_page_;
  }
}

bool PrintRunState::BeginPage(PassKind kind) {
  const int page = page_number_ + 1;
  const bool odd = page % 2 == 1;
  switch (kind) {
    case PassKind::kFronts:
      // A front's sheet is done once the next page begins, drawn or not.
      IssuePendingBreaks();
      if (!odd && Wanted(page)) ++back_pages_;
      if (!odd || !Wanted(page)) return false;
      break;
    case PassKind::kBacks:
      // The odd page begins its sheet's back, which the even page then fills.
      if (odd && Wanted(page)) {
        IssuePendingBreaks();
        pending_breaks_ = 1;
        // The back is the file's even if no page of it comes there.
        if (!label_.empty()) printer_.LabelPage(label_, 0);
      }
      return !odd && Wanted(page);
    case PassKind::kEveryPage:
      if (!Wanted(page)) return false;
      break;
  }
  IssuePendingBreaks();
  pending_breaks_ = 1;
  return true;
}

PagePlan PrintRunState::PlanOf(PassKind kind) const {
  return [kind, ranges = ranges_](int page) {
    const bool wanted = InRanges(ranges, page);
    const bool odd = page % 2 == 1;
    switch (kind) {
      case PassKind::kFronts:
        return odd && wanted;
      case PassKind::kBacks:
        return !odd && wanted;
      case PassKind::kEveryPage:
        break;
    }
    return wanted;
  };
}

bool PrintRunState::PassFile(const FileToPrint& file, PassKind kind) {
  // A page that holds no line would never bring the stream to its end.
  if (geometry_.lines_per_page < 3 || geometry_.column_count < 1) throw EPageTooSmall();

  // A file that was not checked is dated by its name before it is opened; a
  // checked one is opened first and known by what was opened: its date, and
  // for the backs that it is as its fronts read it.
  if (!file.copy && (file.form || !file.identity)) stamp_ = FileStamp(file.name);
  header_name_ = file.copy ? file.name : HeaderPath(file.name);
  revision_ = file.revision;
  const auto changes = line_changes_.find(file.name);
  file_changes_ = changes == line_changes_.end() ? nullptr : &changes->second;
  file_links_ = file.links.get();
  page_links_ = file.page_links.get();
  first_page_link_ = file.first_page_link;
  file_name_ = file.copy ? std::string() : file.name;
  // The gutter must fit the last line's number from the first page on, and
  // the stream is read once per pass anyway. Counted before the pass opens
  // the file: a form's text has one scratch file.
  gutter_digits_ = 0;
  if (options_.line_numbers) gutter_digits_ = LineNumberDigits(CountFileLines(file));
  const std::optional<FileIdentity> opened = OpenFile(file, stream_);
  try {
    if (opened && kind == PassKind::kBacks) {
      const auto first = first_sides_.find(file.name);
      if (file.first_side ? !file.first_side->SameContent(*opened)
                          : first != first_sides_.end() && !first->second.SameContent(*opened))
        throw EChangedSinceFirstSide(file.name);
    }
    if (opened && kind == PassKind::kFronts) first_sides_[file.name] = *opened;
    if (file.copy) {
      stamp_ = FormatDateStamp(file.copy_time, CurrentDateSettings());
    } else if (opened) {
      const std::optional<DosDateTime> time = DosTimeAt(opened->modified.tv_sec);
      if (time) {
        stamp_ = FormatDateStamp(*time, CurrentDateSettings());
      } else if (file.undated) {
        stamp_ = kNoDate;
      } else {
        throw EConvertError(kInvalidDateEncode);
      }
    }
  } catch (...) {
    CloseStreamSilently();
    throw;
  }
  // Only the first side's pass is followed by another over the file.
  const bool read_again = kind == PassKind::kFronts;
  try {
    // A copy (the standard input, a pipe) is never read by its name: a file
    // called "stdin" beside the run is another file.
    highlighting_.BeginFile(file.name,
                            geometry_.column_count * (geometry_.lines_per_page - 2),
                            file.form || file.copy != nullptr, PlanOf(kind), file.identity);
    page_number_ = 0;
    lines_read_ = 0;
    ctrl_z_stop_.reset();
    drawn_pages_ = 0;
    // A back never starts a file.
    if (kind == PassKind::kBacks) start_marked_ = false;
    back_pages_ = 0;
    do {
      print_this_page_ = BeginPage(kind);
      PrintPage();
      if (page_hook_ && !page_hook_(page_number_)) {
        highlighting_.EndFile(false, read_again);
        CloseStreamSilently();
        return false;
      }
    } while (!stream_.AtEnd());
    highlighting_.EndFile(true, read_again);
    // Once per file: the first side's pass reads what the Ctrl-Z left out.
    if (kind != PassKind::kBacks) ctrl_z_stop_ = stream_.ReadPastCtrlZ();
  } catch (...) {
    highlighting_.EndFile(false, read_again);
    CloseStreamSilently();
    throw;
  }
  stream_.Close();
  return true;
}

long long PrintRunState::CountFileLines(const FileToPrint& file) {
  SourceLineStream count(options_.ctrl_z == CtrlZMode::kEnd);
  OpenFile(file, count);
  return CountSourceLines(count);
}

std::optional<FileIdentity> PrintRunState::OpenFile(const FileToPrint& file,
                                                    SourceLineStream& stream) {
  if (file.copy) {
    OpenSourceFile(stream, file.form, file.copy->Reader());
    return std::nullopt;
  }
  if (file.form || !file.identity) {
    OpenSourceFile(stream, file.name, file.form);
    return std::nullopt;
  }
  // Opened by its name again, so the name may lead elsewhere now (a link
  // put in its place, another file renamed over it): only the file that
  // was checked is read.
  try {
    if (read_ahead_) {
      if (std::optional<FileReadAhead::Opened> ahead =
              read_ahead_->Take(file.name, *file.identity)) {
        stream.Close();
        stream.Open(std::move(ahead->source));
        return ahead->identity;
      }
    }
    return OpenCheckedFile(stream, file.name, file.identity);
  } catch (const EInOutError& e) {
    if (e.code() == 2 || e.code() == 3) throw EInputFile(file.name, kRemovedDuringRun);
    throw;
  }
}

void PrintRunState::OpenAhead(const FileToPrint& file) {
  // Only what OpenFile opens by its name as checked.
  if (file.copy || file.form || !file.identity) return;
  if (!read_ahead_) read_ahead_ = std::make_unique<FileReadAhead>();
  read_ahead_->Offer(file.name, *file.identity);
}

std::optional<FileIdentity> PrintRunState::TakeFirstSide(const std::string& name) {
  const auto first = first_sides_.find(name);
  if (first == first_sides_.end()) return std::nullopt;
  const FileIdentity identity = first->second;
  first_sides_.erase(first);
  return identity;
}

void PrintRunState::CheckUnchangedSinceFirstSide(const FileToPrint& file) const {
  const auto kept = first_sides_.find(file.name);
  if (!file.first_side && kept == first_sides_.end()) return;
  const FileIdentity& first = file.first_side ? *file.first_side : kept->second;
  struct stat st {};
  if (::stat(file.name.c_str(), &st) != 0) {
    if (errno == ENOENT) throw EInputFile(file.name, kRemovedDuringRun);
    throw EChangedSinceFirstSide(file.name);
  }
  if (!first.SameContent(FileIdentity::Of(st))) throw EChangedSinceFirstSide(file.name);
}

void PrintRunState::PrintPage() {
  std::int32_t x = geometry_.left_offset;
  ++page_number_;
  highlighting_.BeginPage(page_number_, print_this_page_);
  if (print_this_page_) {
    if (start_marked_) {
      start_marked_ = false;
      printer_.FileStarts(start_path_, start_folder_);
    }
    if (!label_.empty()) printer_.LabelPage(label_, page_number_);
    ++drawn_pages_;
    // The path comes from the file system and the stamp from the locale, so
    // each is read by its own encoding: an 8-bit name must not garble a UTF-8
    // stamp, nor the other way round.
    const auto shown = [](const std::string& text) {
      return ListingText(AsciiLower(text), std::numeric_limits<std::int32_t>::max());
    };
    // On this file system a name's letters are part of it: the path keeps
    // them unless the lower-case header is asked for.
    const std::string path =
        options_.header_case == HeaderCase::kLower
            ? shown(header_name_)
            : ListingText(header_name_, std::numeric_limits<std::int32_t>::max());
    printer_.SetTextStyle(TextStyle{});
    const std::string header = shown("Page " + std::to_string(page_number_) + ": ") +
                               path + shown(" @ ") + shown(stamp_) +
                               (revision_.empty() ? "" : shown(" \u00b7 " + revision_));
    printer_.TextOut(x, 0, header);
    header_end_ = Add32(x, CellsWide(CharCount(header)));
    // Only an index links to the pages drawn: without one, a run keeps
    // nothing a page.
    if (options_.index && !file_name_.empty()) {
      drawn_at_[file_name_][page_number_] = document_page_;
    }
  }
  for (std::int32_t column = 1; column <= geometry_.column_count; ++column) {
    std::int32_t y = Add32(geometry_.line_height, geometry_.line_height);
    if (print_this_page_ && guide_ != nullptr && !stream_.AtEnd())
      DrawGuideWord(x, guide_->At(lines_read_ + 1));
    for (std::int32_t row = 1; row <= geometry_.lines_per_page - 2; ++row) {
      if (stream_.AtEnd()) return;
      std::string& line = line_;
      stream_.ReadLineInto(line);
      // A UTF-8 byte-order mark says how the file is written, not what it
      // says (an editor puts one before a form stored as text): the first
      // line prints without it.
      constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
      if (lines_read_ == 0 && line.starts_with(kByteOrderMark)) {
        line.erase(0, kByteOrderMark.size());
      }
      ++lines_read_;
      // Every line goes through the lexer, drawn or not: a comment opened on
      // a page read past goes on on the next page.
      const std::span<const Token> tokens = highlighting_.Line(line);
      if (print_this_page_) {
        DrawLine(x, y, line, tokens);
        y = Add32(y, geometry_.line_height);
      }
    }
    x = Add32(x, geometry_.column_width);
  }
}

int PrintRunState::DocumentPageOf(const std::string& name, int page) const {
  const auto file = drawn_at_.find(name);
  if (file == drawn_at_.end()) return 0;
  const auto found = file->second.find(page);
  return found == file->second.end() ? 0 : found->second;
}

void PrintRunState::DrawGuideWord(std::int32_t x, const std::string& name) {
  if (name.empty() || geometry_.chars_per_line < 1) return;
  const std::string text = ListingText(name, geometry_.chars_per_line);
  const std::int32_t right = Add32(x, CellsWide(geometry_.chars_per_line));
  const std::int32_t left = Add32(right, -CellsWide(CharCount(text)));
  // Beside the header when it fits there, else in the empty row under it:
  // never over the header, never on a line of the listing.
  const std::int32_t y =
      left >= Add32(header_end_, CellsWide(2)) ? 0 : geometry_.line_height;
  printer_.SetTextStyle(TextStyle{FontFace::kBold});
  printer_.TextOut(left, y, text);
}

std::int32_t PrintRunState::CellsWide(std::int32_t cells) const {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(cells) *
                                   geometry_.char_width);
}

void PrintRunState::DrawChangeMarks(std::int32_t x, std::int32_t y) {
  // In the same half cell as a diff's bars: clear of the text and of the
  // previous column's cut marks.
  const std::int32_t bar_x = Add32(x, -(geometry_.char_width / 2));
  printer_.SetTextStyle(TextStyle{});
  if (file_changes_->changed.count(lines_read_) > 0) printer_.DrawChangeBar(bar_x, y);
  if (file_changes_->deleted_after.count(lines_read_ - 1) > 0)
    printer_.DrawChangeWedge(bar_x, y);
  // Lines deleted after the last one: below it.
  if (stream_.AtEnd() && file_changes_->deleted_after.count(lines_read_) > 0)
    printer_.DrawChangeWedge(bar_x, Add32(y, geometry_.line_height));
}

void PrintRunState::DrawLine(std::int32_t x, std::int32_t y, const std::string& line,
                             std::span<const Token> tokens) {
  std::int32_t cells = geometry_.chars_per_line;
  std::int32_t text_x = x;
  if (gutter_digits_ > 0) {
    std::string number = std::to_string(lines_read_);
    if (number.size() < static_cast<std::size_t>(gutter_digits_))
      number.insert(0, static_cast<std::size_t>(gutter_digits_) - number.size(), ' ');
    printer_.SetTextStyle(TextStyle{FontFace::kRegular, kLineNumberColor});
    printer_.TextOut(x, y, number);
    const std::int32_t gutter = gutter_digits_ + 1;
    cells = Add32(cells, -gutter);
    text_x = Add32(x, CellsWide(gutter));
  }
  spans_.clear();
  for (const Token& token : tokens) {
    const TextStyle style = highlighting_.StyleOf(token.kind);
    // Blanks (spaces and tabs) between two runs of one style take that
    // style (a blank looks alike in every face), so that "unsigned long" is
    // one run of glyphs; so do the blanks that indent a line before its
    // first run, so that "    return x;" is two runs, not three.
    if (spans_.empty()) {
      const bool indent = line.find_first_not_of(" \t") >= token.begin;
      spans_.push_back({indent ? 0 : token.begin, token.end, style});
      continue;
    }
    if (spans_.back().style == style &&
        line.find_first_not_of(" \t", spans_.back().end) >= token.begin) {
      spans_.back().end = token.end;
      continue;
    }
    spans_.push_back({token.begin, token.end, style});
  }
  // A device that lays the line out itself takes it whole, so that the
  // pass only reads and counts lines; any other gets its runs.
  bool cut = false;
  if (!printer_.TextLine(text_x, y, geometry_.char_width, line, cells, options_.tab_size,
                         spans_, TextStyle{}, cut)) {
    LayOutLine(line, cells, options_.tab_size, spans_, TextStyle{}, layout_);
    // The glyphs of a reordered line read as the characters written, not as
    // their mirror images.
    if (!layout_.read_as.empty()) printer_.BeginReadAs(layout_.read_as);
    for (const LineRun& run : layout_.runs) {
      printer_.SetTextStyle(run.style);
      printer_.TextOut(Add32(text_x, CellsWide(run.cell)), y, run.text);
    }
    if (!layout_.read_as.empty()) printer_.EndReadAs();
    cut = layout_.cut;
  }
  // A removed line of a diff: its bar goes in the right half of the gap
  // before the column, clear of the previous column's cut marks, which take
  // the second cell from the gap's left; before the first column it goes in
  // the page's margin.
  if (!tokens.empty() && tokens.front().begin == 0 && BarsLine(tokens.front().kind)) {
    printer_.SetTextStyle(highlighting_.StyleOf(tokens.front().kind));
    printer_.DrawChangeBar(Add32(x, -(geometry_.char_width / 2)), y);
  }
  if (file_changes_) DrawChangeMarks(x, y);
  // A contents row leads to its file's first page, an index's line to the
  // page of its definition once drawn.
  if (page_links_ != nullptr && lines_read_ >= first_page_link_ &&
      lines_read_ - first_page_link_ < static_cast<long long>(page_links_->size())) {
    const int page = (*page_links_)[static_cast<std::size_t>(lines_read_ - first_page_link_)];
    if (page > 0) {
      printer_.LinkToPage(x, y, CellsWide(geometry_.chars_per_line), geometry_.line_height,
                          page);
    }
  }
  if (file_links_ != nullptr) {
    const auto link = file_links_->find(lines_read_);
    if (link != file_links_->end()) {
      const int page = link->second.document_page > 0
                           ? link->second.document_page
                           : DocumentPageOf(link->second.target, link->second.page);
      if (page > 0) {
        printer_.LinkToPage(x, y, CellsWide(geometry_.chars_per_line),
                            geometry_.line_height, page);
      }
    }
  }
  // With no cell in the column there is no gap after it to mark.
  if (options_.mark_cut && cut && geometry_.chars_per_line > 0) {
    // Half a cell clear of the text, and still clear of the next column: the
    // gap is at least two cells wide.
    printer_.DrawCutMark(
        Add32(Add32(x, CellsWide(geometry_.chars_per_line)), geometry_.char_width / 2),
        y);
  }
}

}  // namespace vekpage

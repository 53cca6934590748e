#include "print/print_run.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/form_file.h"
#include "print/date_stamp.h"
#include "print/file_pass.h"
#include "source/byte_source.h"
#include "source/file_names.h"

namespace vekpage {

namespace {

struct LayoutSettings {
  Orientation orientation;
  std::int32_t column_count;
  int font_size;
};

LayoutSettings SettingsForLayout(int layout) {
  switch (layout) {
    case 1:
      return {Orientation::kPortrait, 1, 7};
    case 2:
      return {Orientation::kLandscape, 2, 7};
    case 3:
      return {Orientation::kLandscape, 3, 5};
    default:
      throw std::invalid_argument("Layout must be 1, 2 or 3");
  }
}

// The device units are signed 32-bit values; the arithmetic wraps as theirs
// does instead of overflowing.
std::int32_t Wrap32(std::int64_t value) { return static_cast<std::int32_t>(value); }

// Signed 32-bit division truncating toward zero.
std::int32_t Div32(std::int32_t dividend, std::int32_t divisor) {
  if (divisor == 0) throw EDivByZero();
  return Wrap32(static_cast<std::int64_t>(dividend) / divisor);
}

}  // namespace

ListingGeometry ComputeListingGeometry(PrinterDevice& printer, int layout) {
  const LayoutSettings settings = SettingsForLayout(layout);
  ListingGeometry geometry;
  geometry.ColumnCount = settings.column_count;

  printer.SetOrientation(settings.orientation);
  printer.SetFontSize(settings.font_size);
  printer.SetFontName("Courier New");
  geometry.LineHeight = printer.TextHeight("0");
  geometry.LinesPerPage = Div32(printer.PageHeight(), geometry.LineHeight);
  const std::int32_t physical_width = printer.PhysicalPageSize().x;
  const std::int32_t left_margin = printer.PrintingOffset().x;
  const std::int32_t right_margin = Wrap32(static_cast<std::int64_t>(physical_width) -
                                           printer.PageWidth() - left_margin);
  std::int32_t usable_width = 0;
  if (left_margin < right_margin) {
    geometry.LeftOffset = Wrap32(static_cast<std::int64_t>(right_margin) - left_margin);
    usable_width =
        Wrap32(static_cast<std::int64_t>(printer.PageWidth()) - geometry.LeftOffset);
  } else {
    geometry.LeftOffset = 0;
    usable_width = Wrap32(static_cast<std::int64_t>(printer.PageWidth()) -
                          (static_cast<std::int64_t>(left_margin) - right_margin));
  }
  geometry.ColumnWidth = Div32(usable_width, geometry.ColumnCount);
  geometry.CharWidth = printer.TextWidth("0");
  geometry.CharsPerLine = Wrap32(
      static_cast<std::int64_t>(Div32(geometry.ColumnWidth, geometry.CharWidth)) - 2);
  return geometry;
}

std::optional<std::string> FindCompanionForm(const std::string& unit) {
  if (AsciiUpper(ExtractFileExt(unit)) != ".PAS") return std::nullopt;
  const std::string wanted = ChangeFileExt(unit, ".DFM");
  const std::size_t slash = wanted.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "" : wanted.substr(0, slash + 1);
  const std::string exact = wanted.substr(folder.size());
  const std::string folded = AsciiUpper(exact);

  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (AsciiUpper(name) == folded && DatableRegularFileExists(folder + name)) {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  if (names.empty()) return std::nullopt;
  // A case-sensitive folder may hold several spellings; the choice must not
  // depend on the order the folder lists them in.
  const auto rank = [&exact](const std::string& name) {
    if (name == exact) return 0;
    return ExtractFileExt(name) == ".DFM" ? 1 : 2;
  };
  const auto best = std::min_element(
      names.begin(), names.end(), [&rank](const std::string& a, const std::string& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
      });
  return folder + *best;
}

void AppendCompanionForms(FileList& files) {
  const std::size_t count = files.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (auto companion = FindCompanionForm(files[i]))
      files.push_back(std::move(*companion));
  }
}

namespace {

// Whether the file begins as a binary form does. Never raises: a file that
// cannot be read says nothing here, and its pass reports the failure.
bool HoldsBinaryForm(const std::string& path) {
  try {
    FileByteSource source(path);
    return BeginsAsFormResource(source);
  } catch (const std::exception&) {
    return false;
  }
}

using PassKind = PrintRunState::PassKind;

// What the printer is asked for: sheets that come back by hand must leave it
// one-sided; a duplex unit turns landscape sheets over their short edge so
// that the backs read the right way up.
Sides SidesFor(const RunOptions& options) {
  if (options.duplex != DuplexMode::kAuto) return Sides::kOneSided;
  return options.layout == 1 ? Sides::kTwoSidedLongEdge : Sides::kTwoSidedShortEdge;
}

// What the first side of a two-sided run leaves for the second.
struct FirstSideTally {
  SecondSideRequest request;
  int back_pages = 0;  // pages the second side will draw
};

// One pass of `kind` over every name of `files`, of which the first `picked`
// were chosen and the rest are companion forms. False when the observer
// stopped it.
bool PrintSide(const std::vector<RunInput>& files, std::size_t picked, PassKind kind,
               DuplexMode duplex, PrintRunState& run, PrintObserver& observer,
               FirstSideTally& tally) {
  const bool first_side = kind != PassKind::kBacks;
  const std::size_t count = files.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = files[i].name;
    PrintProgress progress;
    progress.file_index = static_cast<int>(i);
    progress.file_count = static_cast<int>(count);
    progress.file_name = name;
    progress.first_side = first_side;
    progress.duplex = duplex;
    if (!observer.Progress(progress)) return false;
    run.FileName = name;
    run.FileCopy = files[i].copy;
    run.FileCopyTime = files[i].copy_time;
    run.CompanionForm = i >= picked;
    if (first_side && !run.CompanionForm && !files[i].copy && !IsFormFile(name) &&
        AsciiUpper(ExtractFileExt(name)) == ".DFM" && HoldsBinaryForm(name)) {
      observer.Note(name +
                    ": a binary form, printed unconverted: only a name ending in "
                    "\".DFM\" in capitals is converted to text");
    }
    run.SetPageHook([&observer, progress](int page) mutable {
      progress.page = page;
      return observer.Progress(progress);
    });
    if (!run.PassFile(kind)) return false;
    switch (kind) {
      case PassKind::kFronts:
        // Each front is a sheet to put back. The last sheet's break waits
        // until it is known whether a second side follows.
        tally.request.sheets += run.DrawnPages();
        tally.request.first_side_pages += run.DrawnPages();
        tally.back_pages += run.BackPages();
        if (i + 1 < count) run.IssuePendingBreaks();
        break;
      case PassKind::kEveryPage:
        // The next file begins on a sheet of its own, so a file with an odd
        // number of pages leaves the back of its last sheet empty.
        if (duplex == DuplexMode::kAuto && run.DrawnPages() % 2 == 1) run.AddBlankPage();
        break;
      case PassKind::kBacks:
        break;
    }
    observer.FilePrinted(name, first_side, run.PageNumber);
  }
  return true;
}

// The two passes with the prompt between them, on a document just begun.
RunOutcome PrintTwoPasses(const std::vector<RunInput>& files, std::size_t picked,
                          PrinterDevice& printer, PrintRunState& run,
                          PrintObserver& observer) {
  FirstSideTally tally;
  if (!PrintSide(files, picked, PassKind::kFronts, DuplexMode::kManual, run, observer,
                 tally)) {
    printer.Abort();
    return RunOutcome::kDiscarded;
  }
  if (tally.back_pages == 0) {
    // Only blank backs would follow: no sheets to turn, no empty job.
    run.DropPendingBreaks();
    observer.Note("every file has one page: there is no second side to print");
    printer.EndDoc();
    return RunOutcome::kEnded;
  }
  observer.SecondSideFollows(tally.request);
  run.IssuePendingBreaks();
  printer.FlushPages();
  if (!observer.ConfirmSecondSide(tally.request)) {
    printer.Abort();
    return RunOutcome::kDiscarded;
  }
  FirstSideTally unused;
  if (!PrintSide(files, picked, PassKind::kBacks, DuplexMode::kManual, run, observer,
                 unused)) {
    printer.Abort();
    return RunOutcome::kDiscarded;
  }
  run.DropPendingBreaks();
  printer.EndDoc();
  return RunOutcome::kEnded;
}

// Every page in order in one pass, on a document just begun.
RunOutcome PrintOnePass(const std::vector<RunInput>& files, std::size_t picked,
                        DuplexMode duplex, PrinterDevice& printer, PrintRunState& run,
                        PrintObserver& observer) {
  FirstSideTally unused;
  if (!PrintSide(files, picked, PassKind::kEveryPage, duplex, run, observer, unused)) {
    printer.Abort();
    return RunOutcome::kDiscarded;
  }
  // No empty page after the last file.
  run.DropPendingBreaks();
  printer.EndDoc();
  return RunOutcome::kEnded;
}

}  // namespace

RunOutcome PrintListings(FileList& files, int layout, PrinterDevice& printer,
                         PrintObserver& observer) {
  RunOptions options;
  options.layout = layout;
  return PrintListings(files, options, printer, observer);
}

RunOutcome PrintListings(FileList& files, const RunOptions& options,
                         PrinterDevice& printer, PrintObserver& observer) {
  // The standard input is stamped with the time the run began.
  const std::time_t run_start = std::time(nullptr);
  const ListingGeometry geometry = ComputeListingGeometry(printer, options.layout);
  observer.GeometryReady(geometry);
  if (geometry.LinesPerPage < 3) throw EPageTooSmall();
  const std::size_t picked = files.size();
  AppendCompanionForms(files);
  const std::vector<RunInput> inputs = PrepareRunInputs(files, run_start);
  if (files.size() > picked ||
      std::any_of(files.begin(), files.end(),
                  [](const std::string& name) { return IsFormFile(name); })) {
    CheckScratchFolder();
  }

  PrintRunState run(printer, geometry, options);
  printer.SetSides(SidesFor(options));
  printer.BeginDoc();
  try {
    if (options.duplex == DuplexMode::kManual) {
      return PrintTwoPasses(inputs, picked, printer, run, observer);
    }
    return PrintOnePass(inputs, picked, options.duplex, printer, run, observer);
  } catch (...) {
    // Leave no document open, so that the next run can begin one.
    run.CloseStreamSilently();
    if (printer.Printing()) {
      try {
        printer.Abort();
      } catch (...) {
        // The original failure is the one to report.
      }
    }
    throw;
  }
}

RunOutcome PrintListings(FileList& files, int layout, PrintObserver& observer) {
  return PrintListings(files, layout, Printer(), observer);
}

}  // namespace vekpage

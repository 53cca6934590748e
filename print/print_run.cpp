#include "print/print_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/printer_slot.h"
#include "forms/form_file.h"
#include "forms/form_names.h"
#include "os/thread_budget.h"
#include "print/contents_page.h"
#include "print/file_pass.h"
#include "print/index_page.h"
#include "print/page_ranges.h"
#include "print/run_entries.h"
#include "print/run_symbols.h"
#include "project/git_revisions.h"
#include "source/byte_source.h"
#include "source/source_errors.h"
#include "source/spooled_copy.h"

namespace vekpage {

namespace {

// What a run asks of the printer: sheets that come back by hand must leave
// it one-sided; a duplex unit turns landscape sheets over their short edge
// so that the backs read the right way up.
Sides SidesFor(const RunOptions& options) {
  if (options.duplex != DuplexMode::kAuto) return Sides::kOneSided;
  return options.layout == 1 ? Sides::kTwoSidedLongEdge : Sides::kTwoSidedShortEdge;
}

// Reads every form of the run through once, before the document begins, so
// that a broken one stops the run before any paper is used. Raises
// EBrokenForm naming the first that fails.
void CheckForms(const RunEntries& entries) {
  for (const RunEntry& entry : entries) {
    if (!entry.file.form) continue;
    try {
      if (entry.file.copy) {
        ReadFormThrough(*entry.file.copy->Reader());
      } else {
        FileByteSource source(entry.file.name);
        ReadFormThrough(source);
      }
    } catch (const EStreamError& e) {
      throw EBrokenForm(entry.file.name, e.what());
    }
  }
}

// The page ranges a run prints: as given one-sided; in the two-sided modes
// widened to whole sheets (an odd page and the even one after it), so that
// every back meets its front.
// `text` becomes the range as messages give it: as typed, and the widened
// one after it when they differ.
std::vector<PageRange> RunRanges(const RunOptions& options, PrintObserver& observer,
                                 std::string& text) {
  text = FormatPageRanges(options.pages);
  if (options.duplex == DuplexMode::kOff) return options.pages;
  std::vector<PageRange> widened;
  for (PageRange range : options.pages) {
    if (range.first % 2 == 0) --range.first;
    if (range.last != PageRange::kOpenEnd && range.last % 2 == 1) ++range.last;
    if (!widened.empty() && range.first <= widened.back().last) {
      widened.back().last = std::max(widened.back().last, range.last);
    } else {
      widened.push_back(range);
    }
  }
  if (widened != options.pages) {
    // Said without -v too: pages the user did not ask for use paper.
    text += " (widened to whole sheets: " + FormatPageRanges(widened) + ")";
    observer.Warning("pages " + text);
  }
  return widened;
}

// `n` with its thousands set apart by commas, as the messages write it.
std::string GroupedNumber(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// What a run says of a file whose listing a Ctrl-Z ended early.
std::string CtrlZWarning(const std::string& name,
                         const SourceLineStream::CtrlZStop& stop) {
  const bool one = stop.bytes_after == 1;
  return name + ": line " + std::to_string(stop.line) +
         ": a Ctrl-Z ends the listing; the " + GroupedNumber(stop.bytes_after) +
         (one ? " byte after it is not printed" : " bytes after it are not printed");
}

// What the first side of a two-sided run leaves for the second, and what a
// run has drawn.
struct Tally {
  SecondSideRequest request;
  int back_pages = 0;   // pages the second side will draw
  int drawn_pages = 0;  // pages drawn so far
  int file_pages = 0;   // of them, the files' own (the contents' not)
};

// What the definitions of the files bring to a pass: the guide words of
// each file (null: none), and the index that is made once the files' pages
// are under way (an entry whose index has no copy yet): `index_stays` says
// whether there will be one, `make_index` makes it in place.
struct SymbolUse {
  RunSymbols* guide = nullptr;
  std::function<bool()> index_stays;
  std::function<void(RunEntry&)> make_index;
};

// Whether entries[i] is an index still to make.
bool IsLateIndex(const RunEntries& entries, std::size_t i) {
  if (i >= entries.size()) return false;
  const RunEntry entry = entries[i];
  return entry.index && !entry.file.copy;
}

// Drops the index still to make at entries[i] when there will be none:
// known before the entry before it prints, whose break depends on whether
// it is the last, while the index itself waits for every file's
// definitions.
void DropLateIndexIfNone(RunEntries& entries, std::size_t i, const SymbolUse& use) {
  if (IsLateIndex(entries, i) && !(use.index_stays && use.index_stays()))
    entries.Erase(i);
}

// Makes the index at entries[i] if it is one still to make.
void MakeLateIndex(RunEntries& entries, std::size_t i, const SymbolUse& use) {
  if (!IsLateIndex(entries, i)) return;
  RunEntry entry = entries[i];
  use.make_index(entry);
  entries.Set(i, entry);
}

// The files after the one printing that its pass tells the highlighting of.
constexpr std::size_t kFilesAhead = 4;

// One pass of `kind` over every entry. False when the observer stopped it.
bool PrintSide(RunEntries& entries, const std::vector<PageRange>& ranges,
               const std::string& range_text, PassKind kind, DuplexMode duplex,
               PrintRunState& run, const SymbolUse& use, PrintObserver& observer,
               Tally& tally) {
  const bool first_side = kind != PassKind::kBacks;
  RunSymbols* guide = use.guide;
  std::size_t expected = 0;      // entries before this one were expected
  std::size_t opened_ahead = 0;  // likewise offered to be opened ahead
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Before the entry before it prints: whether that one is the last decides
    // its break.
    DropLateIndexIfNone(entries, i + 1, use);
    MakeLateIndex(entries, i, use);
    const std::size_t count = entries.size();
    const RunEntry entry = entries[i];
    const std::string& name = entry.file.name;
    PrintProgress progress;
    progress.file_index = static_cast<int>(i);
    progress.file_count = static_cast<int>(count);
    progress.file_name = name;
    progress.first_side = first_side;
    progress.duplex = duplex;
    if (!observer.Progress(progress)) return false;
    // The contents prints whole; the page ranges choose the files' pages.
    run.SetPageRanges(MadeByRun(entry) ? std::vector<PageRange>{} : ranges);
    run.SetGuideWords(guide != nullptr ? guide->GuideOf(entry, observer) : nullptr);
    if (first_side && !entry.file.form && !MadeByRun(entry) && !entry.file.copy &&
        IsTextForm(entry.path)) {
      observer.Note(entry.path + ": a text form, printed as stored");
    }
    run.SetPageLabel(PageLabelOf(entry));
    run.SetPageHook([&observer, progress](int page) mutable {
      progress.page = page;
      return observer.Progress(progress);
    });
    if (first_side) {
      run.MarkFileStart(entry.contents ? "contents" : entry.shown, entry.folder);
    }
    // The next files are lexed ahead while this one prints, a few at a
    // time, so that the lexing thread is woken seldom.
    for (; expected < std::min(entries.size(), i + kFilesAhead + 1); ++expected) {
      if (expected > i) run.ExpectFile(entries[expected].file);
    }
    // And opened ahead, more of them, on a thread woken for several at once.
    for (; opened_ahead < std::min(entries.size(), i + FileReadAhead::kMostFiles);
         ++opened_ahead) {
      if (opened_ahead > i) run.OpenAhead(entries[opened_ahead].file);
    }
    if (!run.PassFile(entry.file, kind)) return false;
    if (run.CtrlZStop()) observer.Warning(CtrlZWarning(name, *run.CtrlZStop()));
    tally.drawn_pages += run.DrawnPages();
    if (!MadeByRun(entry)) tally.file_pages += run.DrawnPages();
    if (first_side && !ranges.empty() && !MadeByRun(entry) && run.DrawnPages() == 0) {
      observer.Warning(name + ": " + std::to_string(run.PageNumber()) +
                       (run.PageNumber() == 1 ? " page" : " pages") +
                       ", none of them in the page range " + range_text);
    }
    switch (kind) {
      case PassKind::kFronts:
        // What the second side checks the file against stays with its entry.
        if (std::optional<FileIdentity> first = run.TakeFirstSide(name)) {
          RunEntry kept = entry;
          kept.file.first_side = first;
          entries.Set(i, kept);
        }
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
    observer.FilePrinted(name, first_side, run.PageNumber());
  }
  return true;
}

// Ends a document that has no page of any file on it: it is dropped, so
// that nothing is sent and no output is written, and the run fails.
[[noreturn]] void FailEmptyDocument(PrinterDevice& printer,
                                    const std::string& range_text) {
  printer.Abort();
  throw ENothingToPrint(range_text);
}

// The two passes with the prompt between them, on a document just begun.
RunOutcome PrintTwoPasses(RunEntries& entries, const std::vector<PageRange>& ranges,
                          const std::string& range_text, PrinterDevice& printer,
                          PrintRunState& run, const SymbolUse& guide,
                          PrintObserver& observer) {
  Tally tally;
  if (!PrintSide(entries, ranges, range_text, PassKind::kFronts, DuplexMode::kManual, run,
                 guide, observer, tally)) {
    printer.Abort();
    return RunOutcome::kDiscarded;
  }
  if (tally.file_pages == 0) FailEmptyDocument(printer, range_text);
  if (tally.back_pages == 0) {
    // Only blank backs would follow: no sheets to turn, no empty job.
    run.DropPendingBreaks();
    observer.Note(ranges.empty()
                      ? "every file has one page: there is no second side to print"
                      : "the pages chosen leave nothing for the second side");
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
  // A file changed while the sheets were turned would print backs that do
  // not belong to its fronts: nothing of the second side is printed then.
  for (const RunEntry& entry : entries) {
    if (!MadeByRun(entry)) run.CheckUnchangedSinceFirstSide(entry.file);
  }
  Tally unused;
  if (!PrintSide(entries, ranges, range_text, PassKind::kBacks, DuplexMode::kManual, run,
                 guide, observer, unused)) {
    printer.Abort();
    return RunOutcome::kDiscarded;
  }
  run.DropPendingBreaks();
  printer.EndDoc();
  return RunOutcome::kEnded;
}

// Every page in order in one pass, on a document just begun.
RunOutcome PrintOnePass(RunEntries& entries, const std::vector<PageRange>& ranges,
                        const std::string& range_text, DuplexMode duplex,
                        PrinterDevice& printer, PrintRunState& run,
                        const SymbolUse& guide, PrintObserver& observer) {
  Tally tally;
  if (!PrintSide(entries, ranges, range_text, PassKind::kEveryPage, duplex, run, guide,
                 observer, tally)) {
    printer.Abort();
    return RunOutcome::kDiscarded;
  }
  if (tally.file_pages == 0) FailEmptyDocument(printer, range_text);
  // No empty page after the last file.
  run.DropPendingBreaks();
  printer.EndDoc();
  return RunOutcome::kEnded;
}

// Asks git, once per file, which lines differ from `revision`. A file that
// git cannot say it of prints without bars: the run says so once for a file
// outside any work tree or without git, once for each untracked file.
void AskForChanges(const RunEntries& entries, const std::string& revision,
                   PrintRunState& run, PrintObserver& observer) {
  bool no_work_tree_said = false;
  for (const RunEntry& entry : entries) {
    // A form prints its converted text and a pipe has no file: no line of
    // theirs is a line of the file git knows.
    if (entry.file.copy || entry.file.form) {
      observer.Warning(
          entry.file.name +
          (entry.file.form ? ": a form's converted text" : ": no file git knows") +
          "; printed without change bars");
      continue;
    }
    const FileChanges changes = SystemGitChanges().ChangesOf(entry.file.name, revision);
    switch (changes.status) {
      case ChangesStatus::kOk:
        run.SetLineChanges(entry.file.name, changes.lines);
        break;
      case ChangesStatus::kNotTracked:
        observer.Warning(entry.file.name +
                         ": git does not track it; printed without change bars");
        break;
      case ChangesStatus::kNoWorkTree:
        if (!no_work_tree_said)
          observer.Warning("not in a git work tree: printing without change bars");
        no_work_tree_said = true;
        break;
      case ChangesStatus::kNoGit:
        observer.Warning("git not found: printing without change bars");
        return;
    }
  }
}

// Names each file's last commit in its header: git is asked about every
// file at once, so that a folder of thousands costs a few runs of git.
void AskForRevisions(RunEntries& entries) {
  std::vector<std::string> names;
  for (const RunEntry& entry : entries) {
    // A pipe's copy has no file that git could know.
    if (!entry.file.copy) names.push_back(entry.file.name);
  }
  if (names.empty()) return;
  const std::map<std::string, FileRevision> revisions = FileRevisions(names);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    RunEntry entry = entries[i];
    if (entry.file.copy) continue;
    const auto found = revisions.find(entry.file.name);
    if (found == revisions.end()) continue;
    entry.file.revision = found->second.commit + (found->second.dirty ? "+" : "");
    entries.Set(i, entry);
  }
}

// Whether `input` is the regular file the folder's walk found as `listed`
// (device, inode). The walk takes a regular file's inode from the folder's
// listing, which for a file mounted over the entry is the one beneath: the
// name itself is asked then, and a regular file there (no link put in its
// place) is the file found.
bool IsFileFound(const std::pair<dev_t, ino_t>& listed, const RunInput& input) {
  if (!input.identity) return false;
  if (input.identity->device == listed.first && input.identity->inode == listed.second)
    return true;
  struct stat st {};
  return ::lstat(input.name.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_dev == input.identity->device && st.st_ino == input.identity->inode;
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
  // The run's scratch folder goes with the run, after the stream that may
  // read from it.
  struct RunScratch {
    ~RunScratch() { EndRunScratch(); }
  } const run_scratch;
  // --jobs bounds every thread of the run: the writer's workers, the lexers
  // ahead and whatever else draws on the shared budget.
  const ScopedThreadLimit thread_limit(options.jobs);
  // ctags starts first, on threads of its own, so that its start-up is
  // over by the time the files are known (Ask); with one job, it runs on
  // the run's own thread as each file comes.
  std::unique_ptr<RunSymbols> symbols;
  if (options.guide || options.index) {
    symbols = std::make_unique<RunSymbols>(SystemTagFinder(), SymbolThreads(files),
                                           options.guide && options.index
                                               ? "guide words or index"
                                           : options.guide ? "guide words"
                                                           : "index");
  }
  // The standard input and the contents are stamped with the time the run
  // began.
  const std::time_t run_start = std::time(nullptr);
  const ListingGeometry geometry = ComputeListingGeometry(printer, options.layout);
  observer.GeometryReady(geometry);
  if (geometry.lines_per_page < 3) throw EPageTooSmall();
  const FileList named = files;
  RunEntries entries = ListRunEntries(files, options, observer);
  if (entries.empty() && !options.changed.empty()) throw ENothingChanged(options.changed);
  if (entries.empty()) throw std::runtime_error("No file to print");
  // Against the files found in folders too: "-o out.pdf ." must not print
  // over a file of the project it lists.
  const auto path_of = [&entries](std::size_t i) { return entries[i].path; };
  // A found file that the walk's look opened needs no open, nor a stat, to
  // be checked again.
  const auto opened_of = [&entries](std::size_t i) -> std::optional<FileIdentity> {
    const RunEntry entry = entries[i];
    if (!entry.listed) return std::nullopt;
    return entry.file.identity;
  };
  if (!options.output_file.empty()) {
    CheckOutputIsNoInput(options.output_file, entries.size(), path_of, opened_of);
  }
  // A file found in a folder may be dated 1970 (reproducible builds date
  // their files so): it prints with no date rather than stop the run.
  // What the checks find goes into the entries as each check ends, so that
  // a run of many files holds each file once. What the checks say comes
  // after them all, as a failing check goes first.
  std::vector<std::pair<std::size_t, std::string>> undated;
  std::optional<std::pair<std::size_t, std::string>> replaced;
  CheckRunInputs(
      entries.size(), path_of, run_start,
      [&entries](std::size_t i) { return entries[i].listed.has_value(); },
      [&](std::size_t i, RunInput& input) {
        RunEntry entry = entries[i];
        entry.file.name = input.name;
        entry.file.copy = input.copy;
        entry.file.copy_time = input.copy_time;
        entry.file.identity = input.identity;
        entry.file.undated = input.undated;
        if (input.undated) undated.emplace_back(i, input.name);
        // A file found in a folder must be the one the walk found, not one
        // a link swapped in since leads to.
        if (entry.listed && !IsFileFound(*entry.listed, input) && !replaced) {
          replaced.emplace(i, input.name);
        }
        entries.Set(i, entry);
      },
      opened_of);
  for (const auto& [i, name] : undated) {
    if (replaced && i > replaced->first) break;
    observer.Warning(name + ": its date cannot be shown; printed with " + kNoDate);
  }
  if (replaced) throw EInputFile(replaced->second, kReplacedDuringRun);
  bool any_form = false;
  for (const RunEntry& entry : entries) any_form = any_form || entry.file.form;
  if (any_form) CheckScratchFolder();
  CheckForms(entries);
  if (options.revision) AskForRevisions(entries);
  PrintRunState run(printer, geometry, options);
  const std::string& bars_since =
      options.changes.empty() ? options.changed : options.changes;
  if (!bars_since.empty()) AskForChanges(entries, bars_since, run, observer);
  SymbolUse guide;
  guide.guide = options.guide ? symbols.get() : nullptr;
  if (symbols) symbols->Ask(entries);
  if (options.index) {
    // With a contents to list it, the index is made now; else once the files
    // print, so that ctags runs beside their pages.
    if (options.toc) {
      std::optional<RunEntry> index =
          IndexEntry(entries, *symbols, geometry, observer, run_start);
      if (index) entries.PushBack(*index);
    } else {
      RunEntry late{"", "index", false, FileToPrint{}};
      late.index = true;
      late.file.name = "index";
      entries.PushBack(late);
      guide.index_stays = [&symbols, &observer] { return symbols->FinderRuns(observer); };
      guide.make_index = [&symbols, &entries, geometry, &observer,
                          run_start](RunEntry& index) {
        // Kept once decided: without ctags it would have gone before.
        std::optional<RunEntry> made =
            IndexEntry(entries, *symbols, geometry, observer, run_start);
        if (made) index = std::move(*made);
      };
    }
  }
  std::string range_text;
  const std::vector<PageRange> ranges = RunRanges(options, observer, range_text);
  if (options.toc) {
    run.SetPageRanges(ranges);
    entries.PushFront(ContentsEntry(entries, named, options, run, run_start));
  }
  printer.SetSides(SidesFor(options));
  printer.SetDescription(RunDocumentName(named, entries), options.command);
  printer.BeginDoc();
  try {
    if (options.duplex == DuplexMode::kManual) {
      return PrintTwoPasses(entries, ranges, range_text, printer, run, guide, observer);
    }
    return PrintOnePass(entries, ranges, range_text, options.duplex, printer, run, guide,
                        observer);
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

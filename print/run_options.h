#ifndef VEKPAGE_PRINT_RUN_OPTIONS_H_
#define VEKPAGE_PRINT_RUN_OPTIONS_H_

#include <climits>
#include <string>
#include <vector>

namespace vekpage {

// How the sides of the sheets are printed.
//   kManual: two passes, odd pages, the second-side prompt, even pages on the
//            backs of the re-inserted sheets.
//   kAuto:   one pass in reading order, every file from a fresh sheet; a
//            queue prints both sides itself.
//   kOff:    one pass, every page in order, one side of each sheet.
enum class DuplexMode { kManual, kAuto, kOff };

// Which lexer colours a file's text.
enum class HighlightMode {
  kOff,       // plain text
  kAuto,      // by the file name, else by a "#!" first line
  kLanguage,  // RunOptions::language for every file
};

// The letters of the path in the page header.
enum class HeaderCase {
  kAsGiven,  // as the file system spells it (absolute and cleaned)
  kLower,    // A-Z lower-cased, as the rest of the header
};

// What a byte 26 (Ctrl-Z) does in a file's text.
//   kEnd:  it ends the listing, as at the end of a DOS file; the run warns
//          when more than line ends follow it.
//   kShow: it is a character of its line, drawn as its symbol (U+241A).
enum class CtrlZMode { kEnd, kShow };

// Pages `first` to `last` of a file, 1-based and inclusive; `last` is
// kOpenEnd for "first-".
struct PageRange {
  static constexpr int kOpenEnd = INT_MAX;
  int first = 1;
  int last = kOpenEnd;

  friend bool operator==(const PageRange&, const PageRange&) = default;
};

// Everything a user chooses for one print run besides the files and the
// printer. The defaults are what a run without options prints.
struct RunOptions {
  int layout = 2;  // 1, 2 or 3
  DuplexMode duplex = DuplexMode::kManual;
  int tab_size = 8;  // 1 to 16; 1 draws a tab as one blank cell
  bool line_numbers = false;
  bool mark_cut = false;
  HighlightMode highlight = HighlightMode::kOff;
  std::string language;          // with HighlightMode::kLanguage
  bool color = false;            // the colour style instead of the monochrome one
  bool toc = false;              // a contents listing before the files
  bool guide = false;            // guide words: each column's function at its top
  bool index = false;            // an index of the definitions after the files
  CtrlZMode ctrl_z = CtrlZMode::kEnd;
  std::vector<PageRange> pages;  // empty: every page; see ParsePageRanges
  // Which files of a folder argument are printed: globs on the path relative
  // to the folder; every file, not only those git tracks, with all_files.
  std::vector<std::string> exclude;
  std::vector<std::string> include;
  bool all_files = false;
  // Lines that differ from this git revision carry change bars; empty: none.
  std::string changes;
  // Of a folder, only the files that differ from this git revision
  // (FolderChoice::changed_since), and every file of the run with change
  // bars against it unless `changes` names another; empty: every file.
  std::string changed;
  // Inside a git work tree, the header names the commit that last changed
  // the file after its date (with "+" when the file differs from it).
  bool revision = true;
  // Threads of the run in all, its own included (the writer's workers, the
  // lexers ahead and anything else on the shared ThreadBudget); 0: one per
  // core.
  int jobs = 0;
  // The file that the run's PDF replaces ("-": the standard output), checked
  // against every input once folders are expanded; empty: none.
  std::string output_file;
  // The command that asked for the run, as a shell would read it; a PDF's
  // Subject. Empty: none.
  std::string command;
  // The letters of the header's path.
  HeaderCase header_case = HeaderCase::kAsGiven;

  friend bool operator==(const RunOptions&, const RunOptions&) = default;
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_RUN_OPTIONS_H_

/*
 * Turns a list of argument strings into CommandLineOptions and writes the help text, both from one
 * table, kOptions. ParseArguments first lets SplitArguments pair each option with its table entry
 * and its value, then runs the entries' apply functions in the order given, and checks the
 * highlight language last. Because of this order a malformed argument is reported before any bad
 * value. The Set functions and lambdas in the table write one value each and throw UsageError to
 * refuse it. Options whose apply function is Nothing leave their trace in the returned set of
 * names alone. HelpText walks the same table, so a new entry there is parsed, suggested and
 * documented at once.
 */
#include "cli/option_parser.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "print/page_ranges.h"

namespace vekpage {
namespace {

constexpr char kUsage[] = "Usage: vekpage [OPTIONS] FILE...";

constexpr char kDescription[] =
    "Prints source files as compact listings. On a printer the sheets are\n"
    "printed two-sided by hand: the odd pages of every file first, each file\n"
    "from a fresh sheet; then, once the printed sheets are back in the printer,\n"
    "the even pages on their backs. A PDF file (-o) comes out in reading order.\n"
    "A folder stands for the files under it; \"-\" for standard input.";

constexpr char kFooter[] =
    "When printing by hand on a printer, vekpage asks on the terminal before\n"
    "the second side: Enter (or ok, y) prints it, anything else discards the\n"
    "document. Without a terminal, give --yes.\n"
    "\n"
    "Default options are read from $XDG_CONFIG_HOME/vekpage/options (else\n"
    "~/.config/vekpage/options), or the file VEKPAGE_OPTIONS_FILE names: one\n"
    "option per line; the command line wins.\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 usage error, 3 cancelled at the\n"
    "second-side prompt (the document was discarded).";

// Entries of one group must share one of these constants, since HelpText compares the pointers,
// not the letters, to see where a new group begins.
constexpr char kLayoutGroup[] = "Layout and text";
constexpr char kSidesGroup[] = "Sides and destination";
constexpr char kFilesGroup[] = "Files and pages";
constexpr char kDetailGroup[] = "Output detail";
constexpr char kFormGroup[] = "Form files";
constexpr char kProgramGroup[] = "Program";

// The help's column where the options' texts begin.
constexpr std::size_t kHelpColumn = 26;

// A whole number from `low` to `high`, written in plain digits.
std::optional<int> SmallNumber(const std::string& text, int low, int high) {
  // At most six digits, so std::stoi below sees 999999 at the highest and cannot overflow or
  // throw. Signs and blanks are refused, so "+3" and "-1" give nullopt, while leading zeros pass:
  // "008" is 8.
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Decides how SplitArguments finds the value: kNothing refuses "=VALUE", kValue falls back on the
// next argument, and kOptionalValue leaves the next argument alone.
enum class Takes {
  kNothing,
  kValue,
  kOptionalValue,  // only as "--name=VALUE"; "--name" alone means kImplied
};

// One row of kOptions. The parser uses the names, `takes` and `apply`; the help uses the names and
// the three texts.
struct OptionEntry {
  char short_name;  // '\0' when there is none
  const char* long_name;
  Takes takes;
  const char* value_text;  // after the names in the help: "1|2|3", "[=LANG]"
  const char* group;       // options of a group follow each other
  const char* help;
  // Takes one value (empty for a flag) into the options; raises UsageError
  // for a bad one.
  void (*apply)(CommandLineOptions& options, const std::string& value);
};

// What --highlight alone stands for.
constexpr char kImplied[] = "auto";

void SetLayout(CommandLineOptions& o, const std::string& v) {
  if (v != "1" && v != "2" && v != "3") {
    throw UsageError("layout must be 1, 2 or 3, not " + Quoted(v));
  }
  // The test above leaves a single digit, so '3' - '0' gives 3.
  o.run.layout = v[0] - '0';
}

void SetTabSize(CommandLineOptions& o, const std::string& v) {
  // "0", "17" and "8a" all come back as nullopt and share one message.
  const std::optional<int> size = SmallNumber(v, 1, 16);
  if (!size) throw UsageError("tab size must be 1 to 16, not " + Quoted(v));
  o.run.tab_size = *size;
}

// The language is checked once the whole list is parsed (ParseArguments).
void SetHighlight(CommandLineOptions& o, const std::string& v) {
  // A bare --highlight arrives here as "auto", the same as --highlight=auto. The language is
  // cleared so that one from an earlier --highlight=LANG, or from the options file, does not
  // linger.
  if (v == kImplied) {
    o.run.highlight = HighlightMode::kAuto;
    o.run.language.clear();
  } else {
    // The name is stored as it came; ParseArguments checks the one that is left after all options
    // are applied.
    o.run.highlight = HighlightMode::kLanguage;
    o.run.language = v;
  }
}

void SetPaper(CommandLineOptions& o, const std::string& v) {
  const std::optional<Paper> paper = ParsePaper(v);
  if (!paper) throw UsageError("paper must be a4 or letter, not " + Quoted(v));
  o.paper = paper;
}

// Writes the optional `o.duplex`, not `o.run.duplex`, so that RunOptionsFor can still tell "not
// given" from a chosen mode.
void SetDuplex(CommandLineOptions& o, const std::string& v) {
  if (v == "manual") {
    o.duplex = DuplexMode::kManual;
  } else if (v == "auto") {
    o.duplex = DuplexMode::kAuto;
  } else if (v == "off") {
    o.duplex = DuplexMode::kOff;
  } else {
    throw UsageError("duplex must be manual, auto or off, not " + Quoted(v));
  }
}

void SetHeaderCase(CommandLineOptions& o, const std::string& v) {
  if (v == "keep") {
    o.run.header_case = HeaderCase::kAsGiven;
  } else if (v == "lower") {
    o.run.header_case = HeaderCase::kLower;
  } else {
    throw UsageError("header case must be keep or lower, not " + Quoted(v));
  }
}

void SetCtrlZ(CommandLineOptions& o, const std::string& v) {
  if (v == "end") {
    o.run.ctrl_z = CtrlZMode::kEnd;
  } else if (v == "show") {
    o.run.ctrl_z = CtrlZMode::kShow;
  } else {
    throw UsageError("ctrl-z must be end or show, not " + Quoted(v));
  }
}

void SetPages(CommandLineOptions& o, const std::string& v) {
  // The error changes its type but keeps its text: ApplyOptionsFile catches UsageError to put the
  // file's path and line number in front, and a PageRangeError would slip past it.
  try {
    o.run.pages = ParsePageRanges(v);
  } catch (const PageRangeError& e) {
    throw UsageError(e.what());
  }
}

void SetJobs(CommandLineOptions& o, const std::string& v) {
  const std::optional<int> jobs = SmallNumber(v, 1, 256);
  if (!jobs) throw UsageError("jobs must be 1 to 256, not " + Quoted(v));
  o.run.jobs = *jobs;
}

// For the options that choose an action: ParseCommandLine asks for them by
// name.
void Nothing(CommandLineOptions&, const std::string&) {}

using O = CommandLineOptions;
using V = const std::string&;

// Every option, in the order of the help.
constexpr OptionEntry kOptions[] = {
    {'l', "layout", Takes::kValue, "1|2|3", kLayoutGroup,
     "1 column portrait at 7 pt, 2 columns landscape at\n"
     "7 pt (the default), 3 columns landscape at 5 pt",
     SetLayout},
    {'\0', "tab-size", Takes::kValue, "N", kLayoutGroup,
     "tab stops every N columns, 1 to 16 (default 8);\n1 prints a tab as one blank",
     SetTabSize},
    {'n', "line-numbers", Takes::kNothing, "", kLayoutGroup,
     "number the lines, in a gutter left of the text",
     [](O& o, V) { o.run.line_numbers = true; }},
    {'\0', "mark-cut", Takes::kNothing, "", kLayoutGroup,
     "mark each line that is cut at the column's edge",
     [](O& o, V) { o.run.mark_cut = true; }},
    {'\0', "highlight", Takes::kOptionalValue, "[=LANG]", kLayoutGroup,
     "syntax highlighting: the language by the file\n"
     "name (auto), or LANG for every file",
     SetHighlight},
    {'\0', "changes", Takes::kOptionalValue, "[=REV]", kLayoutGroup,
     "mark the lines that differ from git revision REV\n"
     "(default: HEAD) with bars in the margin",
     [](O& o, V v) { o.run.changes = v == kImplied ? "HEAD" : v; }},
    {'\0', "no-revision", Takes::kNothing, "", kLayoutGroup,
     "leave the file's last git commit out of the\nheader",
     [](O& o, V) { o.run.revision = false; }},
    {'\0', "guide", Takes::kNothing, "", kLayoutGroup,
     "guide words: the function, method or class at\n"
     "the top of each column, at its right (ctags)",
     [](O& o, V) { o.run.guide = true; }},
    {'\0', "color", Takes::kNothing, "", kLayoutGroup,
     "highlight in colour, not only bold and italic",
     [](O& o, V) { o.run.color = true; }},
    {'\0', "header-case", Takes::kValue, "keep|lower", kLayoutGroup,
     "the path in the page header as the file system\n"
     "spells it (keep, the default), or in small\nletters (lower)",
     SetHeaderCase},
    {'\0', "list-languages", Takes::kNothing, "", kLayoutGroup,
     "list the languages of --highlight and exit", Nothing},

    {'o', "output", Takes::kValue, "FILE.pdf", kSidesGroup,
     "write a PDF file instead of printing (\"-\":\nstandard output)",
     [](O& o, V v) { o.output = v; }},
    {'P', "printer", Takes::kValue, "NAME", kSidesGroup,
     "print on the CUPS queue NAME (lpstat -e lists\nthem; default: the default "
     "destination)",
     [](O& o, V v) { o.printer = v; }},
    {'\0', "paper", Takes::kValue, "a4|letter", kSidesGroup,
     "paper of the PDF file (default: /etc/papersize,\nelse A4)", SetPaper},
    {'\0', "duplex", Takes::kValue, "MODE", kSidesGroup,
     "manual: odd pages, the prompt, even pages on the\n"
     "backs (default on a printer); auto: one pass in\n"
     "reading order, the printer turns the sheets\n"
     "(default for -o); off: one-sided",
     SetDuplex},
    {'y', "yes", Takes::kNothing, "", kSidesGroup,
     "answer OK to the second-side prompt without\nasking",
     [](O& o, V) { o.yes = true; }},

    {'\0', "pages", Takes::kValue, "RANGE", kFilesGroup,
     "print only these pages of each file: 3, 2-5, 7-\nor 1,4-6", SetPages},
    {'\0', "toc", Takes::kNothing, "", kFilesGroup, "begin with a contents page",
     [](O& o, V) { o.run.toc = true; }},
    {'\0', "index", Takes::kNothing, "", kFilesGroup,
     "end with an index of the functions, methods,\nclasses and types (ctags)",
     [](O& o, V) { o.run.index = true; }},
    {'\0', "exclude", Takes::kValue, "GLOB", kFilesGroup,
     "leave out the files of a folder that match GLOB\n(may be given more than once)",
     [](O& o, V v) { o.run.exclude.push_back(v); }},
    {'\0', "include", Takes::kValue, "GLOB", kFilesGroup,
     "print only the files of a folder that match GLOB\n(may be given more than once)",
     [](O& o, V v) { o.run.include.push_back(v); }},
    {'\0', "changed", Takes::kOptionalValue, "[=REV]", kFilesGroup,
     "print only the files of a folder that differ\n"
     "from git revision REV (default: HEAD), with\nchange bars",
     [](O& o, V v) { o.run.changed = v == kImplied ? "HEAD" : v; }},
    {'\0', "all-files", Takes::kNothing, "", kFilesGroup,
     "print every file of a folder, not only those\nthat git tracks",
     [](O& o, V) { o.run.all_files = true; }},
    {'\0', "ctrl-z", Takes::kValue, "end|show", kFilesGroup,
     "end: a Ctrl-Z (byte 26) ends a file's listing\n"
     "(the default); show: print it as a symbol\n"
     "(U+241A) and read on",
     SetCtrlZ},

    {'v', "verbose", Takes::kNothing, "", kDetailGroup,
     "show the options file, the page geometry and\neach file's page count",
     [](O& o, V) { o.verbose = true; }},
    {'q', "quiet", Takes::kNothing, "", kDetailGroup,
     "show nothing but errors (no progress display)", [](O& o, V) { o.quiet = true; }},
    {'\0', "jobs", Takes::kValue, "N", kDetailGroup,
     "run on at most N threads in all (default: one\nper core)", SetJobs},

    {'\0', "form-text", Takes::kValue, "FILE", kFormGroup,
     "write the text description of a binary form file\n(.DFM) to stdout",
     [](O& o, V v) { o.form_text_file = v; }},

    {'\0', "window", Takes::kNothing, "", kProgramGroup,
     "open the window; it prints the FILEs at once", Nothing},
    {'\0', "preview", Takes::kNothing, "", kProgramGroup,
     "show the pages in a window first; print them\nonly when its Print is pressed",
     [](O& o, V) { o.preview = true; }},
    {'\0', "no-config", Takes::kNothing, "", kProgramGroup, "ignore the options file",
     [](O& o, V) { o.no_config = true; }},
    {'h', "help", Takes::kNothing, "", kProgramGroup, "show this help and exit", Nothing},
    {'V', "version", Takes::kNothing, "", kProgramGroup, "show the version and exit",
     Nothing},
};

// Matches the whole name, case included; an abbreviation such as "--line" finds nothing and ends
// up in UnknownLongOption. The pointer leads into the static table, so it stays valid for the
// whole run.
const OptionEntry* FindLong(std::string_view name) {
  for (const OptionEntry& entry : kOptions) {
    if (name == entry.long_name) return &entry;
  }
  return nullptr;
}

// The edits (insert, delete, change, swap of two neighbours) that make `a`
// into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the number of edits from the first i letters of `a` to the first j letters of `b`.
  // The extra row and column stand for the empty beginnings.
  std::vector<std::vector<std::size_t>> d(a.size() + 1,
                                          std::vector<std::size_t>(b.size() + 1));
  // Getting from i letters to none takes i deletions, and from none to j letters j insertions.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three ways to get here: delete a letter of `a`, insert one of `b`, or go on from both,
      // which is free when the letters are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Two neighbours swapped count as one edit. For "ab" and "ba" the line above gives d[2][2] =
      // 2, and the swap lowers it to d[0][0] + 1 = 1. The tests for i > 1 and j > 1 come first
      // because the unsigned indexes i - 2 and j - 2 would wrap round.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// "unknown option --line-number (did you mean --line-numbers?)": the long
// option nearest to `name` when it is near enough to be a slip (a third of
// its letters at most, or `name` the start of just one option).
std::string UnknownLongOption(const std::string& spelled, std::string_view name) {
  std::string message = "unknown option " + spelled;
  const OptionEntry* nearest = nullptr;
  std::size_t nearest_distance = 0;
  const OptionEntry* prefix_of = nullptr;
  int prefixes = 0;
  for (const OptionEntry& entry : kOptions) {
    const std::string_view long_name = entry.long_name;
    const std::size_t distance = EditDistance(name, long_name);
    // Strictly less, so on a tie the earlier entry stays: "change" is one edit from both "changes"
    // and "changed" and gets "changes", which stands first in the table.
    if (nearest == nullptr || distance < nearest_distance) {
      nearest = &entry;
      nearest_distance = distance;
    }
    // Every name starts with the empty string, so an empty `name`, as "--=x" gives, is kept out of
    // the count.
    if (!name.empty() && long_name.starts_with(name)) {
      prefix_of = &entry;
      ++prefixes;
    }
  }
  const OptionEntry* suggestion = nullptr;
  // "colour" is one edit from "color", and 1 * 3 <= 6, so it is suggested. The floor of 3 grants
  // one edit to shorter names too: "to" leads to "toc".
  if (nearest != nullptr &&
      nearest_distance * 3 <= std::max<std::size_t>(name.size(), 3)) {
    // Nearness goes before the prefix rule, which serves cut-off names: "lay" is three edits from
    // "layout", too far for its three letters, but no other option starts with it. A single letter
    // is too little to suggest from.
    suggestion = nearest;
  } else if (prefixes == 1 && name.size() >= 2) {
    suggestion = prefix_of;
  }
  if (suggestion != nullptr) {
    message += " (did you mean --" + std::string(suggestion->long_name) + "?)";
  }
  return message;
}

const OptionEntry* FindShort(char name) {
  for (const OptionEntry& entry : kOptions) {
    // Without the first test a NUL character in a bundle would match the first entry that has no
    // short name.
    if (entry.short_name != '\0' && entry.short_name == name) return &entry;
  }
  return nullptr;
}

// One option as it was given, with its value (empty for a flag).
struct Given {
  // Points into kOptions, so it needs no owner and outlives the list.
  const OptionEntry* entry;
  std::string value;
};

// The options of `args` in their order, with the file names appended to
// `files`. Raises the UsageErrors about the form of an argument, so that
// these come before any about a value.
std::vector<Given> SplitArguments(const std::vector<std::string>& args,
                                  std::vector<std::string>& files,
                                  std::optional<std::string>& highlight_word) {
  std::vector<Given> given;
  // The value of an option that takes the next argument: any next argument
  // but an empty one.
  const auto next_value = [&args](std::size_t& i, const std::string& spelled) {
    // A value may begin with '-', so "-o -" works, and "-o --yes" takes "--yes" as the file name.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      throw UsageError("option " + spelled + " needs a value");
    }
    // Moves the caller's index on to the value, so that the main loop does not read it again as an
    // option or a file.
    return args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // All that follows "--" is a file name, even when it starts with '-'; the + 1 leaves out the
      // "--" itself. A "--" that was taken as an option's value does not get here.
      files.insert(files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                   args.end());
      break;
    }
    // Takes "-" and an empty argument as file names too. It also guarantees the two characters
    // that the code below relies on when it reads arg[1].
    if (arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg[1] == '-') {
      // Splits at the first '=', so the value may hold more of them: "--exclude=a=b" gives "a=b".
      // With no '=' find returns npos, and substr then yields the whole argument.
      const std::size_t equals = arg.find('=');
      const std::string spelled = arg.substr(0, equals);
      const OptionEntry* entry = FindLong(std::string_view(spelled).substr(2));
      if (entry == nullptr) {
        throw UsageError(UnknownLongOption(spelled, std::string_view(spelled).substr(2)));
      }
      if (equals == std::string::npos) {
        if (entry->takes == Takes::kValue) {
          given.push_back({entry, next_value(i, spelled)});
        } else {
          given.push_back({entry, entry->takes == Takes::kOptionalValue ? kImplied : ""});
          // "--highlight c" reads c as a file; a missing c then says how to
          // name a language.
          if (spelled == "--highlight" && i + 1 < args.size() && !args[i + 1].empty() &&
              args[i + 1][0] != '-') {
            highlight_word = args[i + 1];
          }
        }
        continue;
      }
      // Tested before the empty value, so "--yes=" is told that it takes no value, not that it
      // needs one.
      if (entry->takes == Takes::kNothing) {
        throw UsageError("option " + spelled + " takes no value");
      }
      // With this test and the one in next_value, an apply function sees an empty value for flags
      // alone.
      if (equals + 1 == arg.size())
        throw UsageError("option " + spelled + " needs a value");
      given.push_back({entry, arg.substr(equals + 1)});
      continue;
    }
    // A bundle of short options: one that takes a value takes the rest of
    // the bundle, or else the next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const std::string spelled = std::string("-") + arg[k];
      const OptionEntry* entry = FindShort(arg[k]);
      if (entry == nullptr) throw UsageError("unknown option " + spelled);
      if (entry->takes == Takes::kNothing) {
        given.push_back({entry, ""});
        continue;
      }
      // No entry with a short name has an optional value at present. One that did would be treated
      // here as if its value were required, and would take the next argument.
      given.push_back(
          {entry, k + 1 < arg.size() ? arg.substr(k + 1) : next_value(i, spelled)});
      break;
    }
  }
  return given;
}

// "  -l, --layout 1|2|3", and its text from kHelpColumn on.
std::string HelpLine(const OptionEntry& entry) {
  std::string line = "  ";
  // The four blanks are as wide as "-l, ", which keeps the long names in one column.
  line +=
      entry.short_name != '\0' ? std::string{'-', entry.short_name, ',', ' '} : "    ";
  line += "--";
  line += entry.long_name;
  // A value text like "[=LANG]" joins the name directly, as it must be typed; "N" follows after a
  // blank; a flag's empty text adds nothing.
  if (entry.value_text[0] != '\0' && entry.value_text[0] != '[') line += ' ';
  line += entry.value_text;
  const std::string indent(kHelpColumn, ' ');
  // A left part that fills the column gets a line of its own, so at least one blank parts it from
  // the text. "--highlight[=LANG]" with its indent is 24 wide and is padded to 26; "--header-case
  // keep|lower" reaches 30 and the text starts on the next line.
  if (line.size() >= kHelpColumn) {
    line += '\n' + indent;
  } else {
    line.resize(kHelpColumn, ' ');
  }
  // Line breaks within a help text are set by hand in the table; each one is followed by the
  // indent to stay in the column.
  for (const char* c = entry.help; *c != '\0'; ++c) {
    line += *c;
    if (*c == '\n') line += indent;
  }
  return line + '\n';
}

}  // namespace

RunOptions RunOptionsFor(const CommandLineOptions& options) {
  RunOptions run = options.run;
  // What counts is whether -o was given, so "-o -" leads to kAuto as well. An explicit --duplex
  // wins over the destination: "-o x.pdf --duplex off" stays kOff. The mode is set in the copy,
  // and `options` stays as it was.
  run.duplex =
      options.duplex.value_or(options.output ? DuplexMode::kAuto : DuplexMode::kManual);
  return run;
}

GivenOptions ParseArguments(const std::vector<std::string>& args,
                            CommandLineOptions& options,
                            const LanguageCheck& check_language) {
  // The names are gathered apart and appended after every value has been accepted, so a UsageError
  // leaves `options.files` as it was. Other fields may already hold the values applied before the
  // bad one, so a caller that catches the error should not go on with `options`.
  std::vector<std::string> files;
  const std::vector<Given> given = SplitArguments(args, files, options.highlight_word);
  GivenOptions names;
  for (const Given& option : given) {
    // Applied in the order given, over what is already there: a later single value overwrites an
    // earlier one, while --exclude and --include append to their lists.
    option.entry->apply(options, option.value);
    names.insert(option.entry->long_name);
  }
  options.files.insert(options.files.end(), files.begin(), files.end());
  // A language may already be in `options` from an earlier parse, as when LayerOptionsFile applies
  // the arguments over the options file; the test on `names` skips it unless this list gave
  // --highlight too. An empty check is passed over because calling an empty std::function throws.
  if (names.count("highlight") && options.run.highlight == HighlightMode::kLanguage &&
      check_language) {
    check_language(options.run.language);
  }
  return names;
}

std::string HelpText() {
  std::string text = std::string(kUsage) + "\n" + kDescription + "\n";
  // Null differs from every group, so the first entry opens with a heading. An entry placed away
  // from its group in the table would make that heading appear twice.
  const char* group = nullptr;
  for (const OptionEntry& entry : kOptions) {
    if (entry.group != group) {
      group = entry.group;
      text += std::string("\n") + group + ":\n";
    }
    text += HelpLine(entry);
  }
  return text + "\n" + kFooter + "\n";
}

}  // namespace vekpage

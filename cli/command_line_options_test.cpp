/*
 * Checks how a command line, alone or laid over an options file, turns into CommandLineOptions or
 * into a UsageError with an exact message. Most cases are rows of a table: the arguments, the
 * expected result and sometimes the text of an options file, which a small loader hands to
 * ParseCommandLine so that no disk is read. Expected options are built from the defaults plus the
 * few fields a case changes, then compared as a whole. Separate tests cover when the loader and
 * the language check are called, which sides RunOptionsFor picks, and the shape of the help text.
 */
#include "cli/command_line_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/option_parser.h"
#include "test_support/expect_throw.h"

namespace vekpage {
namespace {

using ::testing::HasSubstr;
using Action = CommandLineOptions::Action;
using Change = std::function<void(CommandLineOptions&)>;

// What a print of `files` with the changes `change` parses to.
CommandLineOptions Expect(std::vector<std::string> files, const Change& change = {}) {
  // Starts from the default options, whose action is left alone, so a row names just the fields
  // that differ. A change in a default therefore moves the expected and the parsed side together
  // and is not noticed here.
  CommandLineOptions options;
  options.files = std::move(files);
  // An empty std::function throws bad_function_call when called, so the default argument {} has to
  // be tested for first.
  if (change) change(options);
  return options;
}

// For actions other than a print. No file list is passed, because these command lines mostly have
// none; the rows that do, such as --window with files, set o.files in `change`.
CommandLineOptions ExpectAction(Action action, const Change& change = {}) {
  CommandLineOptions options;
  options.action = action;
  if (change) change(options);
  return options;
}

// Nothing is opened under this path. It is the name the test's loader gives for the file's text,
// and it must come back both in options_file after a successful parse and in front of the message
// for a bad line.
constexpr char kFilePath[] = "/home/u/.config/vekpage/options";

// The same after reading the options file.
CommandLineOptions ExpectFromFile(std::vector<std::string> files,
                                  const Change& change = {}) {
  CommandLineOptions options = Expect(std::move(files), change);
  // A file that was read leaves its path in the result even when it was empty or when the command
  // line overrode its values. A row with a file text that still expects plain Expect() or
  // ExpectAction() thus states that the file was not read.
  options.options_file = kFilePath;
  return options;
}

// The parse of `args` (after the options file `file`, when there is one):
// the options, or the message of the UsageError.
struct ParseCase {
  std::vector<std::string> args;
  // The type put here chooses what the test checks: options from one of the Expect helpers mean
  // the parse must succeed, a string means it must throw with that message.
  std::variant<CommandLineOptions, std::string> result;
  // No value and an empty string are different cases: nullopt gives ParseCommandLine no loader at
  // all, while "" is an options file that exists with nothing in it.
  std::optional<std::string> file = std::nullopt;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; without it a failing row would be shown as raw bytes. The brackets make empty
// arguments visible: {"-o", "", "a.c"} prints as [-o][][a.c].
void PrintTo(const ParseCase& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << '[' << arg << ']';
  if (c.file) *os << " after file [" << *c.file << ']';
}

// One fixture serves both tables below. Their prefixes, Options and OptionsFile, keep the
// generated test names apart, and also apart from the plain TESTs that use the same suite name.
class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, Parses) {
  const ParseCase& c = GetParam();
  // Stays empty for a row without a file text; ParseCommandLine tests the loader before it calls
  // it and then goes on with the command line alone.
  OptionsFileLoader file;
  // Capturing `c` by reference is fine because GoogleTest keeps the parameter alive for the whole
  // test and the loader is used only within it. The pair in braces is the file's path and its
  // text.
  if (c.file) file = [&c] { return std::optional<OptionsFile>({kFilePath, *c.file}); };
  // get_if returns null when the variant holds the message, which sends the row on to the throwing
  // check below.
  if (const auto* expected = std::get_if<CommandLineOptions>(&c.result)) {
    // Compared with == inside EXPECT_TRUE, so a mismatch does not say which field differs; the
    // arguments written by PrintTo are what identifies the row.
    EXPECT_TRUE(ParseCommandLine(c.args, file) == *expected);
    return;
  }
  EXPECT_THROW_MSG(ParseCommandLine(c.args, file), UsageError,
                   std::get<std::string>(c.result));
}

std::string InFile(int line, const std::string& message) {
  return std::string(kFilePath) + ":" + std::to_string(line) + ": " + message;
}

// Rows without an options file. The accepted command lines come first, then the refused ones with
// their full message, so rewording an error in the parser means changing its row here as well.
// Since both tables go through the same test body, a row may move between them without other
// changes.
INSTANTIATE_TEST_SUITE_P(
    Options, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{{"a.c"}, Expect({"a.c"})},
        ParseCase{{"-l", "1", "a.c"}, Expect({"a.c"}, [](auto& o) { o.run.layout = 1; })},
        ParseCase{{"-l3", "a.c"}, Expect({"a.c"}, [](auto& o) { o.run.layout = 3; })},
        ParseCase{{"--layout=3", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.layout = 3; })},
        ParseCase{{"--layout", "1", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.layout = 1; })},
        ParseCase{{"-l", "1", "-l", "3", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.layout = 3; })},
        ParseCase{{"-o", "x.pdf", "a.c", "b.c"},
                  Expect({"a.c", "b.c"}, [](auto& o) { o.output = "x.pdf"; })},
        ParseCase{{"-ox.pdf", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.output = "x.pdf"; })},
        ParseCase{{"--output=x.pdf", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.output = "x.pdf"; })},
        ParseCase{{"-o", "-", "a.c"}, Expect({"a.c"}, [](auto& o) { o.output = "-"; })},
        ParseCase{{"a.c", "-P", "lp", "b.c"},
                  Expect({"a.c", "b.c"}, [](auto& o) { o.printer = "lp"; })},
        ParseCase{{"--printer", "lp", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.printer = "lp"; })},
        ParseCase{{"-yv", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           o.yes = true;
                           o.verbose = true;
                         })},
        ParseCase{{"-yql1", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           // In a cluster, letters without a value are taken one by one and the
                           // first that needs a value takes the rest: "-yql1" is -y, -q and -l
                           // with "1". When nothing is left in the word, as in "-yl" at the end of
                           // the arguments, the error names -l, not the cluster.
                           o.yes = true;
                           o.quiet = true;
                           o.run.layout = 1;
                         })},
        ParseCase{{"--yes", "--quiet", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           o.yes = true;
                           o.quiet = true;
                         })},
        ParseCase{{"--verbose", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.verbose = true; })},
        // "--" ends the options; "-" alone is a name.
        ParseCase{{"-y", "--", "-l", "--x", "-"},
                  Expect({"-l", "--x", "-"}, [](auto& o) { o.yes = true; })},
        ParseCase{{"-", "a.c"}, Expect({"-", "a.c"})},
        ParseCase{{"-o", "x.pdf", "--paper", "letter", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           // The -o is needed for this row to pass: ParseCommandLine refuses
                           // --paper without an output, as a row among the usage errors shows.
                           o.output = "x.pdf";
                           o.paper = Paper::kLetter;
                         })},
        ParseCase{{"-o", "x.pdf", "--paper=A4", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           o.output = "x.pdf";
                           // Paper names are accepted in capitals, unlike the values of --duplex
                           // and --header-case, where "Auto" and "Lower" are refused further down.
                           o.paper = Paper::kA4;
                         })},
        ParseCase{
            {"--form-text", "u.DFM"},
            ExpectAction(Action::kFormText, [](auto& o) { o.form_text_file = "u.DFM"; })},
        ParseCase{
            {"--form-text=v.DFM"},
            ExpectAction(Action::kFormText, [](auto& o) { o.form_text_file = "v.DFM"; })},
        // --help and --version need no file, skip the combination checks and
        // --help wins.
        ParseCase{{"--help"}, ExpectAction(Action::kHelp)},
        ParseCase{{"-h"}, ExpectAction(Action::kHelp)},
        ParseCase{{"--version"}, ExpectAction(Action::kVersion)},
        ParseCase{{"-V"}, ExpectAction(Action::kVersion)},
        ParseCase{{"--version", "--help"}, ExpectAction(Action::kHelp)},
        ParseCase{{"-Vh"}, ExpectAction(Action::kHelp)},
        ParseCase{{"-o", "x.pdf", "-P", "lp", "--help"},
                  ExpectAction(Action::kHelp,
                               [](auto& o) {
                                 // The combination -o with -P is an error for a print run, but
                                 // --help returns before that check. The values were already
                                 // parsed by then, so the expected options must hold both.
                                 o.output = "x.pdf";
                                 o.printer = "lp";
                               })},
        ParseCase{{"--list-languages"}, ExpectAction(Action::kListLanguages)},
        ParseCase{{"--list-languages", "-V"}, ExpectAction(Action::kVersion)},
        // Sides.
        ParseCase{{"--duplex", "auto", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.duplex = DuplexMode::kAuto; })},
        ParseCase{{"--duplex=off", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.duplex = DuplexMode::kOff; })},
        ParseCase{{"-o", "x.pdf", "--duplex", "manual", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           o.output = "x.pdf";
                           // The sides can be chosen for a PDF as well; no combination check ties
                           // --duplex to a printer. The field stays unset when the option is
                           // absent, which lets RunOptionsFor choose by destination.
                           o.duplex = DuplexMode::kManual;
                         })},
        // Text.
        ParseCase{{"--tab-size", "4", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.tab_size = 4; })},
        ParseCase{{"--tab-size=1", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.tab_size = 1; })},
        ParseCase{{"--tab-size", "16", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.tab_size = 16; })},
        ParseCase{{"a.c", "-n"},
                  Expect({"a.c"}, [](auto& o) { o.run.line_numbers = true; })},
        ParseCase{{"--header-case=lower", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.header_case = HeaderCase::kLower; })},
        ParseCase{{"--header-case", "lower", "--header-case=keep", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.header_case = HeaderCase::kAsGiven; })},
        ParseCase{{"--line-numbers", "--mark-cut", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           o.run.line_numbers = true;
                           o.run.mark_cut = true;
                         })},
        ParseCase{{"-nyl3", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           o.run.line_numbers = true;
                           o.yes = true;
                           o.run.layout = 3;
                         })},
        // A bare --highlight takes no value from the next argument, which is
        // kept for the hint of a missing file.
        ParseCase{{"--highlight", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           o.run.highlight = HighlightMode::kAuto;
                           // The word after a bare --highlight stays a file and is also
                           // remembered. If that file turns out to be missing, WayOut in
                           // command_line.cpp uses it to suggest writing --highlight=WORD for a
                           // language.
                           o.highlight_word = "a.c";
                         })},
        ParseCase{{"--highlight", "-n", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           // Here the next argument is an option, so there is no word to remember
                           // and highlight_word must stay unset.
                           o.run.highlight = HighlightMode::kAuto;
                           o.run.line_numbers = true;
                         })},
        ParseCase{
            {"--highlight=auto", "a.c"},
            Expect({"a.c"}, [](auto& o) { o.run.highlight = HighlightMode::kAuto; })},
        ParseCase{{"--highlight=pascal", "--color", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           o.run.highlight = HighlightMode::kLanguage;
                           o.run.language = "pascal";
                           // --color passes only because highlighting is on; with
                           // HighlightMode::kOff the same option is a usage error.
                           o.run.color = true;
                         })},
        ParseCase{{"--highlight=c", "--highlight", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           // The later --highlight wins over --highlight=c completely. The
                           // language is not set in the expected options, so a parser that
                           // switched the mode but left "c" behind would fail this row.
                           o.run.highlight = HighlightMode::kAuto;
                           o.highlight_word = "a.c";
                         })},
        // Files and pages.
        ParseCase{{"--toc", "--pages", "1,4-6", "src"},
                  Expect({"src"},
                         [](auto& o) {
                           o.run.toc = true;
                           // Ranges include both ends, and a single page is a range that starts
                           // and ends on itself: "1,4-6" becomes {1, 1} and {4, 6}, in the order
                           // given.
                           o.run.pages = {{1, 1}, {4, 6}};
                         })},
        ParseCase{{"--pages=7-", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           // A range without an end, "7-", gets kOpenEnd as its last page.
                           o.run.pages = {{7, PageRange::kOpenEnd}};
                         })},
        ParseCase{{"--exclude", "*.min.js", "src", "--exclude=vendor/**", "--include",
                   "*.c", "--all-files"},
                  Expect({"src"},
                         [](auto& o) {
                           // Patterns add up in the order given, where a repeated -l or
                           // --highlight keeps only the last value. The row also mixes options
                           // before and after the file and both ways of giving a value, with "="
                           // and as the next argument.
                           o.run.exclude = {"*.min.js", "vendor/**"};
                           o.run.include = {"*.c"};
                           o.run.all_files = true;
                         })},
        ParseCase{{"--jobs", "4", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.jobs = 4; })},
        ParseCase{{"--ctrl-z=show", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.ctrl_z = CtrlZMode::kShow; })},
        ParseCase{{"--ctrl-z", "show", "--ctrl-z", "end", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.ctrl_z = CtrlZMode::kEnd; })},
        // Git: a bare --changed or --changes means HEAD; only "=" gives a
        // revision, so that a folder after them stays a folder.
        ParseCase{{"--changed", "src"}, Expect({"src"}, [](auto& o) { o.run.changed = "HEAD"; })},
        ParseCase{{"--changed=main", "--changes=HEAD~2", "src"},
                  Expect({"src"},
                         [](auto& o) {
                           o.run.changed = "main";
                           // The revision is kept as text exactly as written. Whether it exists is
                           // not asked here but in CheckRevisions, just before printing.
                           o.run.changes = "HEAD~2";
                         })},
        ParseCase{{"--no-revision", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.run.revision = false; })},
        // The window, with files or without.
        ParseCase{{"--window"}, ExpectAction(Action::kWindow)},
        ParseCase{{"--window", "a.c", "b.pas"},
                  ExpectAction(Action::kWindow,
                               [](auto& o) {
                                 // The window's files stay as given at this stage; StartWindow
                                 // makes them absolute later.
                                 o.files = {"a.c", "b.pas"};
                               })},
        ParseCase{{"--no-config", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.no_config = true; })},
        // The preview goes with the run's options; alone it is the window.
        ParseCase{{"--preview", "-l3", "a.c"},
                  Expect({"a.c"},
                         [](auto& o) {
                           // With a file the action remains a print and the preview is just a flag
                           // on it, so the other options still count. Only a lone --preview
                           // without files turns into the window action, as the next row shows.
                           o.preview = true;
                           o.run.layout = 3;
                         })},
        ParseCase{{"--preview"},
                  ExpectAction(Action::kWindow, [](auto& o) { o.preview = true; })},

        // Usage errors.
        ParseCase{{}, "no file to print"},
        ParseCase{{"-y", "-l", "1"}, "no file to print"},
        ParseCase{{"-x", "a.c"}, "unknown option -x"},
        ParseCase{{"-yx", "a.c"}, "unknown option -x"},
        ParseCase{{"--bogus", "a.c"}, "unknown option --bogus"},
        ParseCase{{"-o", "out.ps", "a.c"}, "out.ps: vekpage writes PDF; name the output .pdf"},
        ParseCase{{"-o", "d/x.EPS", "a.c"},
                  "d/x.EPS: vekpage writes PDF; name the output .pdf"},
        ParseCase{{"--lay=2", "a.c"}, "unknown option --lay (did you mean --layout?)"},
        ParseCase{{"--line-number", "a.c"},
                  "unknown option --line-number (did you mean --line-numbers?)"},
        ParseCase{{"--hilight", "a.c"},
                  "unknown option --hilight (did you mean --highlight?)"},
        ParseCase{{"--exlcude=x", "a.c"},
                  "unknown option --exlcude (did you mean --exclude?)"},
        ParseCase{{"---x", "a.c"}, "unknown option ---x"},
        ParseCase{{"a.c", "-l"}, "option -l needs a value"},
        ParseCase{{"a.c", "-yl"}, "option -l needs a value"},
        ParseCase{{"a.c", "--output"}, "option --output needs a value"},
        ParseCase{{"-o", "", "a.c"}, "option -o needs a value"},
        ParseCase{{"-P", "", "a.c"}, "option -P needs a value"},
        ParseCase{{"--printer=", "a.c"}, "option --printer needs a value"},
        ParseCase{{"--highlight=", "a.c"}, "option --highlight needs a value"},
        ParseCase{{"--exclude"}, "option --exclude needs a value"},
        ParseCase{{"--yes=1", "a.c"}, "option --yes takes no value"},
        ParseCase{{"--color=yes", "a.c"}, "option --color takes no value"},
        ParseCase{{"-l", "4", "a.c"}, "layout must be 1, 2 or 3, not \"4\""},
        ParseCase{{"-l", "02", "a.c"}, "layout must be 1, 2 or 3, not \"02\""},
        ParseCase{{"--layout=x", "a.c"}, "layout must be 1, 2 or 3, not \"x\""},
        // Every value counts, also one that a later one would replace.
        ParseCase{{"-l", "4", "-l", "1", "a.c"}, "layout must be 1, 2 or 3, not \"4\""},
        ParseCase{{"-o", "x.pdf", "--paper", "a3", "a.c"},
                  "paper must be a4 or letter, not \"a3\""},
        ParseCase{{"--ctrl-z=hide", "a.c"}, "ctrl-z must be end or show, not \"hide\""},
        ParseCase{{"--ctrl-z", "a.c"}, "ctrl-z must be end or show, not \"a.c\""},
        ParseCase{{"a.c", "--ctrl-z"}, "option --ctrl-z needs a value"},
        ParseCase{{"--duplex", "both", "a.c"},
                  "duplex must be manual, auto or off, not \"both\""},
        ParseCase{{"--duplex=Auto", "a.c"},
                  "duplex must be manual, auto or off, not \"Auto\""},
        ParseCase{{"--header-case=upper", "a.c"},
                  "header case must be keep or lower, not \"upper\""},
        ParseCase{{"--header-case", "Lower", "a.c"},
                  "header case must be keep or lower, not \"Lower\""},
        ParseCase{{"--tab-size", "0", "a.c"}, "tab size must be 1 to 16, not \"0\""},
        ParseCase{{"--tab-size", "17", "a.c"}, "tab size must be 1 to 16, not \"17\""},
        ParseCase{{"--tab-size=+4", "a.c"}, "tab size must be 1 to 16, not \"+4\""},
        ParseCase{{"--jobs", "0", "a.c"}, "jobs must be 1 to 256, not \"0\""},
        ParseCase{{"--jobs", "many", "a.c"}, "jobs must be 1 to 256, not \"many\""},
        ParseCase{{"--pages", "5-2", "a.c"},
                  "bad page range \"5-2\": 5-2 runs backwards"},
        ParseCase{{"--pages=0", "a.c"}, "bad page range \"0\": pages count from 1"},
        ParseCase{
            {"-o", "x.pdf", "-P", "lp", "a.c"},
            "-o and -P exclude each other: a run goes to a PDF file or to a printer"},
        ParseCase{{"--window", "-n", "a.c"},
                  "--window takes no other option, only files"},
        ParseCase{{"-q", "-v", "a.c"}, "-q and -v exclude each other"},
        ParseCase{
            {"--paper", "a4", "a.c"},
            "--paper applies to PDF output (-o) only; a printer uses its own paper"},
        ParseCase{{"--color", "a.c"},
                  "--color applies to highlighting (--highlight) only; a plain listing "
                  "is black"},
        ParseCase{{"--form-text", "u.DFM", "a.c"},
                  "--form-text takes one form file and no files to print"},
        ParseCase{{"--form-text", "u.DFM", "--window"},
                  "--window takes no other option, only files"},
        ParseCase{{"--form-text"}, "option --form-text needs a value"},
        // Values are checked with --help too.
        ParseCase{{"--help", "-l", "9"}, "layout must be 1, 2 or 3, not \"9\""}));

// Rows with an options file; the third value is its text. ExpectFromFile stands where the file was
// read, Expect or ExpectAction where it must be skipped. The skipped ones hold a line such as
// --bogus that would be an error if anything looked at it.
INSTANTIATE_TEST_SUITE_P(
    OptionsFile, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{{"a.c"},
                  ExpectFromFile({"a.c"}, [](auto& o) { o.run.layout = 3; }),
                  "--layout=3\n"},
        ParseCase{{"-l", "1", "a.c"},
                  ExpectFromFile({"a.c"}, [](auto& o) { o.run.layout = 1; }),
                  "--layout=3\n"},
        ParseCase{{"--no-config", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.no_config = true; }),
                  "--layout=3\n"},
        ParseCase{{"a.c"},
                  ExpectFromFile({"a.c"},
                                 [](auto& o) {
                                   o.run.revision = false;
                                   // In the file as on the command line, "=" gives --changed its
                                   // revision; the row shows that a switch which turns something
                                   // off, --no-revision, also works from the file.
                                   o.run.changed = "main";
                                 }),
                  "--no-revision\n--changed=main\n"},
        ParseCase{{"--exclude", "*.min.js", "a.c"},
                  ExpectFromFile({"a.c"},
                                 [](auto& o) {
                                   // The file sets the layout three times, "--layout 3", "-l2" and
                                   // "-l\t3", and the last one wins. The lines also have blanks at
                                   // both ends and a tab between option and value, none of which
                                   // may end up in the value.
                                   o.run.layout = 3;
                                   o.run.line_numbers = true;
                                   // Patterns from both places are kept, the file's first and the
                                   // command line's after them, so laying the command line over
                                   // the file must append to this list and not replace it.
                                   o.run.exclude = {"vendor/**", "*.min.js"};
                                   o.run.highlight = HighlightMode::kLanguage;
                                   // In the file "--highlight c" does take the word after the
                                   // blank as its language, since a line holds one option and no
                                   // file names. The line ends in "\r\n", and the language must be
                                   // "c" without the carriage return.
                                   o.run.language = "c";
                                   // The last line has no newline and must count all the same.
                                   o.duplex = DuplexMode::kOff;
                                 }),
                  "# my defaults\n\n  --layout 3  \n-n\n--exclude vendor/**\n"
                  "--highlight c\r\n\t# indented comment\n-l2\n-l\t3\n--duplex=off"},
        // A '#' after a blank ends the line's value; one within a word is kept.
        ParseCase{{"a.c"},
                  ExpectFromFile({"a.c"},
                                 [](auto& o) {
                                   o.run.layout = 3;
                                   // "a#b" keeps its '#' because no blank comes before it, while
                                   // "c\t# tabbed" is cut at the tab: a tab counts as a blank
                                   // here.
                                   o.run.exclude = {"a#b", "c"};
                                   // The '#' with nothing after it still starts a comment, so the
                                   // value is "4" and not "4 #".
                                   o.run.tab_size = 4;
                                 }),
                  "--layout 3 # three columns\n--exclude a#b\n--exclude c\t# tabbed\n"
                  "--tab-size=4 #\n"},
        ParseCase{{"a.c"},
                  ExpectFromFile({"a.c"},
                                 [](auto& o) { o.run.ctrl_z = CtrlZMode::kShow; }),
                  "--ctrl-z show # DOS files\n"},
        ParseCase{{"--ctrl-z=end", "a.c"},
                  ExpectFromFile({"a.c"}, [](auto&) {}), "--ctrl-z=show\n"},
        // The command line's choice pushes out the file's opposite one.
        ParseCase{{"-o", "x.pdf", "a.c"},
                  ExpectFromFile({"a.c"}, [](auto& o) { o.output = "x.pdf"; }),
                  "-P lp\n"},
        ParseCase{{"-P", "lp", "a.c"},
                  ExpectFromFile({"a.c"}, [](auto& o) { o.printer = "lp"; }),
                  "-o x.pdf\n"},
        // So does a later line's over an earlier one.
        ParseCase{{"a.c"},
                  ExpectFromFile({"a.c"}, [](auto& o) { o.verbose = true; }),
                  "-q\n-v\n"},
        ParseCase{{"a.c"},
                  ExpectFromFile({"a.c"}, [](auto& o) { o.output = "b.pdf"; }),
                  "-P lp\n-o b.pdf\n"},
        ParseCase{{"-q", "a.c"},
                  ExpectFromFile({"a.c"}, [](auto& o) { o.quiet = true; }),
                  "-v\n"},
        ParseCase{{"-v", "a.c"},
                  ExpectFromFile({"a.c"}, [](auto& o) { o.verbose = true; }),
                  "-q\n"},
        // The file's paper serves PDF files only.
        ParseCase{{"a.c"}, ExpectFromFile({"a.c"}), "--paper letter\n"},
        ParseCase{{"-o", "x.pdf", "a.c"},
                  ExpectFromFile({"a.c"},
                                 [](auto& o) {
                                   o.output = "x.pdf";
                                   // The paper comes from the file and applies because the command
                                   // line has -o. In the row above the same file goes with a
                                   // printer run, and its paper is dropped silently instead of
                                   // raising the error that --paper on the command line gives, as
                                   // in the row below.
                                   o.paper = Paper::kLetter;
                                 }),
                  "--paper letter\n"},
        ParseCase{{"--paper", "a4", "a.c"},
                  "--paper applies to PDF output (-o) only; a printer uses its own paper",
                  "--paper letter\n"},
        // And its colour serves highlighted runs only.
        ParseCase{{"a.c"}, ExpectFromFile({"a.c"}), "--color\n"},
        ParseCase{{"--highlight", "a.c"},
                  ExpectFromFile({"a.c"},
                                 [](auto& o) {
                                   o.run.highlight = HighlightMode::kAuto;
                                   // The file's colour takes effect only because the command line
                                   // turns highlighting on; without that, the row above expects it
                                   // to be dropped without an error.
                                   o.run.color = true;
                                   o.highlight_word = "a.c";
                                 }),
                  "--color\n"},
        ParseCase{{"a.c"},
                  ExpectFromFile({"a.c"},
                                 [](auto& o) {
                                   o.run.highlight = HighlightMode::kAuto;
                                   // --color stands before --highlight in the file, so whether
                                   // colour applies can only be decided once the whole file has
                                   // been read. highlight_word stays unset, because a line of the
                                   // file has no following argument to remember.
                                   o.run.color = true;
                                 }),
                  "--color\n--highlight\n"},
        ParseCase{{"--color", "a.c"},
                  "--color applies to highlighting (--highlight) only; a plain listing "
                  "is black",
                  "-q\n"},
        // An empty file, and a file skipped where options do not matter.
        ParseCase{{"a.c"}, ExpectFromFile({"a.c"}), ""},
        ParseCase{{"--no-config", "a.c"},
                  Expect({"a.c"}, [](auto& o) { o.no_config = true; }),
                  "--bogus\n"},
        ParseCase{{"--help"}, ExpectAction(Action::kHelp), "--bogus\n"},
        ParseCase{
            {"--form-text", "u.DFM"},
            ExpectAction(Action::kFormText, [](auto& o) { o.form_text_file = "u.DFM"; }),
            "--bogus\n"},
        ParseCase{{"--window"}, ExpectAction(Action::kWindow), "--toc\n--bogus\n"},
        // A bad line names the file and the line.
        ParseCase{{"a.c"}, InFile(2, "unknown option --bogus"), "--layout=3\n--bogus\n"},
        ParseCase{{"a.c"},
                  InFile(3, "layout must be 1, 2 or 3, not \"7\""),
                  "# one\n\n--layout=7\n"},
        ParseCase{{"a.c"}, InFile(1, "option -l needs a value"), "-l\n"},
        ParseCase{{"a.c"}, InFile(1, "not an option: a.c"), "a.c\n"},
        ParseCase{{"a.c"}, InFile(1, "option -y takes no value"), "-y a.c\n"},
        ParseCase{{"a.c"}, InFile(1, "option --yes takes no value"), "--yes please\n"},
        ParseCase{
            {"a.c"}, InFile(1, "--help does not belong in an options file"), "--help\n"},
        ParseCase{{"a.c"},
                  InFile(2, "--no-config does not belong in an options file"),
                  "-n\n--no-config\n"},
        ParseCase{{"a.c"},
                  InFile(1, "--window does not belong in an options file"),
                  "--window\n"},
        // The command line's own errors come first.
        ParseCase{
            {"-l", "5", "a.c"}, "layout must be 1, 2 or 3, not \"5\"", "--bogus\n"}));

// Checks the call of the loader itself, not just its effect: the loader counts its calls and then
// throws, so a read in the wrong place shows up both as an exception and in the count.
TEST(ParseCommandLineTest, TheOptionsFileIsReadOnlyWhereItCounts) {
  int reads = 0;
  const OptionsFileLoader load = [&reads]() -> std::optional<OptionsFile> {
    ++reads;
    throw UsageError("options file /o: Permission denied");
  };
  // Each of these either returns from ParseCommandLine before the options file is considered or
  // switches the file off with --no-config. An action added later that should ignore the file
  // belongs in this list.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--no-config", "a.c"},
                                             {"--help"},
                                             {"-V"},
                                             {"--window", "a.c"},
                                             {"--list-languages"},
                                             {"--form-text", "u.DFM"}}) {
    // The first argument is added to the message because the loop would otherwise not tell which
    // command line failed.
    EXPECT_NO_THROW(ParseCommandLine(args, load)) << args[0];
  }
  EXPECT_EQ(reads, 0);
  // A plain print does read the file, once, and the loader's UsageError passes through
  // ParseCommandLine unchanged to the caller.
  EXPECT_THROW(ParseCommandLine({"a.c"}, load), UsageError);
  EXPECT_EQ(reads, 1);
  // No file at all: the defaults.
  EXPECT_TRUE(ParseCommandLine({"a.c"}, [] { return std::optional<OptionsFile>(); }) ==
              Expect({"a.c"}));
}

// The check is injected, so the test needs no highlighting library. `asked` collects the names it
// was given, which proves at the end when it was called and when not.
TEST(ParseCommandLineTest, TheLanguageCheckDecidesOnANamedLanguage) {
  std::vector<std::string> asked;
  const LanguageCheck check = [&asked](const std::string& language) {
    asked.push_back(language);
    if (language != "c") throw UsageError("no language " + language);
  };
  EXPECT_EQ(
      ParseCommandLine({"--highlight=c", "a.c"}, OptionsFileLoader(), check).run.language,
      "c");
  // A bare --highlight names no language, so the check must not be called, not even with the word
  // "a.c" that follows it.
  EXPECT_EQ(
      ParseCommandLine({"--highlight", "a.c"}, OptionsFileLoader(), check).run.highlight,
      HighlightMode::kAuto);
  EXPECT_THROW_MSG(
      ParseCommandLine({"--highlight=nonsense", "a.c"}, OptionsFileLoader(), check),
      UsageError, "no language nonsense");
  const OptionsFileLoader file = [] {
    return std::optional<OptionsFile>({"/o", "--highlight=pas\n"});
  };
  // An error from the check is treated like any bad line when the name comes from the file: the
  // path and line number go in front, giving "/o:1: no language pas".
  EXPECT_THROW_MSG(ParseCommandLine({"a.c"}, file, check), UsageError,
                   "/o:1: no language pas");
  // Compares the whole list, so it also fails if a name is checked twice or if the bare
  // --highlight asked for one. The order is that of the parses above.
  EXPECT_EQ(asked, (std::vector<std::string>{"c", "nonsense", "pas"}));
}

// Pairs a command line with the sides its run must end up with, whether they were given or chosen
// by destination.
struct SidesCase {
  std::vector<std::string> args;
  DuplexMode duplex;
};

class RunOptionsForTest : public ::testing::TestWithParam<SidesCase> {};

TEST_P(RunOptionsForTest, SidesFollowTheDestinationUnlessGiven) {
  const CommandLineOptions options = ParseCommandLine(GetParam().args);
  // Copies the parsed run options and replaces only the sides, so the comparison also requires
  // RunOptionsFor to pass all the others on unchanged; "-n" and "-l1" in the last row give it
  // something to lose.
  RunOptions expected = options.run;
  expected.duplex = GetParam().duplex;
  EXPECT_EQ(RunOptionsFor(options), expected);
}

// Without --duplex a printer run gets manual sides, with or without -P, and a PDF gets automatic
// ones, also on standard output. A mode given with --duplex wins over both, as "-o x.pdf --duplex
// manual" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunOptionsForTest,
    ::testing::Values(
        SidesCase{{"a.c"}, DuplexMode::kManual},
        SidesCase{{"-P", "lp", "a.c"}, DuplexMode::kManual},
        SidesCase{{"-o", "x.pdf", "a.c"}, DuplexMode::kAuto},
        SidesCase{{"-o", "-", "a.c"}, DuplexMode::kAuto},
        SidesCase{{"-o", "x.pdf", "--duplex", "manual", "a.c"}, DuplexMode::kManual},
        SidesCase{{"--duplex", "auto", "a.c"}, DuplexMode::kAuto},
        SidesCase{{"-n", "--duplex", "off", "-l1", "a.c"}, DuplexMode::kOff}));

TEST(HelpTextTest, GroupsEveryOption) {
  const std::string help = HelpText();
  EXPECT_THAT(help, ::testing::StartsWith("Usage: vekpage [OPTIONS] FILE...\n"));
  for (const char* group :
       {"\nLayout and text:\n", "\nSides and destination:\n", "\nFiles and pages:\n",
        "\nOutput detail:\n", "\nForm files:\n", "\nProgram:\n"}) {
    // The group titles are searched with a newline on both sides, so a title must have a line of
    // its own to be found.
    EXPECT_THAT(help, HasSubstr(group));
  }
  for (const char* option :
       {"  -l, --layout 1|2|3 ", "      --highlight[=LANG] ", "  -o, --output FILE.pdf ",
        "      --duplex MODE ", "      --form-text FILE ", "  -h, --help ",
        "  -V, --version ", "  -n, --line-numbers "}) {
    // The samples include the indentation and a blank after the option, so they check the layout
    // too: options without a short form are indented to line up with the long names of the others.
    EXPECT_THAT(help, HasSubstr(option));
  }
  // Every line fits an 80-column terminal.
  std::size_t start = 0;
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    // `end` is the position of the newline, so the difference is the line's length without it. The
    // limit of 79 leaves the last of the 80 columns free, and the line itself is printed when it
    // is too long.
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace vekpage

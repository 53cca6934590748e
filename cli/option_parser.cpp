#include "cli/option_parser.h"

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <set>
#include <string_view>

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

constexpr char kLayoutGroup[] = "Layout and text";
constexpr char kSidesGroup[] = "Sides and destination";
constexpr char kFilesGroup[] = "Files and pages";
constexpr char kDetailGroup[] = "Output detail";
constexpr char kFormGroup[] = "Form files";
constexpr char kProgramGroup[] = "Program";

// The help layout of the project: "-l, --layout 1|2|3" beside its text, the
// usage line first, groups separated by one blank line.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(26); }

  std::string make_help(const CLI::App* app, std::string,
                        CLI::AppFormatMode mode) const override {
    std::string text = std::string(kUsage) + "\n" + make_description(app) + "\n" +
                       make_groups(app, mode) + "\n" + make_footer(app);
    // CLI11 separates groups with a blank line after every group but its
    // last, which is the files' nameless one.
    for (std::size_t blank; (blank = text.find("\n\n\n")) != std::string::npos;) {
      text.erase(blank, 1);
    }
    return text;
  }

  std::string make_group(std::string group, bool is_positional,
                         std::vector<const CLI::Option*> opts) const override {
    std::string text = group + ":\n";
    for (const CLI::Option* opt : opts) text += make_option(opt, is_positional);
    return text;
  }

  std::string make_option_name(const CLI::Option* opt, bool) const override {
    const std::string short_part =
        opt->get_snames().empty() ? "    " : "-" + opt->get_snames().front() + ", ";
    return short_part + "--" + opt->get_lnames().front();
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    const std::string& text = opt->get_option_text();
    if (text.empty() || text.front() == '[') return text;
    return " " + text;
  }
};

// A whole number from `low` to `high`, written in plain digits.
std::optional<int> SmallNumber(const std::string& text, int low, int high) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int value = std::stoi(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The options that were given in one parse, by long name ("layout").
using GivenOptions = std::set<std::string>;

// The state of one parse: the CLI11 application bound to `options`.
class OptionParser {
 public:
  OptionParser(CommandLineOptions& options, const LanguageCheck& check_language)
      : options_(options), check_language_(check_language) {
    app_.set_help_flag();
    app_.description(kDescription);
    app_.footer(kFooter);
    app_.formatter(std::make_shared<HelpFormatter>());
    app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    AddOptions();
  }

  std::string Help() const { return app_.help(); }

  // Parses `args` into the options; returns what was given.
  GivenOptions Parse(const std::vector<std::string>& args) {
    CheckTokens(args);
    highlight_.clear();
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app_.parse(reversed);
    } catch (const CLI::ParseError& e) {
      // The token check above leaves CLI11 nothing to complain about in the
      // forms it knows; anything else still reads as a usage error.
      throw UsageError(e.what());
    }
    GivenOptions given;
    for (const CLI::Option* opt : app_.get_options()) {
      if (opt->count() > 0 && !opt->get_lnames().empty())
        given.insert(opt->get_lnames().front());
    }
    if (given.count("highlight")) SetHighlight(highlight_);
    return given;
  }

 private:
  // A value option: `apply` reads each value as it is parsed, so a bad value
  // is reported even when a later one would replace it.
  CLI::Option* Value(const std::string& names, const std::string& value_text,
                     const std::string& group, const std::string& help,
                     std::function<void(const std::string&)> apply) {
    CLI::Option* opt =
        app_.add_option_function<std::string>(names, std::move(apply), help);
    opt->option_text(value_text)->group(group)->trigger_on_parse();
    return opt;
  }

  CLI::Option* Flag(const std::string& names, const std::string& group,
                    const std::string& help, std::function<void()> apply) {
    CLI::Option* opt = app_.add_flag_callback(names, std::move(apply), help);
    opt->group(group)->disable_flag_override();
    return opt;
  }

  void SetHighlight(const std::string& value) {
    if (value == "auto") {
      options_.run.highlight = HighlightMode::kAuto;
      options_.run.language.clear();
      return;
    }
    if (check_language_) check_language_(value);
    options_.run.highlight = HighlightMode::kLanguage;
    options_.run.language = value;
  }

  void AddOptions() {
    CommandLineOptions& o = options_;

    Value("-l,--layout", "1|2|3", kLayoutGroup,
          "1 column portrait at 7 pt, 2 columns landscape at\n"
          "7 pt (the default), 3 columns landscape at 5 pt",
          [&o](const std::string& v) {
            if (v != "1" && v != "2" && v != "3") {
              throw UsageError("layout must be 1, 2 or 3, not " + Quoted(v));
            }
            o.run.layout = v[0] - '0';
          });
    Value("--tab-size", "N", kLayoutGroup,
          "tab stops every N columns, 1 to 16 (default 8);\n1 prints a tab as one blank",
          [&o](const std::string& v) {
            const std::optional<int> size = SmallNumber(v, 1, 16);
            if (!size) throw UsageError("tab size must be 1 to 16, not " + Quoted(v));
            o.run.tab_size = *size;
          });
    Flag("-n,--line-numbers", kLayoutGroup,
         "number the lines, in a gutter left of the text",
         [&o] { o.run.line_numbers = true; });
    Flag("--mark-cut", kLayoutGroup, "mark each line that is cut at the column's edge",
         [&o] { o.run.mark_cut = true; });
    CLI::Option* highlight =
        app_.add_flag("--highlight{auto}", highlight_,
                      "syntax highlighting: the language by the file\n"
                      "name (auto), or LANG for every file");
    highlight->option_text("[=LANG]")->group(kLayoutGroup);
    Flag("--color", kLayoutGroup, "highlight in colour, not only bold and italic",
         [&o] { o.run.color = true; });
    Flag("--list-languages", kLayoutGroup, "list the languages of --highlight and exit",
         [] {});

    Value("-o,--output", "FILE.pdf", kSidesGroup,
          "write a PDF file instead of printing (\"-\":\nstandard output)",
          [&o](const std::string& v) { o.output = v; });
    Value("-P,--printer", "NAME", kSidesGroup,
          "print on the CUPS queue NAME (lpstat -e lists\nthem; default: the default "
          "destination)",
          [&o](const std::string& v) { o.printer = v; });
    Value("--paper", "a4|letter", kSidesGroup,
          "paper of the PDF file (default: /etc/papersize,\nelse A4)",
          [&o](const std::string& v) {
            const std::optional<Paper> paper = ParsePaper(v);
            if (!paper) throw UsageError("paper must be a4 or letter, not " + Quoted(v));
            o.paper = paper;
          });
    Value("--duplex", "MODE", kSidesGroup,
          "manual: odd pages, the prompt, even pages on the\n"
          "backs (default on a printer); auto: one pass in\n"
          "reading order, the printer turns the sheets\n"
          "(default for -o); off: one-sided",
          [&o](const std::string& v) {
            if (v == "manual") {
              o.duplex = DuplexMode::kManual;
            } else if (v == "auto") {
              o.duplex = DuplexMode::kAuto;
            } else if (v == "off") {
              o.duplex = DuplexMode::kOff;
            } else {
              throw UsageError("duplex must be manual, auto or off, not " + Quoted(v));
            }
          });
    Flag("-y,--yes", kSidesGroup, "answer OK to the second-side prompt without\nasking",
         [&o] { o.yes = true; });

    Value("--pages", "RANGE", kFilesGroup,
          "print only these pages of each file: 3, 2-5, 7-\nor 1,4-6",
          [&o](const std::string& v) {
            try {
              o.run.pages = ParsePageRanges(v);
            } catch (const PageRangeError& e) {
              throw UsageError(e.what());
            }
          });
    Flag("--toc", kFilesGroup, "begin with a contents page", [&o] { o.run.toc = true; });
    Value(
        "--exclude", "GLOB", kFilesGroup,
        "leave out the files of a folder that match GLOB\n(may be given more than once)",
        [&o](const std::string& v) { o.run.exclude.push_back(v); })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    Value(
        "--include", "GLOB", kFilesGroup,
        "print only the files of a folder that match GLOB\n(may be given more than once)",
        [&o](const std::string& v) { o.run.include.push_back(v); })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    Flag("--all-files", kFilesGroup,
         "print every file of a folder, not only those\nthat git tracks",
         [&o] { o.run.all_files = true; });

    Flag("-v,--verbose", kDetailGroup,
         "show the options file, the page geometry and\neach file's page count",
         [&o] { o.verbose = true; });
    Flag("-q,--quiet", kDetailGroup, "show nothing but errors (no progress display)",
         [&o] { o.quiet = true; });
    Value("--jobs", "N", kDetailGroup,
          "make the pages on N threads (default: one per\ncore)",
          [&o](const std::string& v) {
            const std::optional<int> jobs = SmallNumber(v, 1, 256);
            if (!jobs) throw UsageError("jobs must be 1 to 256, not " + Quoted(v));
            o.run.jobs = *jobs;
          });

    Value("--form-text", "FILE", kFormGroup,
          "write the text description of a binary form file\n(.DFM) to stdout",
          [&o](const std::string& v) { o.form_text_file = v; });

    Flag("--window", kProgramGroup, "open the window; it prints the FILEs at once",
         [] {});
    Flag("--no-config", kProgramGroup, "ignore the options file",
         [&o] { o.no_config = true; });
    Flag("-h,--help", kProgramGroup, "show this help and exit", [] {});
    Flag("-V,--version", kProgramGroup, "show the version and exit", [] {});

    app_.add_option_function<std::vector<std::string>>(
            "FILE",
            [&o](const std::vector<std::string>& names) {
              o.files.insert(o.files.end(), names.begin(), names.end());
            })
        ->group("");
  }

  // Reports, naming each option as it was spelled, what CLI11 would take
  // silently or in words of its own: an unknown option, a value given to a
  // flag, a missing or empty value.
  void CheckTokens(const std::vector<std::string>& args) const {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (arg == "--") return;
      if (arg.size() < 2 || arg[0] != '-') continue;
      const bool has_next = i + 1 < args.size();
      const bool next_is_value = has_next && !args[i + 1].empty();
      if (arg[1] == '-') {
        const std::size_t equals = arg.find('=');
        const std::string spelled = arg.substr(0, equals);
        const CLI::Option* opt = Find(spelled);
        if (equals != std::string::npos) {
          if (IsFlag(opt) && opt->get_disable_flag_override()) {
            throw UsageError("option " + spelled + " takes no value");
          }
          if (arg.size() == equals + 1)
            throw UsageError("option " + spelled + " needs a value");
        } else if (!IsFlag(opt)) {
          if (!next_is_value) throw UsageError("option " + spelled + " needs a value");
          ++i;
        }
        continue;
      }
      // A bundle of short options: one that takes a value takes the rest of
      // the bundle, or else the next argument.
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const std::string spelled = std::string("-") + arg[k];
        const CLI::Option* opt = Find(spelled);
        if (IsFlag(opt)) continue;
        if (k + 1 == arg.size()) {
          if (!next_is_value) throw UsageError("option " + spelled + " needs a value");
          ++i;
        }
        break;
      }
    }
  }

  const CLI::Option* Find(const std::string& spelled) const {
    // A short name is one character; CLI11 would take "-ab" as a name too.
    const CLI::Option* opt =
        spelled.size() > 1 && (spelled[1] == '-' || spelled.size() == 2)
            ? app_.get_option_no_throw(spelled)
            : nullptr;
    if (opt == nullptr || opt->get_positional())
      throw UsageError("unknown option " + spelled);
    return opt;
  }

  static bool IsFlag(const CLI::Option* opt) {
    return opt->get_items_expected_max() == 0;
  }

  CommandLineOptions& options_;
  const LanguageCheck& check_language_;
  std::string highlight_;
  CLI::App app_{"", "vekpage"};
};

constexpr const char* kNotInOptionsFile[] = {"help",   "version",   "list-languages",
                                             "window", "form-text", "no-config"};

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// A later choice pushes out an earlier opposite one that `given`, the later
// source's options, does not repeat: -o and -P, -q and -v.
void DropOppositeChoices(const GivenOptions& given, CommandLineOptions& options) {
  const auto drop_if_chosen = [&given](const char* chosen, const char* other,
                                       auto& field) {
    if (given.count(chosen) && !given.count(other)) field = {};
  };
  drop_if_chosen("output", "printer", options.printer);
  drop_if_chosen("printer", "output", options.output);
  drop_if_chosen("quiet", "verbose", options.verbose);
  drop_if_chosen("verbose", "quiet", options.quiet);
}

// Reads the options file's lines into `options`, a later line winning over
// an earlier one; returns what the file gave.
GivenOptions ApplyOptionsFile(const OptionsFile& file, CommandLineOptions& options,
                              const LanguageCheck& check_language) {
  GivenOptions given;
  std::size_t start = 0;
  int line_number = 0;
  while (start < file.text.size()) {
    std::size_t end = file.text.find('\n', start);
    if (end == std::string::npos) end = file.text.size();
    const std::string line = Trim(std::string_view(file.text).substr(start, end - start));
    start = end + 1;
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    try {
      if (line[0] != '-') throw UsageError("not an option: " + line);
      // The rest of the line is the option's value, blanks and all; a long
      // option takes it as "--name=value", so --highlight can take one too.
      const std::size_t blank = line.find_first_of(" \t");
      std::vector<std::string> tokens;
      if (blank == std::string::npos) {
        tokens.push_back(line);
      } else if (line[1] == '-') {
        tokens.push_back(line.substr(0, blank) + "=" + Trim(line.substr(blank)));
      } else {
        tokens = {line.substr(0, blank), Trim(line.substr(blank))};
      }
      const std::size_t files_before = options.files.size();
      OptionParser parser(options, check_language);
      const GivenOptions line_given = parser.Parse(tokens);
      if (options.files.size() != files_before) {
        throw UsageError("option " + tokens[0] + " takes no value");
      }
      for (const char* name : kNotInOptionsFile) {
        if (line_given.count(name)) {
          throw UsageError("--" + std::string(name) +
                           " does not belong in an options file");
        }
      }
      DropOppositeChoices(line_given, options);
      given.insert(line_given.begin(), line_given.end());
    } catch (const UsageError& e) {
      throw UsageError(file.path + ":" + std::to_string(line_number) + ": " + e.what());
    }
  }
  return given;
}

}  // namespace

RunOptions RunOptionsFor(const CommandLineOptions& options) {
  RunOptions run = options.run;
  run.duplex =
      options.duplex.value_or(options.output ? DuplexMode::kAuto : DuplexMode::kManual);
  return run;
}

CommandLineOptions ParseCommandLine(const std::vector<std::string>& args,
                                    const OptionsFileLoader& load_defaults,
                                    const LanguageCheck& check_language) {
  using Action = CommandLineOptions::Action;
  // The command line alone first: its own errors come before the file's, and
  // it says whether the file counts at all.
  CommandLineOptions options;
  GivenOptions given = OptionParser(options, check_language).Parse(args);
  if (given.count("help")) {
    options.action = Action::kHelp;
    return options;
  }
  if (given.count("version")) {
    options.action = Action::kVersion;
    return options;
  }
  if (given.count("list-languages")) {
    options.action = Action::kListLanguages;
    return options;
  }
  if (given.count("window")) {
    // The window has its own controls for what the options choose.
    if (given.size() > 1) throw UsageError("--window takes no other option, only files");
    options.action = Action::kWindow;
    return options;
  }
  if (given.count("form-text")) {
    if (!options.files.empty()) {
      throw UsageError("--form-text takes one form file and no files to print");
    }
    options.action = Action::kFormText;
    return options;
  }

  const std::optional<OptionsFile> defaults =
      load_defaults && !options.no_config ? load_defaults() : std::nullopt;
  if (defaults) {
    CommandLineOptions layered;
    layered.options_file = defaults->path;
    const GivenOptions from_file = ApplyOptionsFile(*defaults, layered, check_language);
    OptionParser(layered, check_language).Parse(args);
    DropOppositeChoices(given, layered);
    if (from_file.count("paper") && !given.count("paper") && !layered.output) {
      layered.paper.reset();
    }
    options = std::move(layered);
  }

  if (options.output && options.printer) {
    throw UsageError(
        "-o and -P exclude each other: a run goes to a PDF file or to a printer");
  }
  if (options.quiet && options.verbose) throw UsageError("-q and -v exclude each other");
  if (options.paper && !options.output) {
    throw UsageError(
        "--paper applies to PDF output (-o) only; a printer uses its own paper");
  }
  if (options.files.empty()) {
    throw UsageError("no file to print");
  }
  return options;
}

std::string HelpText() {
  CommandLineOptions unused;
  const LanguageCheck no_check;
  return OptionParser(unused, no_check).Help();
}

}  // namespace vekpage

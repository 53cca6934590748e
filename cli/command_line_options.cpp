#include "cli/command_line_options.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vekpage {
namespace {

// "out.ps", "x.EPS": a name that promises PostScript, which a PDF under it
// would break.
bool WritesPostScriptName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return false;
  }
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "ps" || extension == "eps";
}

}  // namespace

CommandLineOptions ParseCommandLine(const std::vector<std::string>& args,
                                    const OptionsFileLoader& load_defaults,
                                    const LanguageCheck& check_language) {
  using Action = CommandLineOptions::Action;
  // The command line alone first: its own errors come before the file's, and
  // it says whether the file counts at all.
  CommandLineOptions options;
  const GivenOptions given = ParseArguments(args, options, check_language);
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
  if (given.count("preview") && given.size() == 1 && options.files.empty()) {
    // As a desktop entry starts it with no file: the window, as with none.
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
  if (defaults) options = LayerOptionsFile(*defaults, args, given, check_language);

  if (options.output && options.printer) {
    throw UsageError(
        "-o and -P exclude each other: a run goes to a PDF file or to a printer");
  }
  if (options.output && WritesPostScriptName(*options.output)) {
    throw UsageError(*options.output + ": vekpage writes PDF; name the output .pdf");
  }
  if (options.quiet && options.verbose) throw UsageError("-q and -v exclude each other");
  if (options.paper && !options.output) {
    throw UsageError(
        "--paper applies to PDF output (-o) only; a printer uses its own paper");
  }
  if (options.run.color && options.run.highlight == HighlightMode::kOff) {
    throw UsageError(
        "--color applies to highlighting (--highlight) only; a plain listing is black");
  }
  if (options.files.empty()) {
    throw UsageError("no file to print");
  }
  return options;
}

}  // namespace vekpage

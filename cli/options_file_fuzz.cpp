// libFuzzer target for the options file: any text must layer under a
// command line or raise UsageError, never crash or raise anything else;
// a file that is taken names no file to print.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/option_parser.h"
#include "cli/options_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vekpage::OptionsFile file{"options",
                                  std::string(reinterpret_cast<const char*>(data), size)};
  // Every language name is taken, as the module may offer any.
  const vekpage::LanguageCheck any_language = [](const std::string&) {};
  try {
    const vekpage::CommandLineOptions layered =
        vekpage::LayerOptionsFile(file, {}, {}, any_language);
    if (!layered.files.empty() || layered.options_file != file.path) std::abort();
    // The command line comes over the file: a layout given there wins.
    const std::vector<std::string> args{"--layout=1", "a.c"};
    vekpage::CommandLineOptions options;
    const vekpage::GivenOptions given = vekpage::ParseArguments(args, options);
    const vekpage::CommandLineOptions over =
        vekpage::LayerOptionsFile(file, args, given, any_language);
    if (over.run.layout != 1 || over.files != std::vector<std::string>{"a.c"}) {
      std::abort();
    }
  } catch (const vekpage::UsageError&) {
  }
  return 0;
}

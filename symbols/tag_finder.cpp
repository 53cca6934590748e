#include "symbols/tag_finder.h"

#include <utility>

#include "os/process.h"
#include "symbols/tag_lines.h"

namespace vekpage {

namespace {

std::string FirstLine(const std::string& text) {
  std::size_t start = 0;
  // ctags opens its errors with a notice that no option file was read.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.find("Notice:") == std::string::npos) return line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

}  // namespace

CtagsFinder::CtagsFinder(std::string program)
    : program_(std::move(program)), env_(EnvironmentWithout({"CTAGS", "ETAGS"})) {}

std::vector<std::string> CtagsFinder::Arguments(const std::string& path) const {
  return {program_,
          "--options=NONE",
          "--guess-language-eagerly",
          "--map-Pascal=+.dpr",
          "--fields=+nel",
          "--output-format=json",
          "--sort=no",
          "-f",
          "-",
          !path.empty() && path.front() == '-' ? "./" + path : path};
}

FileSymbols CtagsFinder::Find(const std::string& path) {
  FileSymbols symbols;
  const ProcessResult result = RunProcess(Arguments(path), env_);
  if (!result.started) {
    symbols.status = SymbolsStatus::kNoFinder;
    return symbols;
  }
  if (result.status != 0) {
    symbols.status = SymbolsStatus::kFailed;
    symbols.message = FirstLine(result.err);
    if (symbols.message.empty())
      symbols.message = result.status < 0
                            ? "ended by a signal"
                            : "exit status " + std::to_string(result.status);
    return symbols;
  }
  symbols.definitions = ReadTagLines(result.out);
  return symbols;
}

}  // namespace vekpage

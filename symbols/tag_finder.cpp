#include "symbols/tag_finder.h"

#include <map>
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

std::vector<FileSymbols> TagFinder::FindAll(const std::vector<std::string>& paths) {
  std::vector<FileSymbols> all;
  all.reserve(paths.size());
  for (const std::string& path : paths) all.push_back(Find(path));
  return all;
}

namespace {

// How a path is given to ctags, which echoes it in each tag's "path".
std::string AsArgument(const std::string& path) {
  return !path.empty() && path.front() == '-' ? "./" + path : path;
}

}  // namespace

std::vector<std::string> CtagsFinder::Arguments(
    const std::vector<std::string>& paths) const {
  std::vector<std::string> args = {program_,
                                   "--options=NONE",
                                   "--guess-language-eagerly",
                                   "--map-Pascal=+.dpr",
                                   "--fields=NFnkels",
                                   "--output-format=json",
                                   "--sort=no",
                                   "-f",
                                   "-"};
  for (const std::string& path : paths) args.push_back(AsArgument(path));
  return args;
}

FileSymbols CtagsFinder::Find(const std::string& path) { return FindAll({path}).front(); }

std::vector<FileSymbols> CtagsFinder::FindAll(const std::vector<std::string>& paths) {
  std::vector<FileSymbols> all(paths.size());
  if (paths.empty()) return all;
  // A file named twice is asked once.
  std::map<std::string, std::vector<std::size_t>> files;
  std::vector<std::string> asked;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::vector<std::size_t>& indexes = files[AsArgument(paths[i])];
    if (indexes.empty()) asked.push_back(paths[i]);
    indexes.push_back(i);
  }
  const ProcessResult result = RunProcess(Arguments(asked), env_);
  if (!result.started || result.status != 0) {
    FileSymbols failed;
    if (!result.started) {
      failed.status = SymbolsStatus::kNoFinder;
    } else {
      failed.status = SymbolsStatus::kFailed;
      failed.message = FirstLine(result.err);
      if (failed.message.empty())
        failed.message = result.status < 0
                             ? "ended by a signal"
                             : "exit status " + std::to_string(result.status);
    }
    for (FileSymbols& symbols : all) symbols = failed;
    return all;
  }
  for (Definition& definition : ReadTagLines(result.out)) {
    const auto file = files.find(definition.path);
    if (file == files.end()) continue;
    for (const std::size_t i : file->second) all[i].definitions.push_back(definition);
  }
  return all;
}

}  // namespace vekpage

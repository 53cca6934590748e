#include "symbols/tag_finder.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "os/process.h"
#include "os/temporary_file.h"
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

// What a run that did not end well says of its files.
FileSymbols FailureOf(const ProcessResult& result) {
  FileSymbols failed;
  if (!result.started) {
    failed.status = SymbolsStatus::kNoFinder;
    return failed;
  }
  failed.status = SymbolsStatus::kFailed;
  failed.message = FirstLine(result.err);
  if (failed.message.empty())
    failed.message = result.status < 0 ? "ended by a signal"
                                       : "exit status " + std::to_string(result.status);
  return failed;
}

// How a path is given to ctags, which echoes it in each tag's "path".
std::string AsArgument(const std::string& path) {
  return !path.empty() && path.front() == '-' ? "./" + path : path;
}

constexpr std::size_t kMostFilesPerDefaultRun = 32;

}  // namespace

CtagsFinder::CtagsFinder(std::string program)
    : program_(std::move(program)),
      env_(EnvironmentWithout({"CTAGS", "ETAGS", "TMPDIR"})) {
  // ctags makes a scratch file for every file it reads: in memory, they
  // cost it no disk (a quarter of its time on a disk's /tmp).
  env_.push_back("TMPDIR=" + ScratchFolderForChildren());
}

std::vector<FileSymbols> TagFinder::FindAll(const std::vector<std::string>& paths) {
  std::vector<FileSymbols> all;
  all.reserve(paths.size());
  for (const std::string& path : paths) {
    if (!all.empty() && all.back().status == SymbolsStatus::kNoFinder) {
      all.push_back(FileSymbols{SymbolsStatus::kNoFinder, {}, {}});
    } else {
      all.push_back(Find(path));
    }
  }
  return all;
}

void TagFinder::FindEach(const std::vector<std::string>& paths, const Found& found,
                         const ProcessStop* stop) {
  for (std::size_t first = 0; first < paths.size(); first += kMostFilesPerDefaultRun) {
    if (stop != nullptr && stop->Stopped()) return;
    const std::size_t last = std::min(first + kMostFilesPerDefaultRun, paths.size());
    std::vector<FileSymbols> run = FindAll(
        std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(first),
                                 paths.begin() + static_cast<std::ptrdiff_t>(last)));
    run.resize(last - first);
    for (std::size_t k = 0; k < run.size(); ++k) found(first + k, std::move(run[k]));
  }
}

// No options of the user's; the fields and the form our reader takes, in
// the files' order.
std::vector<std::string> CtagsFinder::CommonArguments() const {
  return {program_,
          "--options=NONE",
          "--guess-language-eagerly",
          "--map-Pascal=+.dpr",
          "--fields=NFnkels",
          "--output-format=json",
          "--sort=no"};
}

std::vector<std::string> CtagsFinder::Arguments(
    const std::vector<std::string>& paths) const {
  std::vector<std::string> args = CommonArguments();
  args.insert(args.end(), {"-f", "-"});
  for (const std::string& path : paths) args.push_back(AsArgument(path));
  return args;
}

FileSymbols CtagsFinder::Find(const std::string& path) { return FindAll({path}).front(); }

std::vector<FileSymbols> CtagsFinder::FindAll(const std::vector<std::string>& paths) {
  std::vector<FileSymbols> all(paths.size());
  FindEach(
      paths, [&all](std::size_t i, FileSymbols symbols) { all[i] = std::move(symbols); },
      nullptr);
  return all;
}

FileSymbols CtagsFinder::FindAlone(const std::string& path, const ProcessStop* stop) {
  FileSymbols symbols;
  std::string out;
  const ProcessResult result = RunProcessStreaming(
      Arguments({path}), env_,
      [&out](std::string_view piece) {
        out.append(piece);
        return true;
      },
      stop);
  if (!result.started || result.status != 0) return FailureOf(result);
  symbols.definitions = ReadTagLines(out);
  return symbols;
}

namespace {

// The line ctags writes after each file's tags in its filter mode: no tag
// line (those are JSON objects) can be it.
constexpr std::string_view kFileEnd = "\x1evekpage: end of file";

// Whether ctags can be given `path` as a line of its list of files: it cuts
// the list at line ends and trims each name's white space.
bool FitsTheList(const std::string& path) {
  if (path.empty() || path.find('\n') != std::string::npos) return false;
  const unsigned char last = static_cast<unsigned char>(path.back());
  return !std::isspace(last);
}

// The line of the list for `path`: a name starting with white space or "-"
// goes as "./NAME", which ctags keeps as it stands.
std::string AsListName(const std::string& path) {
  const unsigned char first = static_cast<unsigned char>(path.front());
  return std::isspace(first) || first == '-' ? "./" + path : path;
}

}  // namespace

std::vector<std::string> CtagsFinder::FilterArguments() const {
  std::vector<std::string> args = CommonArguments();
  args.insert(args.end(),
              {"--filter", "--filter-terminator=" + std::string(kFileEnd) + "\n"});
  return args;
}

void CtagsFinder::FindEach(const std::vector<std::string>& paths, const Found& found,
                           const ProcessStop* stop) {
  if (paths.empty()) return;
  // A file named twice is asked once: `asked` in their order, each with the
  // indexes of `paths` it stands for. A name that cannot be a line of the
  // list is asked alone, on the command line.
  std::vector<std::string> asked;
  std::vector<std::vector<std::size_t>> indexes;
  std::map<std::string, std::size_t> position;  // by the name given, into `asked`
  std::vector<std::size_t> alone;               // into `asked`
  std::string list;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const bool fits = FitsTheList(paths[i]);
    const std::string name = fits ? AsListName(paths[i]) : AsArgument(paths[i]);
    const auto [at, added] = position.emplace(name, asked.size());
    if (added) {
      if (fits) {
        list += name;
        list += '\n';
      } else {
        alone.push_back(asked.size());
      }
      asked.push_back(paths[i]);
      indexes.emplace_back();
    }
    indexes[at->second].push_back(i);
  }
  const auto hand = [&](std::size_t k, const FileSymbols& symbols) {
    for (const std::size_t i : indexes[k]) found(i, symbols);
  };
  // The files of the list, in its order, as `asked` holds them.
  std::vector<std::size_t> listed;
  for (std::size_t k = 0, a = 0; k < asked.size(); ++k) {
    if (a < alone.size() && alone[a] == k) {
      ++a;
    } else {
      listed.push_back(k);
    }
  }

  std::size_t done = 0;  // the files of `listed` handed over
  FileSymbols current;   // the tags of listed[done] so far
  std::string partial;   // a line not yet ended
  const auto take_line = [&](std::string_view line) {
    if (done >= listed.size()) return;
    if (line == kFileEnd) {
      hand(listed[done++], current);
      current.definitions.clear();
      return;
    }
    std::optional<Definition> definition = ReadTagLine(line);
    if (definition) current.definitions.push_back(std::move(*definition));
  };
  ProcessResult result;
  result.started = true;
  result.status = 0;
  if (!listed.empty()) {
    result = RunProcessFed(
        FilterArguments(), env_, list,
        [&](std::string_view piece) {
          partial.append(piece);
          std::size_t start = 0;
          for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos;
               start = end + 1) {
            take_line(std::string_view(partial).substr(start, end - start));
          }
          partial.erase(0, start);
          return true;
        },
        stop);
  }
  if (stop != nullptr && stop->Stopped()) return;
  std::vector<std::size_t> again;  // into `asked`: each asked alone
  if (done < listed.size()) {
    if (!result.started || (result.status != 0 && listed.size() - done == 1)) {
      // Nothing to tell apart: what the run says is the rest's.
      const FileSymbols failed =
          result.status == 0 && result.started ? FileSymbols{} : FailureOf(result);
      for (; done < listed.size(); ++done) hand(listed[done], failed);
    } else {
      // The run ended on one of the files it had not finished (the one it
      // was at may have lost tags with it): each is asked again on its own.
      again.assign(listed.begin() + static_cast<std::ptrdiff_t>(done), listed.end());
    }
  }
  again.insert(again.end(), alone.begin(), alone.end());
  for (const std::size_t k : again) {
    const FileSymbols symbols = FindAlone(asked[k], stop);
    if (stop != nullptr && stop->Stopped()) return;
    hand(k, symbols);
  }
}

}  // namespace vekpage

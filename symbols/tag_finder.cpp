#include "symbols/tag_finder.h"

#include <algorithm>
#include <cctype>
#include <deque>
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

// What a file says that ctags gave no answer for within `limit`.
std::string NoAnswerIn(std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (seconds >= 1) return "no answer in " + std::to_string(seconds) + " s";
  return "no answer in " + std::to_string(limit.count()) + " ms";
}

// What a run that did not end well says of its files.
FileSymbols FailureOf(const ProcessResult& result, std::chrono::milliseconds limit) {
  FileSymbols failed;
  if (!result.started) {
    failed.status = SymbolsStatus::kNoFinder;
    return failed;
  }
  failed.status = SymbolsStatus::kFailed;
  if (result.timed_out) {
    failed.message = NoAnswerIn(limit);
    return failed;
  }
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

CtagsFinder::CtagsFinder(std::string program, std::chrono::milliseconds quiet_limit)
    : program_(std::move(program)),
      env_(EnvironmentWithout({"CTAGS", "ETAGS", "TMPDIR"})),
      quiet_limit_(quiet_limit) {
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

void TagFinder::FindGiven(const Next& next, const Found& found, const ProcessStop* stop) {
  constexpr std::size_t kMostFilesPerRun = 256;
  for (;;) {
    if (stop != nullptr && stop->Stopped()) return;
    std::vector<std::size_t> numbers;
    std::vector<std::string> paths;
    while (paths.size() < kMostFilesPerRun) {
      std::optional<Asked> asked = next();
      if (!asked) break;
      numbers.push_back(asked->number);
      paths.push_back(std::move(asked->path));
    }
    if (paths.empty()) return;
    FindEach(
        paths,
        [&](std::size_t k, FileSymbols symbols) {
          if (k < numbers.size()) found(numbers[k], std::move(symbols));
        },
        stop);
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
  FedProcess run(Arguments({path}), env_);
  run.EndInput();
  const ProcessResult result = run.Wait(
      [&out](std::string_view piece) {
        out.append(piece);
        return true;
      },
      stop, quiet_limit_);
  if (!result.started || result.status != 0) return FailureOf(result, quiet_limit_);
  symbols.definitions = ReadTagLines(out);
  return symbols;
}

namespace {

// The line ctags writes after each file's tags in its filter mode: no tag
// line (those are JSON objects) can be it.
constexpr std::string_view kFileEnd = "\x1evekpage: end of file";

// What a file says that was not asked once ctags gave no answer for `path`.
FileSymbols NotAskedAfter(const std::string& path) {
  return FileSymbols{
      SymbolsStatus::kFailed, {}, "not asked after ctags gave no answer for " + path};
}

// The output of a ctags filter cut into each file's tags, as its pieces
// come.
class FilterOutput {
 public:
  // Hands each file ended in `piece` to `done` (its tags).
  template <typename Done>
  void Take(std::string_view piece, Done&& done) {
    partial_.append(piece);
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
         start = end + 1) {
      const std::string_view line = std::string_view(partial_).substr(start, end - start);
      if (line == kFileEnd) {
        done(current_);
        current_.definitions.clear();
      } else if (std::optional<Definition> definition = ReadTagLine(line)) {
        current_.definitions.push_back(std::move(*definition));
      }
    }
    partial_.erase(0, start);
  }

 private:
  std::string partial_;  // a line not yet ended
  FileSymbols current_;  // the tags of the file under way so far
};

// The file a filter is first given, which has no tags: its answer comes
// once ctags has started.
constexpr std::string_view kReadyProbe = "/dev/null";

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
  FilterOutput output;
  ProcessResult result;
  result.started = true;
  result.status = 0;
  if (!listed.empty()) {
    FedProcess filter(FilterArguments(), env_);
    filter.Feed(list);
    filter.EndInput();
    result = filter.Wait(
        [&](std::string_view piece) {
          output.Take(piece, [&](const FileSymbols& symbols) {
            if (done < listed.size()) hand(listed[done++], symbols);
          });
          return true;
        },
        stop, quiet_limit_);
  }
  if (stop != nullptr && stop->Stopped()) return;
  std::vector<std::size_t> again;  // into `asked`: each asked alone
  if (done < listed.size()) {
    if (result.timed_out) {
      // Asked again, the files would wait as long each.
      hand(listed[done], FailureOf(result, quiet_limit_));
      const FileSymbols skipped = NotAskedAfter(asked[listed[done]]);
      for (++done; done < listed.size(); ++done) hand(listed[done], skipped);
      for (const std::size_t k : alone) hand(k, skipped);
      return;
    }
    if (!result.started || (result.status != 0 && listed.size() - done == 1)) {
      // Nothing to tell apart: what the run says is the rest's.
      const FileSymbols failed = result.status == 0 && result.started
                                     ? FileSymbols{}
                                     : FailureOf(result, quiet_limit_);
      for (; done < listed.size(); ++done) hand(listed[done], failed);
    } else {
      // The run ended on one of the files it had not finished (the one it
      // was at may have lost tags with it): each is asked again on its own.
      again.assign(listed.begin() + static_cast<std::ptrdiff_t>(done), listed.end());
    }
  }
  again.insert(again.end(), alone.begin(), alone.end());
  for (std::size_t a = 0; a < again.size(); ++a) {
    const FileSymbols symbols = FindAlone(asked[again[a]], stop);
    if (stop != nullptr && stop->Stopped()) return;
    hand(again[a], symbols);
    if (symbols.status == SymbolsStatus::kFailed &&
        symbols.message == NoAnswerIn(quiet_limit_)) {
      const FileSymbols skipped = NotAskedAfter(asked[again[a]]);
      for (++a; a < again.size(); ++a) hand(again[a], skipped);
      return;
    }
  }
}

void CtagsFinder::FindGiven(const Next& next, const Found& found,
                            const ProcessStop* stop) {
  // A file being parsed and the next one waiting in the pipe: ctags never
  // waits for a name, and the files left stay for the other filters.
  constexpr std::size_t kInFlight = 2;
  // Every file `next` gives from now on, handed over as `symbols`.
  const auto hand_the_rest = [&](const FileSymbols& symbols) {
    while (std::optional<Asked> asked = next()) found(asked->number, symbols);
  };
  for (bool more = true; more;) {
    if (stop != nullptr && stop->Stopped()) return;
    // Started before the first file is known: ctags takes a few
    // milliseconds to start.
    FedProcess filter(FilterArguments(), env_);
    if (!filter.Started()) {
      hand_the_rest(FileSymbols{SymbolsStatus::kNoFinder, {}, {}});
      return;
    }
    std::deque<Asked> flight;  // given to the filter, not yet answered, in order
    // Gives the filter files until it has kInFlight, or ends its input
    // once none is left; one whose name cannot be a line is asked alone.
    const auto refill = [&] {
      while (more && flight.size() < kInFlight) {
        std::optional<Asked> asked = next();
        if (!asked) {
          more = false;
          filter.EndInput();
        } else if (!FitsTheList(asked->path)) {
          found(asked->number, FindAlone(asked->path, stop));
        } else {
          filter.Feed(AsListName(asked->path) + "\n");
          flight.push_back(std::move(*asked));
        }
      }
    };
    // A file of nothing first: its answer says that ctags has started, so
    // that a filter still starting takes no file that a started one could
    // answer sooner.
    filter.Feed(std::string(kReadyProbe) + "\n");
    bool ready = false;
    FilterOutput output;
    const ProcessResult result = filter.Wait(
        [&](std::string_view piece) {
          output.Take(piece, [&](const FileSymbols& symbols) {
            if (!ready) {
              ready = true;
              refill();
              return;
            }
            if (flight.empty()) return;
            const std::size_t number = flight.front().number;
            flight.pop_front();
            refill();
            found(number, symbols);
          });
          return true;
        },
        stop, quiet_limit_);
    if (stop != nullptr && stop->Stopped()) return;
    if (!ready) {
      // It ended, or stopped answering, before its first file.
      if (!result.started) {
        hand_the_rest(FailureOf(result, quiet_limit_));
        return;
      }
      std::optional<Asked> asked = next();
      if (!asked) return;
      if (result.timed_out) {
        found(asked->number, FailureOf(result, quiet_limit_));
        hand_the_rest(NotAskedAfter(asked->path));
        return;
      }
      // Each file asked alone then, so that only those it fails on go
      // without.
      FileSymbols symbols = FindAlone(asked->path, stop);
      if (stop != nullptr && stop->Stopped()) return;
      const bool timed_out = symbols.status == SymbolsStatus::kFailed &&
                             symbols.message == NoAnswerIn(quiet_limit_);
      const bool no_finder = symbols.status == SymbolsStatus::kNoFinder;
      found(asked->number, std::move(symbols));
      if (timed_out) {
        hand_the_rest(NotAskedAfter(asked->path));
        return;
      }
      if (no_finder) {
        hand_the_rest(FileSymbols{SymbolsStatus::kNoFinder, {}, {}});
        return;
      }
      continue;
    }
    if (stop != nullptr && stop->Stopped()) return;
    if (flight.empty()) continue;
    if (!result.started) {
      for (const Asked& asked : flight)
        found(asked.number, FailureOf(result, quiet_limit_));
      hand_the_rest(FailureOf(result, quiet_limit_));
      return;
    }
    if (result.timed_out) {
      // Asked again, or asked of a new filter, files would wait as long.
      found(flight.front().number, FailureOf(result, quiet_limit_));
      const FileSymbols skipped = NotAskedAfter(flight.front().path);
      for (std::size_t k = 1; k < flight.size(); ++k) found(flight[k].number, skipped);
      hand_the_rest(skipped);
      return;
    }
    if (flight.size() == 1) {
      // The one it was at: what the run says is its own.
      found(flight.front().number,
            result.status == 0 ? FileSymbols{} : FailureOf(result, quiet_limit_));
      continue;
    }
    // The run ended on one of the files it had not finished: each is asked
    // again on its own, so that only the one it fails on goes without.
    for (const Asked& asked : flight) {
      FileSymbols symbols = FindAlone(asked.path, stop);
      if (stop != nullptr && stop->Stopped()) return;
      const bool timed_out = symbols.status == SymbolsStatus::kFailed &&
                             symbols.message == NoAnswerIn(quiet_limit_);
      found(asked.number, std::move(symbols));
      if (timed_out) {
        hand_the_rest(NotAskedAfter(asked.path));
        return;
      }
    }
  }
}

}  // namespace vekpage

#ifndef VEKPAGE_SYMBOLS_TAG_FINDER_H_
#define VEKPAGE_SYMBOLS_TAG_FINDER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/process.h"
#include "symbols/definition.h"

namespace vekpage {

// Finds the definitions of a source file: behind this interface so that the
// page code sees neither processes nor the finder's output.
class TagFinder {
 public:
  virtual ~TagFinder() = default;
  // The definitions of the file `path`, in the file's order. Callable from
  // any thread at once. Raises nothing: a finder that cannot be run gives
  // kNoFinder, one that fails on the file kFailed with its first line of
  // errors, a file it cannot read or parse kOk with no definitions.
  virtual FileSymbols Find(const std::string& path) = 0;
  // The definitions of each of `paths`, in their order, as Find gives them;
  // a finder may serve them all with one run. By default, Find for each
  // until one says kNoFinder; the files after it are not asked and say so
  // too.
  virtual std::vector<FileSymbols> FindAll(const std::vector<std::string>& paths);

  // Hands what Find gives for each of `paths` to `found` (its index in
  // `paths`, its definitions) as soon as it is known: every index once, in
  // their order, on the calling thread. Once `stop` (if given) is stopped,
  // the files not yet handed over are left so and the call returns soon,
  // ending a finder's run that is under way. By default, FindAll on runs
  // of at most 32 files, `stop` looked at between them.
  using Found = std::function<void(std::size_t, FileSymbols)>;
  virtual void FindEach(const std::vector<std::string>& paths, const Found& found,
                        const ProcessStop* stop);

  // A file to ask about: its number, handed back with its definitions, and
  // its path.
  struct Asked {
    std::size_t number = 0;
    std::string path;
  };
  // The next file to ask about, none once there is no file left. It may
  // wait until the files are known; it is called on the thread of
  // FindGiven.
  using Next = std::function<std::optional<Asked>()>;
  // Asks about each file `next` gives until it gives none, and hands what
  // Find gives for it to `found` (its number, its definitions) as soon as
  // it is known, every number once, on the calling thread. A finder may
  // start its work before it calls `next` first, so that its start-up
  // overlaps the wait for the files, and asks for the next file only when
  // it is nearly done with those it has, so that several calls side by
  // side take the files in their order. Once `stop` (if given) is stopped,
  // the files not yet handed over are left so and the call returns soon.
  // By default, FindEach on runs of the files `next` gives, a few hundred
  // at a time.
  virtual void FindGiven(const Next& next, const Found& found, const ProcessStop* stop);
};

// The TagFinder that runs universal-ctags: `program` (looked up on PATH)
// once per call, for every file of the call, as a filter:
//   ctags --options=NONE --guess-language-eagerly --map-Pascal=+.dpr
//         --fields=NFnkels --output-format=json --sort=no
//         --filter --filter-terminator=END
// (only the fields read: name, path, line, kind, end, language, scope)
// with no shell, without the caller's CTAGS and ETAGS and with TMPDIR set to
// ScratchFolderForChildren() (os/temporary_file.h), the names of the
// files on its standard input, one a line; it writes each file's tags (JSON
// lines, read by ReadTagLine) and then the line END as it goes, so that each
// file is known as soon as ctags is done with it. A name that cannot be a
// line of that list (one with a line end in it, or ending in white space,
// which ctags would trim) is asked alone on the command line:
//   ctags ...the same fields... -f - FILE
// with stdin from /dev/null.
//
// A ctags that writes nothing for `quiet_limit` while it has a file to
// answer is ended: that file fails ("no answer in N s") and no file after
// it is asked of ctags again in the same call, so that a ctags that hangs
// costs the run that time once.
class CtagsFinder : public TagFinder {
 public:
  static constexpr std::chrono::milliseconds kQuietLimit{30000};

  explicit CtagsFinder(std::string program = "ctags",
                       std::chrono::milliseconds quiet_limit = kQuietLimit);
  FileSymbols Find(const std::string& path) override;
  // As FindEach, collected.
  std::vector<FileSymbols> FindAll(const std::vector<std::string>& paths) override;
  // One run for all of `paths` (a file named twice is asked once), each
  // file handed over as soon as ctags is done with it. When ctags cannot
  // be run, every file not yet handed over says kNoFinder; when the run
  // fails (an exit status, a signal), the files it did not finish are asked
  // again one run each, so that only the files ctags fails on say kFailed,
  // each with its own run's first line of errors.
  void FindEach(const std::vector<std::string>& paths, const Found& found,
                const ProcessStop* stop) override;
  // One ctags filter, started before `next` is first asked and given
  // /dev/null first, whose answer says it has started; then a file at a
  // time while it answers another, so that it never waits for one;
  // a file whose name cannot be a line of its list is asked alone. When a
  // filter fails (an exit status, a signal), the files it had not answered
  // are asked again one run each and a new filter takes the rest. When
  // ctags cannot be run, or gave no answer in time, every file `next` gives
  // after it is handed over at once, as kNoFinder or failed ("not asked
  // after ctags gave no answer for FILE"), without asking ctags.
  void FindGiven(const Next& next, const Found& found, const ProcessStop* stop) override;

  // The arguments of the run for `paths` on the command line (a name
  // starting with "-" is given as "./NAME", so that it is not read as an
  // option).
  std::vector<std::string> Arguments(const std::vector<std::string>& paths) const;
  // The arguments of the run that reads its list of files on its input.
  std::vector<std::string> FilterArguments() const;

 private:
  // The program and the options both kinds of run share.
  std::vector<std::string> CommonArguments() const;
  // One run for `path` alone.
  FileSymbols FindAlone(const std::string& path, const ProcessStop* stop);

  std::string program_;
  std::vector<std::string> env_;
  std::chrono::milliseconds quiet_limit_;
};

}  // namespace vekpage

#endif  // VEKPAGE_SYMBOLS_TAG_FINDER_H_

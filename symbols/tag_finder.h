#ifndef VEKPAGE_SYMBOLS_TAG_FINDER_H_
#define VEKPAGE_SYMBOLS_TAG_FINDER_H_

#include <string>
#include <vector>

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
  // a finder may serve them all with one run. By default, Find for each.
  virtual std::vector<FileSymbols> FindAll(const std::vector<std::string>& paths);
};

// The TagFinder that runs universal-ctags: `program` (looked up on PATH)
// once per call, for every file of the call, as
//   ctags --options=NONE --guess-language-eagerly --map-Pascal=+.dpr
//         --fields=NFnkels --output-format=json --sort=no -f - FILE...
// (only the fields read: name, path, line, kind, end, language, scope)
// with no shell, stdin from /dev/null and without the caller's CTAGS and
// ETAGS, its JSON lines read by ReadTagLines.
class CtagsFinder : public TagFinder {
 public:
  explicit CtagsFinder(std::string program = "ctags");
  FileSymbols Find(const std::string& path) override;
  // One run for all of `paths`, its definitions given to the files by their
  // "path" fields; when ctags cannot be run or fails, every file says so.
  std::vector<FileSymbols> FindAll(const std::vector<std::string>& paths) override;

  // The arguments of the run for `paths` (a name starting with "-" is given
  // as "./NAME", so that it is not read as an option).
  std::vector<std::string> Arguments(const std::vector<std::string>& paths) const;

 private:
  std::string program_;
  std::vector<std::string> env_;
};

}  // namespace vekpage

#endif  // VEKPAGE_SYMBOLS_TAG_FINDER_H_

#ifndef VEKPAGE_PRINT_MADE_FILE_H_
#define VEKPAGE_PRINT_MADE_FILE_H_

#include <ctime>
#include <string>
#include <string_view>

#include "os/unique_fd.h"

#include "print/file_pass.h"

namespace vekpage {

// A document the run makes itself (the contents, the index) as a file the
// passes read: `text` kept in an unnamed file of TemporaryFolder(), so that
// it vanishes however the run ends, named `name` in the header and stamped
// with `run_start`. Raises EInOutError when the text cannot be kept, and
// EUndatableInput when `run_start` cannot be stamped.
FileToPrint MadeFile(const std::string& name, const std::string& text,
                     std::time_t run_start);

// The same for a text written a piece at a time, so that a long one is
// never held whole: Append each piece, then Finish. Raises as MadeFile does.
class MadeFileWriter {
 public:
  MadeFileWriter();
  void Append(std::string_view text);
  FileToPrint Finish(const std::string& name, std::time_t run_start);

 private:
  std::string folder_;
  UniqueFd fd_;
  std::string pending_;  // written once it is a few KB
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_MADE_FILE_H_

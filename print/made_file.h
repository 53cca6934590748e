#ifndef VEKPAGE_PRINT_MADE_FILE_H_
#define VEKPAGE_PRINT_MADE_FILE_H_

#include <ctime>
#include <string>

#include "print/file_pass.h"

namespace vekpage {

// A document the run makes itself (the contents, the index) as a file the
// passes read: `text` kept in an unnamed file of TemporaryFolder(), so that
// it vanishes however the run ends, named `name` in the header and stamped
// with `run_start`. Raises EInOutError when the text cannot be kept, and
// EUndatableInput when `run_start` cannot be stamped.
FileToPrint MadeFile(const std::string& name, const std::string& text,
                     std::time_t run_start);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_MADE_FILE_H_

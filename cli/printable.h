#ifndef VEKPAGE_CLI_PRINTABLE_H_
#define VEKPAGE_CLI_PRINTABLE_H_

#include <string>
#include <string_view>

namespace vekpage {

// `text` as it may go to a terminal: its control characters (C0, DEL and
// the C1 ones, U+0080 to U+009F, in UTF-8) written as `ls -b` writes them in
// a file name: \a \b \t \n \v \f \r, any other as \ and three octal digits
// of each byte ("\033"). Everything else, invalid UTF-8 included, is kept,
// so that a message naming a file can neither break its line nor steer the
// terminal.
std::string Printable(std::string_view text);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_PRINTABLE_H_

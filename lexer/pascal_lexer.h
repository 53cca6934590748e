#ifndef VEKPAGE_LEXER_PASCAL_LEXER_H_
#define VEKPAGE_LEXER_PASCAL_LEXER_H_

// Our lexer of Pascal as Delphi and Free Pascal write it (units, programs,
// packages, include files).

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// Comments { }, (* *) and //, neither of the first two nesting; compiler
// directives {$...} and (*$...*) preprocessor lines; strings in single quotes
// with the quote doubled inside, no escapes ('C:\' is a whole string), and
// character codes #13, #$0D; numbers decimal and $hex; keywords and the
// built-in types in any letter case.
std::unique_ptr<Lexer> MakePascalLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_PASCAL_LEXER_H_

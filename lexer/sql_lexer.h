#ifndef VEKPAGE_LEXER_SQL_LEXER_H_
#define VEKPAGE_LEXER_SQL_LEXER_H_

// Our lexer of SQL.

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// Comments -- # // and /* */ (over lines); strings in ' (a doubled quote
// inside, no escapes: 'C:\' is whole), " and ` (with \ escapes); keywords
// and types in any letter case; numbers.
std::unique_ptr<Lexer> MakeSqlLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_SQL_LEXER_H_

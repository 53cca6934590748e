#ifndef VEKPAGE_LEXER_SHELL_LEXER_H_
#define VEKPAGE_LEXER_SHELL_LEXER_H_

// Our lexers of the shells: sh and bash (and the names the library gives the
// same definition: ksh, csh, tcsh), and zsh, which has more words.

#include <memory>

#include "lexer/lexer.h"
#include "lexer/own_lexer.h"

namespace vekpage {

// # comments where a word begins; strings in " " (with \ escapes) and ' '
// (none: 'C:\' is whole), both running over lines; here-documents (<<WORD,
// <<-WORD, <<'WORD') as strings up to their word; the builtins and reserved
// words as keywords, but not inside an option or a path (--bind, /bin/test)
// nor as a variable's or function's name; numbers.
std::unique_ptr<Lexer> MakeShellLexer();

// The keywords and builtins of sh and bash.
const WordSet& ShellKeywords();
std::unique_ptr<Lexer> MakeZshLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_SHELL_LEXER_H_

#ifndef VEKPAGE_LEXER_MAKE_LEXER_H_
#define VEKPAGE_LEXER_MAKE_LEXER_H_

// Our lexers of build files: Makefiles (make_lexer.cpp) and CMake's
// (cmake_lexer.cpp).

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// Makefiles: a variable being set (VAR = , :=, ?=, +=) as a type, special
// targets (.PHONY:) and @autoconf@ words as preprocessor, the directives
// (ifeq, include, define, ...) as keywords, and the rest as the shell's
// words, strings, numbers and # comments.
std::unique_ptr<Lexer> MakeMakefileLexer();

// CMake: the commands as keywords, # and #[[ ]] comments, quoted and
// bracket arguments as strings (over lines), ${variables} plain, numbers.
std::unique_ptr<Lexer> MakeCMakeLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_MAKE_LEXER_H_

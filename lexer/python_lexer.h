#ifndef VEKPAGE_LEXER_PYTHON_LEXER_H_
#define VEKPAGE_LEXER_PYTHON_LEXER_H_

// Our lexer of Python.

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// # comments; docstrings (a triple-quoted string that begins its line) and
// a line that is one string alone as comments; strings in ' " ''' """ with
// their prefixes, a backslash at a line's end going on with the next line;
// import and from as preprocessor words; numbers with 0x 0o 0b, _ and a j
// suffix.
std::unique_ptr<Lexer> MakePythonLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_PYTHON_LEXER_H_

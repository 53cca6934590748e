#ifndef VEKPAGE_LEXER_FORM_LEXER_H_
#define VEKPAGE_LEXER_FORM_LEXER_H_

// Our lexer of the text of Delphi and Lazarus form files (.dfm, .lfm, .xfm,
// .fmx), as they are written or as a binary form file is converted.

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// object, inherited, inline, end and item as keywords, True and False too;
// strings in single quotes with doubled quotes and #13 codes; numbers;
// binary data in { } (which may run over many lines) as numbers.
std::unique_ptr<Lexer> MakeFormLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_FORM_LEXER_H_

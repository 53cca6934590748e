#ifndef VEKPAGE_LEXER_C_FAMILY_LEXER_H_
#define VEKPAGE_LEXER_C_FAMILY_LEXER_H_

// Lexers of our own for the languages of C's family: C, C++ (with the
// Objective-C words of headers), Objective-C, Java, C#, JavaScript,
// TypeScript, Go and Rust. One state machine serves them all; a language is
// its words and the constructs it has (CFamilySyntax).

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

std::unique_ptr<Lexer> MakeCLexer();
std::unique_ptr<Lexer> MakeCppLexer();
std::unique_ptr<Lexer> MakeObjectiveCLexer();
std::unique_ptr<Lexer> MakeJavaLexer();
std::unique_ptr<Lexer> MakeCSharpLexer();
std::unique_ptr<Lexer> MakeJavaScriptLexer();
std::unique_ptr<Lexer> MakeTypeScriptLexer();
std::unique_ptr<Lexer> MakeGoLexer();
std::unique_ptr<Lexer> MakeRustLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_C_FAMILY_LEXER_H_

#ifndef VEKPAGE_LEXER_MARKDOWN_LEXER_H_
#define VEKPAGE_LEXER_MARKDOWN_LEXER_H_

// Our lexer of Markdown.

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// Headings (# and the === or --- under a line) as keywords, **strong** as
// keywords too (bold), *emphasis* and > quotes as comments (italic), code
// spans, fenced code blocks and link targets as strings, <!-- --> comments.
std::unique_ptr<Lexer> MakeMarkdownLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_MARKDOWN_LEXER_H_

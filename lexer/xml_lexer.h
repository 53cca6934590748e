#ifndef VEKPAGE_LEXER_XML_LEXER_H_
#define VEKPAGE_LEXER_XML_LEXER_H_

// Our lexers of XML and HTML.

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// Tags (<name, > and />) as keywords, their attributes' names as types and
// values as strings, tags running over lines; <?xml ?> and <!DOCTYPE> as
// preprocessor lines with their attributes; comments <!-- --> (over lines);
// entities (&amp;) as preprocessor words.
std::unique_ptr<Lexer> MakeXmlLexer();

// HTML: XML's markup, and the body of a <script> (to its </script>, in any
// letter case) lexed by our JavaScript lexer, that of a <style> (to its
// </style>) as a style sheet: comments, and a #colour within { } as a
// string.
std::unique_ptr<Lexer> MakeHtmlLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_XML_LEXER_H_

#ifndef VEKPAGE_LEXER_XML_LEXER_H_
#define VEKPAGE_LEXER_XML_LEXER_H_

// Our lexer of XML.

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// Tags (<name, > and />) as keywords, their attributes' names as types and
// values as strings, tags running over lines; <?xml ?> and <!DOCTYPE> as
// preprocessor lines with their attributes; comments <!-- --> (over lines);
// entities (&amp;) as preprocessor words.
std::unique_ptr<Lexer> MakeXmlLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_XML_LEXER_H_

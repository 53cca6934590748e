#ifndef VEKPAGE_LEXER_CONFIG_LEXERS_H_
#define VEKPAGE_LEXER_CONFIG_LEXERS_H_

// Our lexers of data and configuration files (json_lexer.cpp, ini_lexer.cpp,
// toml_lexer.cpp, yaml_lexer.cpp).

#include <memory>

#include "lexer/lexer.h"

namespace vekpage {

// JSON: strings (a key's plain), numbers, true, false and null.
std::unique_ptr<Lexer> MakeJsonLexer();
// INI and desktop files: comments (# and ; where a line begins, # also after
// a value), [sections] as keywords, keys before = as types, strings and
// numbers in values.
std::unique_ptr<Lexer> MakeIniLexer();
// TOML: comments, [tables] and [[arrays]] as keywords, keys as types,
// strings of all four kinds (the triple ones over lines), numbers and dates,
// true and false.
std::unique_ptr<Lexer> MakeTomlLexer();
// YAML: comments, keys as types, document markers and tags as keywords,
// quoted strings, numbers, true/false/null and their kin.
std::unique_ptr<Lexer> MakeYamlLexer();

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_CONFIG_LEXERS_H_

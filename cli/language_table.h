#ifndef VEKPAGE_CLI_LANGUAGE_TABLE_H_
#define VEKPAGE_CLI_LANGUAGE_TABLE_H_

#include <string>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {

// What --list-languages prints: a heading, then one line per language in the
// order given, in four columns parted by two blanks or more: the language's
// human name, the lexer that serves it, the names --highlight=LANG takes
// (blank-separated) and the files it takes. The third column is the one
// the shells' completions read:
//   LANGUAGE  LEXER    --highlight=LANG  FILES
//   C         vekpage  c                 *.c *.i
std::string LanguageTable(const std::vector<LanguageInfo>& languages);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_LANGUAGE_TABLE_H_

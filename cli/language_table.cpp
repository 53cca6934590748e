/*
 * Builds the table in two passes. The cells are first gathered as strings, heading included, and
 * the widest of each padded column is measured; then each line is filled up to running offsets and
 * stripped of trailing blanks.
 */
#include "cli/language_table.h"

#include <algorithm>

namespace vekpage {

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

void Pad(std::string& line, std::size_t width) {
  // Leaves two blanks at least. With width 8, a line of 1 gets 8 + 2 - 1 = 9, while one of 12 gets
  // just 2, as the min keeps the unsigned subtraction from wrapping.
  line.append(width + 2 - std::min(width, line.size()), ' ');
}

}  // namespace

std::string LanguageTable(const std::vector<LanguageInfo>& languages) {
  struct Row {
    std::string name, lexer, names, files;
  };
  std::vector<Row> rows{{"LANGUAGE", "LEXER", "--highlight=LANG", "FILES"}};
  for (const LanguageInfo& language : languages) {
    rows.push_back({language.human_name, language.lexer, Joined(language.names),
                    Joined(language.files)});
  }
  std::size_t name_width = 0, lexer_width = 0, names_width = 0;
  for (const Row& row : rows) {
    name_width = std::max(name_width, row.name.size());
    lexer_width = std::max(lexer_width, row.lexer.size());
    names_width = std::max(names_width, row.names.size());
  }
  // A very long list of names pushes its own line's files to the right
  // rather than every line's.
  names_width = std::min<std::size_t>(names_width, 24);
  std::string table;
  for (const Row& row : rows) {
    std::string line = row.name;
    Pad(line, name_width);
    line += row.lexer;
    Pad(line, name_width + 2 + lexer_width);
    line += row.names;
    Pad(line, name_width + 2 + lexer_width + 2 + names_width);
    line += row.files;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    table += line + '\n';
  }
  return table;
}

}  // namespace vekpage

// The functions of languages.h: our own languages (own_languages.h) first, the
// highlighting module's only for what ours do not take, so that a run that
// highlights only our languages never loads the module.

#include "lexer/languages.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "lexer/diff_lexer.h"
#include "lexer/lexer_module.h"
#include "lexer/own_languages.h"

namespace vekpage {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

LanguageInfo InfoOf(const OwnLanguage& own) {
  LanguageInfo info;
  info.human_name = own.human_name;
  info.lexer = "vekpage";
  for (std::string_view name : own.names) info.names.emplace_back(name);
  for (std::string_view file : own.files) {
    info.files.push_back(file.starts_with('.') ? "*" + std::string(file)
                                               : std::string(file));
  }
  return info;
}

}  // namespace

std::vector<std::string> LanguageNames() {
  std::vector<std::string> module = TheLexerModule().language_names();
  std::set<std::string> names(module.begin(), module.end());
  for (const OwnLanguage& own : OwnLanguages()) {
    for (std::string_view name : own.names) names.emplace(name);
  }
  return {names.begin(), names.end()};
}

bool IsLanguageName(const std::string& name) {
  return OwnLanguageNamed(name) != nullptr || TheLexerModule().is_language_name(name);
}

std::vector<LanguageInfo> Languages() {
  std::vector<LanguageInfo> languages;
  for (const OwnLanguage& own : OwnLanguages()) languages.push_back(InfoOf(own));
  // The library's languages keep the names that no language of ours takes;
  // one left with none is ours entirely.
  for (LanguageInfo& library : TheLexerModule().languages()) {
    LanguageInfo kept = library;
    kept.names.clear();
    kept.files.clear();
    for (std::size_t i = 0; i < library.names.size(); ++i) {
      if (OwnLanguageNamed(library.names[i]) != nullptr) continue;
      kept.names.push_back(library.names[i]);
      if (i < library.files.size()) kept.files.push_back(library.files[i]);
    }
    if (!kept.names.empty()) languages.push_back(std::move(kept));
  }
  std::stable_sort(languages.begin(), languages.end(),
                   [](const LanguageInfo& a, const LanguageInfo& b) {
                     return Lower(a.human_name) < Lower(b.human_name);
                   });
  return languages;
}

std::string LanguageForFile(const std::string& file_name, std::string_view first_line) {
  if (const OwnLanguage* own = OwnLanguageOfFileName(file_name)) {
    return std::string(own->names.front());
  }
  if (!TheLexerModule().name_gives_language(file_name)) {
    // A diff is known by its first line (git diff into the standard input);
    // the library knows none by content.
    if (LooksLikeDiff(first_line)) return "diff";
    const std::string interpreter = InterpreterOf(first_line);
    if (const OwnLanguage* own = OwnLanguageOfInterpreter(interpreter)) {
      // The interpreter's own name when the language answers to it ("bash").
      for (std::string_view name : own->names) {
        if (name == interpreter) return interpreter;
      }
      return std::string(own->names.front());
    }
  }
  return TheLexerModule().language_for_file(file_name, first_line);
}

bool NameGivesLanguage(const std::string& file_name) {
  return OwnLanguageOfFileName(file_name) != nullptr ||
         TheLexerModule().name_gives_language(file_name);
}

std::unique_ptr<Lexer> MakeLexer(const std::string& language) {
  if (const OwnLanguage* own = OwnLanguageNamed(language)) return own->make();
  // Raised here rather than in the module: the command line has a C++
  // runtime of its own, and an exception is best caught by the runtime that
  // raised it.
  const LexerModule& module = TheLexerModule();
  if (!module.is_language_name(language))
    throw std::invalid_argument("Unknown highlighting language: " + language);
  return module.make_lexer(language);
}

}  // namespace vekpage

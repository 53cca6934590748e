#ifndef VEKPAGE_LEXER_LANGUAGES_H_
#define VEKPAGE_LEXER_LANGUAGES_H_

// Which languages there are, which lexer serves each, and the lexer for a
// file: the one place that knows both our own lexers and the module's.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {

// The languages are those of our own lexers (linked into the programs) and
// those of GNU source-highlight's library, which the highlighting module
// serves (lexer_module.h): a name or file that one of ours takes is ours, any
// other the library's. The functions below load the module only when ours
// cannot answer; when it cannot be loaded, they raise ELexer("Cannot load
// the highlighting module FILE: REASON").

// The names that --highlight=LANG accepts, sorted, each once: ours and every
// name of the highlighting library's language map (languages and file
// extensions), with a few of ours for Pascal (delphi, dpr, dpk, pp, lpr).
// Loads the module; raises ELexer when the map cannot be read.
std::vector<std::string> LanguageNames();

// True when `name` is one of LanguageNames (letter case counts, as in the
// map: "C" is C++, "c" is C). Loads the module for a name not of ours.
bool IsLanguageName(const std::string& name);

// Every language once, ours and the library's, sorted by human name (letter
// case aside); a name is in one language only. Loads the module; raises
// ELexer when the map cannot be read.
std::vector<LanguageInfo> Languages();

// The language of a file: by its name (the extension, then the extension in
// lower case, then the whole base name, as "Makefile" or "ChangeLog"), or,
// when the name gives none, by `first_line` ("#!/bin/sh", "#!/usr/bin/env
// python3", an editor's mode line). The empty string when neither tells.
// Loads the module when the name and a "#!" line tell no language of ours.
// Raises ELexer when the map cannot be read.
std::string LanguageForFile(const std::string& file_name, std::string_view first_line);

// True when the file name alone gives a language (see LanguageForFile).
bool NameGivesLanguage(const std::string& file_name);

// A lexer for `language` (one of LanguageNames) at the start of a file.
// Raises std::invalid_argument for an unknown name, ELexer when its
// definition cannot be loaded. Definitions are loaded once per process.
// Thread-safe.
std::unique_ptr<Lexer> MakeLexer(const std::string& language);

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_LANGUAGES_H_

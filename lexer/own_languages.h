#ifndef VEKPAGE_LEXER_OWN_LANGUAGES_H_
#define VEKPAGE_LEXER_OWN_LANGUAGES_H_

// The languages that lexers of our own serve (own_languages.cpp holds the table).
// They are linked into the programs, so a run that highlights only these
// never loads the highlighting module (lexer_module.h) and its libraries;
// every other language is the module's. Internal to lexer/: the functions of
// lexer.h ask this table first.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lexer/lexer.h"

namespace vekpage {

struct OwnLanguage {
  // What a person calls it, as --list-languages shows it: "C++",
  // "Pascal/Delphi".
  std::string_view human_name;
  // The names --highlight=LANG takes for it, letter case counting (as the
  // module's map: "C" is C++, "c" is C). The first is the one LanguageForFile
  // gives. Every name the module's map has for the same language must be
  // here, so that the name keeps its language.
  std::span<const std::string_view> names;
  // The files it takes: ".ext" for an extension, anything else a whole base
  // name ("Makefile", "CMakeLists.txt"). A file's name matches in its own
  // letter case first, then in lower case (give these in lower case unless
  // the case tells languages apart: ".C" is C++).
  std::span<const std::string_view> files;
  // The interpreters of its scripts' "#!" lines ("sh", "bash", "python"): the
  // program's base name, or env's first argument, with any version ("3",
  // "3.11") taken off.
  std::span<const std::string_view> interpreters;
  // A lexer at the start of a file.
  std::unique_ptr<Lexer> (*make)();
};

// Every language of ours, in the order of the table.
std::span<const OwnLanguage> OwnLanguages();

// The language that answers to `name` (a --highlight name); null when none.
const OwnLanguage* OwnLanguageNamed(std::string_view name);

// The language of a file by its name (the whole base name, then the
// extension; each as it is, then in lower case); null when none of ours.
const OwnLanguage* OwnLanguageOfFileName(std::string_view file_name);

// The interpreter of a "#!" line: "#!/bin/sh -e" gives "sh",
// "#!/usr/bin/env python3" gives "python3"; empty when `first_line` is no
// such line.
std::string InterpreterOf(std::string_view first_line);

// The language whose interpreters hold `interpreter` (with any version taken
// off); null when none of ours.
const OwnLanguage* OwnLanguageOfInterpreter(std::string_view interpreter);

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_OWN_LANGUAGES_H_

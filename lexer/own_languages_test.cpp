#include "lexer/own_languages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "lexer/languages.h"
#include "lexer/lexer_module.h"

namespace vekpage {
namespace {

struct OwnFileCase {
  std::string file_name;
  std::string first_line;
  std::string language;
};

// Files of ours by name: none of them loads the highlighting module.
const OwnFileCase kOwnFiles[] = {
    {"/src/main.c", "", "c"},
    {"/src/MAIN.C", "", "cpp"},
    {"/src/a.C", "", "cpp"},
    {"/src/A.CPP", "", "cpp"},
    {"/src/a.h", "", "cpp"},
    {"/src/a.hpp", "", "cpp"},
    {"/src/a.cc", "", "cpp"},
    {"/src/view.m", "", "objc"},
    {"/src/view.mm", "", "objc"},
    {"/src/Main.java", "", "java"},
    {"/src/Main.JAVA", "", "java"},
    {"/src/Form.cs", "", "csharp"},
    {"/src/app.js", "", "javascript"},
    {"/src/app.mjs", "", "javascript"},
    {"/src/app.tsx", "", "typescript"},
    {"/src/main.go", "", "go"},
    {"/src/lib.rs", "", "rust"},
};

// Scripts of ours by their "#!" line. The module is asked first whether the
// name gives a language of the library's ("tool.pl" is Perl's whatever its
// first line), so these load it.
const OwnFileCase kOwnScripts[] = {
    {"/src/tool", "#!/usr/bin/env node", "javascript"},
    {"/src/tool", "#!/usr/bin/env -S deno run", "typescript"},
    {"/src/tool", "#!/usr/local/bin/node18 --harmony", "javascript"},
};

TEST(OwnLanguagesTest, FilesOfOursAreOursWithoutTheModule) {
  // In a process of its own, which has not loaded the module yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int wrong = 0;
        for (const OwnFileCase& c : kOwnFiles) {
          if (LanguageForFile(c.file_name, c.first_line) != c.language) ++wrong;
          if (c.first_line.empty() && !NameGivesLanguage(c.file_name)) ++wrong;
          if (!IsLanguageName(c.language)) ++wrong;
          std::vector<Token> tokens;
          MakeLexer(c.language)->LexLine("int x = 1; // c", tokens);
          if (tokens.empty()) ++wrong;
        }
        std::exit(wrong + (LexerModuleWasAskedFor() ? 100 : 0));
      },
      ::testing::ExitedWithCode(0), "");
  // The same answers in this process.
  for (const OwnFileCase& c : kOwnFiles) {
    EXPECT_EQ(LanguageForFile(c.file_name, c.first_line), c.language) << c.file_name;
  }
  for (const OwnFileCase& c : kOwnScripts) {
    EXPECT_EQ(LanguageForFile(c.file_name, c.first_line), c.language) << c.first_line;
  }
}

TEST(OwnLanguagesTest, AFileOfTheLibrarysLanguagesAsksTheModule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool lua = LanguageForFile("/src/a.lua", "") == "lua";
        std::exit(lua && LexerModuleWasAskedFor() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

struct InterpreterCase {
  std::string first_line;
  std::string interpreter;
};

class InterpreterOfTest : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(InterpreterOfTest, IsTheProgramOrEnvsFirstArgument) {
  EXPECT_EQ(InterpreterOf(GetParam().first_line), GetParam().interpreter);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InterpreterOfTest,
    ::testing::Values(InterpreterCase{"#!/bin/sh", "sh"},
                      InterpreterCase{"#! /bin/bash -e", "bash"},
                      InterpreterCase{"#!/usr/bin/env python3", "python3"},
                      InterpreterCase{"#!/usr/bin/env -S LC_ALL=C node --x", "node"},
                      InterpreterCase{"#!perl", "perl"},
                      InterpreterCase{"# !/bin/sh", ""}, InterpreterCase{"int main", ""},
                      InterpreterCase{"#!", ""}, InterpreterCase{"#!/usr/bin/env", ""}));

TEST(OwnLanguagesTest, NamesAreOneLanguagesEach) {
  std::map<std::string_view, std::string_view> owner;
  for (const OwnLanguage& language : OwnLanguages()) {
    EXPECT_FALSE(language.names.empty()) << language.human_name;
    for (std::string_view name : language.names) {
      EXPECT_TRUE(owner.emplace(name, language.human_name).second)
          << name << " is " << owner[name] << "'s and " << language.human_name << "'s";
      EXPECT_EQ(OwnLanguageNamed(name), &language);
    }
    for (std::string_view file : language.files) {
      EXPECT_EQ(OwnLanguageOfFileName(file.starts_with('.') ? "/x/a" + std::string(file)
                                                            : "/x/" + std::string(file)),
                &language)
          << file;
    }
  }
}

// The library's languages that ours serve, by human name: every name the
// library's map has for one of them is ours, and of that language, so that
// no name changes its language.
const std::map<std::string, std::string> kServedByOurs = {
    {"C", "C"},
    {"C++", "C++"},
    {"Java", "Java"},
    {"C#", "C#"},
    {"JavaScript", "JavaScript"},
    {"Go", "Go"},
    {"Rust", "Rust"},
};

TEST(OwnLanguagesTest, OursTakeEveryNameTheLibraryHasForTheirLanguages) {
  int served = 0;
  for (const LanguageInfo& library : TheLexerModule().languages()) {
    const auto it = kServedByOurs.find(library.human_name);
    if (it == kServedByOurs.end()) continue;
    ++served;
    for (const std::string& name : library.names) {
      const OwnLanguage* own = OwnLanguageNamed(name);
      ASSERT_NE(own, nullptr) << library.human_name << ": " << name;
      EXPECT_EQ(own->human_name, it->second) << name;
    }
  }
  EXPECT_EQ(served, static_cast<int>(kServedByOurs.size()));
  // And the languages list shows them as ours, once.
  for (const LanguageInfo& language : Languages()) {
    if (kServedByOurs.count(language.human_name) > 0) {
      EXPECT_EQ(language.lexer, "vekpage") << language.human_name;
    }
  }
}

}  // namespace
}  // namespace vekpage

/*
 * Compares the whole table for a few small languages with a literal, so a change to widths, gaps
 * or order shows up at once.
 */
#include "cli/language_table.h"

#include <gtest/gtest.h>

namespace vekpage {
namespace {

TEST(LanguageTableTest, OneLinePerLanguageInColumns) {
  const std::vector<LanguageInfo> languages = {
      {"C", {"c"}, {"*.c", "*.i"}, "vekpage"},
      {"C++", {"cpp", "C", "cc"}, {"*.C", "*.cc", "*.cpp"}, "vekpage"},
      {"Lua", {"lua"}, {"*.lua"}, "source-highlight"},
      {"Long", {"a-very-long-name", "another-long-name"}, {"*.l"}, "vekpage"},
      {"No files", {"none"}, {}, "vekpage"},
  };
  // The names of Long take 16 + 1 + 17 = 34 characters, past the cap of 24, so only that row's
  // files move right.
  EXPECT_EQ(LanguageTable(languages),
            "LANGUAGE  LEXER             --highlight=LANG          FILES\n"
            "C         vekpage           c                         *.c *.i\n"
            "C++       vekpage           cpp C cc                  *.C *.cc *.cpp\n"
            "Lua       source-highlight  lua                       *.lua\n"
            "Long      vekpage           a-very-long-name another-long-name  *.l\n"
            "No files  vekpage           none\n");
}

}  // namespace
}  // namespace vekpage

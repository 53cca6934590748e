// Our lexers of build files: Makefiles against source-highlight's
// (differential_test.h); CMake's, which the library lacks, by their runs.

#include "lexer/make_lexer.h"

#include <gtest/gtest.h>

#include "lexer/differential_test.h"
#include "lexer/lexer_classes.h"

namespace vekpage {
namespace {

// The last two samples say where the library differs and then list our runs, one string for each
// line. OBJS := a.o b.o has only its type run because file names are skipped whole, and -O2 gives
// no number because O2 is one word that starts with a letter.
const DifferentialSample kMakefileSamples[] = {
    {"AMakefile",
     "makefile",
     "makefile",
     {"# Builds the tool", "CC = gcc", "CFLAGS = -g -Wall", ".PHONY: all clean",
      "all: tool", "tool: main.o util.o", "\t$(CC) $(CFLAGS) -o $@ $^", "%.o:%.c",
      "\t$(CC) -c $< -o $@ 2>&1", "clean:",
      "\trm -f *.o tool; if test -f x; then echo \"gone\"; fi", "prefix = @prefix@"}},
    {"AssignmentsAndDirectives",
     "makefile",
     "makefile",
     {"OBJS := a.o b.o", "DEBUG ?= 0", "LIBS += -lm", "ifeq ($(DEBUG),1)",
      "include config.mk", "endif"},
     "the library takes only VAR = as a variable set, and knows no directive",
     {"type[OBJS :=]", "type[DEBUG ?=] number[0]", "type[LIBS +=]",
      "keyword[ifeq] number[1]", "keyword[include]", "keyword[endif]"}},
    {"AnOptionsDigit",
     "makefile",
     "makefile",
     {"CFLAGS = -O2"},
     "the library takes the 2 of -O2 for a number",
     {"type[CFLAGS =]"}},
};

INSTANTIATE_TEST_SUITE_P(Makefile, DifferentialTest,
                         ::testing::ValuesIn(kMakefileSamples), SampleName);

TEST(CMakeLexerTest, CommandsArgumentsAndComments) {
  // Each source line is followed by a row with a letter under every highlighted column: k keyword,
  // n number, s string, c comment.
  const std::string expected =
      "cmake_minimum_required(VERSION 3.16) # the least\n"
      "kkkkkkkkkkkkkkkkkkkkkk         nnnn  ccccccccccc\n"
      "project(vekpage CXX)\n"
      "kkkkkkk\n"
      "set(FLAGS \"-Wall ${EXTRA}\n"
      "kkk       sssssssssssssss\n"
      "  -O2\" [[raw ${x}]])\n"
      "ssssss ssssssssssss\n"
      "#[==[ a bracket\n"
      "ccccccccccccccc\n"
      "comment ]] still ]==] if (X)\n"
      "ccccccccccccccccccccc kk\n"
      "target_link_libraries(vekpage PRIVATE ${LIB_2})\n"
      "kkkkkkkkkkkkkkkkkkkkk\n";
  // One lexer takes all the lines, as state must carry over: the string opened in set( ends on the
  // next line, and the #[==[ comment passes ]] and ends only at ]==], after which if is a keyword
  // again.
  const std::unique_ptr<Lexer> lexer = MakeCMakeLexer();
  EXPECT_EQ(Annotated(*lexer, TextOf(expected)), Trimmed(expected));
}

}  // namespace
}  // namespace vekpage

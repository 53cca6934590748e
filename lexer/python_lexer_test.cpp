// Our Python lexer against source-highlight's, sample by sample
// (differential_test.h).

#include "lexer/python_lexer.h"

#include <gtest/gtest.h>

#include "lexer/differential_test.h"
#include "lexer/lexer_classes.h"

namespace vekpage {
namespace {

const DifferentialSample kPythonSamples[] = {
    {"AModule",
     "python",
     "python",
     {"#!/usr/bin/env python3",
      "import os",
      "from collections import defaultdict",
      "",
      "",
      "class Counter(object):",
      "    def __init__(self, start=0):",
      "        self.count = start  # where it begins",
      "",
      "    def add(self, n):",
      "        if n < 0 or not isinstance(n, int):",
      "            raise ValueError('negative: %d' % n)",
      "        self.count += n",
      "        return self.count",
      "",
      "for i in range(10):",
      "    pass",
      "while x: break",
      "assert a is b, \"message\"",
      "lambda y: y ** 2",
      "try:",
      "    del d[k]",
      "except KeyError:",
      "    continue",
      "finally:",
      "    print(\"done\")",
      "async def f(): await g()"}},
    {"Docstrings",
     "python",
     "python",
     {"def f():", "    \"\"\"Does f.", "", "    Over lines.", "    \"\"\"",
      "    '''one line'''", "    'a lone string'", "    \"another\"  ", "    return 1"}},
    {"Strings",
     "python",
     "python",
     {"s = 'it\\'s' + \"say \\\"hi\\\"\"", "t = '' + \"\"", "u = \"\"\"a triple",
      "over lines\"\"\" + x", "v = f'{x}' + b'bytes' + r'\\d+'"}},
    {"Numbers",
     "python",
     "python",
     {"a = 0; b = 42; c = 0x1F; d = 3.14; e = 1e10; f = 2.5e-3; g = .5", "h = x1 + 2"}},
    {"KeywordsTheLibraryLacks",
     "python",
     "python",
     {"with open(p) as f: yield None", "x = True or False"},
     "the library's Python lacks with, as, yield, None, True and False",
     {"keyword[with] keyword[as] keyword[yield] keyword[None]",
      "keyword[True] keyword[or] keyword[False]"}},
    {"NumbersOfPython3",
     "python",
     "python",
     {"a = 0o17; b = 0b1010; c = 1_000_000; d = 10j"},
     "the library takes no 0o, 0b, _ or j in a number",
     {"number[0o17] number[0b1010] number[1_000_000] number[10j]"}},
    {"AStringContinuedByABackslash",
     "python",
     "python",
     {"s = 'one \\", "two' + x"},
     "the library ends a string in ' with its line even after a backslash",
     {"string['one \\]", "string[two']"}},
};

// Each table entry becomes a test of its own under the prefix Python, named by SampleName, so a
// failure points at one sample.
INSTANTIATE_TEST_SUITE_P(Python, DifferentialTest, ::testing::ValuesIn(kPythonSamples),
                         SampleName);

TEST(PythonLexerTest, TheHardCases) {
  // Masks alternate with text, and k marks keywords. In the first line the r at column 4 stays
  // plain and the string starts at column 5. The backslash before the second quote makes GoOn skip
  // both bytes, so the string runs to the line's end, 16 bytes, and the mode then returns to code.
  // After return, the seven s are one blank, three quotes and doc, since OpenString takes the
  // blanks before a triple quote. The next line starts in kTripleDouble, so its first # is string
  // text and only the one after the closing quotes begins a comment. The decorator line has an
  // empty mask because nothing in it is marked.
  const std::string expected =
      // A raw string's backslash still keeps its quote from ending it.
      "x = r'C:\\temp\\' # one\n"
      "     ssssssssssssssss\n"
      "def f(): return \"\"\"doc\n"
      "kkk      kkkkkksssssss\n"
      "# still the string\"\"\" # a comment\n"
      "sssssssssssssssssssss ccccccccccc\n"
      "@decorator\n"
      "\n"
      "y = 'a' if b else \"c\"\n"
      "    sss kk   kkkk sss\n";
  const std::unique_ptr<Lexer> lexer = MakePythonLexer();
  EXPECT_EQ(Annotated(*lexer, TextOf(expected)), Trimmed(expected));
}

}  // namespace
}  // namespace vekpage

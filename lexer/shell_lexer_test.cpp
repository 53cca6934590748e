// Our lexers of the shells against source-highlight's, sample by sample
// (differential_test.h).

#include "lexer/shell_lexer.h"

#include <gtest/gtest.h>

#include "lexer/differential_test.h"
#include "lexer/lexer_classes.h"

namespace vekpage {
namespace {

// The sh and zsh lexers are checked against the library through tables of samples, and the sh
// lexer also against a masked text and by handing its state to a second lexer. Samples with a
// reason and a list of runs record where our result is meant to differ. In test=1, for instance,
// IsKeyword refuses a word right before =, so only the number is marked.
const DifferentialSample kShellSamples[] = {
    {"AScript",
     "sh",
     "sh",
     {"#!/bin/sh", "# Builds the tree.", "set -e", "", "for f in *.c; do",
      "  if test -f \"$f\"; then", "    cc -c $f -o ${f%.c}.o 2>&1", "  fi", "done",
      "while read line; do echo $line; done < input", "case $1 in",
      "  start) exec daemon --bind 0 ;;", "  *) exit 1 ;;", "esac",
      "export PATH=/usr/local/bin:$PATH", "local x=10"}},
    {"WordsThatAreNoKeywords",
     "sh",
     "sh",
     {"/usr/bin/test -x file", "ls --set-x", "run() { return 0; }",
      "echo $if ${test} $(pwd)"}},
    {"AVariableNamedLikeAKeyword",
     "sh",
     "sh",
     {"test=1; if=2"},
     "the library takes a keyword before = as the keyword, not as the variable set",
     {"number[1] number[2]"}},
    {"Comments",
     "sh",
     "sh",
     {"x=1 # set x", "echo $# args ${#name} # two", "  # indented"}},
    {"StringsOnOneLine",
     "sh",
     "bash",
     {"echo \"a \\\"quoted\\\" word\" 'single' \"$HOME/x\"",
      "echo \\\"not a string\\\""}},
    {"AHashInsideAWordIsNoComment",
     "sh",
     "sh",
     {"url=http://x/a#top; echo done"},
     "the library starts a comment at any #, also inside a word",
     {"keyword[done]"}},
    {"ASingleQuoteHasNoEscapes",
     "sh",
     "sh",
     {"dir='C:\\'; echo $dir"},
     "the library reads \\' in single quotes as an escape and runs the string on",
     {"string['C:\\']"}},
    {"StringsOverLines", "sh", "sh", {"msg=\"one", "two\" ; exit"}},
    {"HereDocuments",
     "sh",
     "bash",
     {"cat <<EOF > out", "if this is text; then", "EOF", "cat <<-'END'", "\tdone $x",
      "\tEND", "exit 0"},
     "the library has no here-documents and lexes their lines as code",
     {"string[EOF]", "string[if this is text; then]", "string[EOF]", "string['END']",
      "string[\tdone $x]", "string[\tEND]", "keyword[exit] number[0]"}},
};

INSTANTIATE_TEST_SUITE_P(Shell, DifferentialTest, ::testing::ValuesIn(kShellSamples),
                         SampleName);

// Words such as setopt, autoload, foreach and print are only in the zsh table, so these lines
// would lex differently with MakeShellLexer. The word function stays plain here, because IsKeyword
// refuses it when a name follows.
const DifferentialSample kZshSamples[] = {
    {"AZshScript",
     "zsh",
     "zsh",
     {"#!/bin/zsh", "setopt extendedglob", "autoload -U compinit; compinit",
      "function greet { print \"hi $1\" }", "foreach x (a b c) echo $x; end",
      "zstyle ':completion:*' menu select", "cd /tmp && pwd"}},
};

// The same fixture is instantiated twice here, so the prefix Zsh has to differ from Shell.
INSTANTIATE_TEST_SUITE_P(Zsh, DifferentialTest, ::testing::ValuesIn(kZshSamples),
                         SampleName);

TEST(ShellLexerTest, AHereDocumentEndsAtItsWordAlone) {
  // The quotes around EOT are marked but are not part of the stored word, so the bare EOT closes
  // the here-document. Its body starts on the next line, which leaves the rest of the first to be
  // lexed as code, comment included. The indented EOT does not close it: the whole line must equal
  // the word, and leading tabs are dropped only after <<-.
  const std::string expected =
      "cat <<\"EOT\" | sort # sorted\n"
      "      sssss        cccccccc\n"
      "EOT is not its end\n"
      "ssssssssssssssssss\n"
      "  EOT\n"
      "sssss\n"
      "EOT\n"
      "sss\n"
      "echo <<< 'a string'\n"
      "         ssssssssss\n";
  const std::unique_ptr<Lexer> lexer = MakeShellLexer();
  EXPECT_EQ(Annotated(*lexer, TextOf(expected)), Trimmed(expected));
  // The state after the first line carries the word to another lexer.
  std::vector<Token> tokens;
  // The lexer has been used above, and LexLine acts on whatever state earlier lines left, so it
  // starts afresh.
  lexer->Restart();
  lexer->LexLine("cat <<EOT", tokens);
  // NewLexer hands on the keyword table alone; the open here-document arrives through
  // RestoreState.
  const std::unique_ptr<Lexer> other = lexer->NewLexer();
  other->RestoreState(lexer->SaveState());
  other->LexLine("EOT", tokens);
  // EOT has to match the carried word for LexLine to reset the state. With the mode but no word,
  // the here-document would stay open.
  EXPECT_TRUE(other->SaveState().SameAs(LexerState()));
}

}  // namespace
}  // namespace vekpage

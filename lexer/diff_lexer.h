#ifndef VEKPAGE_LEXER_DIFF_LEXER_H_
#define VEKPAGE_LEXER_DIFF_LEXER_H_

// Our lexer of unified diffs, and what tells a diff by its name or its first
// line.

#include <memory>
#include <string_view>

#include "lexer/lexer.h"

namespace vekpage {

// A lexer of unified diffs (git diff, diff -u) at the start of a file: file
// headers, hunk headers, added and removed lines, each line one run, counted
// by the hunk headers so that a removed "-- x" is no file header.
std::unique_ptr<Lexer> MakeDiffLexer();

// True when a file whose first line is `first_line` is a unified diff: it
// begins as git diff ("diff --git "), diff -u ("--- NAME"), a bare hunk
// ("@@ -"), Subversion ("Index: "), git format-patch ("From " and a commit
// hash) or git log -p and git show ("commit " and the hash) output does.
bool LooksLikeDiff(std::string_view first_line);

// True when the name of a file says it is a diff: its extension is .diff or
// .patch in any letter case.
bool IsDiffName(std::string_view file_name);

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_DIFF_LEXER_H_

// Our SQL lexer against source-highlight's, sample by sample
// (differential_test.h).

#include "lexer/sql_lexer.h"

#include <gtest/gtest.h>

#include "lexer/differential_test.h"

namespace vekpage {
namespace {

// A sample that stops after its source lines expects the two lexers to agree. One that differs
// adds the reason and the runs expected of ours, one string for each source line. Words without a
// run are left out, as n and c are in the CHECK line. In the last sample the backslash escapes
// nothing, so the string closes at the quote after it and the number 1 gets its own run.
const DifferentialSample kSqlSamples[] = {
    {"ATable",
     "sql",
     "sql",
     {"-- The users", "CREATE TABLE users (", "  id INT NOT NULL AUTO_INCREMENT,",
      "  name VARCHAR(64) DEFAULT 'none',", "  created TIMESTAMP,", "  PRIMARY KEY (id)",
      ");", "/* a comment", "   over lines */",
      "select name from users where id in (1, 2) and name like \"a%\"; # mysql",
      "INSERT INTO `users` VALUES (3, 'it''s');", "update users set id = 4.5e2;"}},
    {"StandardWordsTheLibraryLacks",
     "sql",
     "sql",
     {"BEGIN TRANSACTION; COMMIT; ROLLBACK;", "CASE WHEN x THEN 1 ELSE 2 END",
      "n INTEGER CONSTRAINT c CHECK (n > 0)"},
     "the library's SQL is MySQL's words and lacks the standard's transactions, CASE, "
     "INTEGER and CONSTRAINT",
     {"keyword[BEGIN] keyword[TRANSACTION] keyword[COMMIT] keyword[ROLLBACK]",
      "keyword[CASE] keyword[WHEN] keyword[THEN] number[1] keyword[ELSE] number[2] "
      "keyword[END]",
      "type[INTEGER] keyword[CONSTRAINT] keyword[CHECK] number[0]"}},
    {"ABackslashInAString",
     "sql",
     "sql",
     {"select 'C:\\' as root, 1;"},
     "the library reads \\' as an escape; SQL doubles a quote instead",
     {"keyword[select] string['C:\\'] keyword[as] number[1]"}},
};

// Each sample becomes a test of its own; gtest needs the names SampleName gives to be unique.
INSTANTIATE_TEST_SUITE_P(Sql, DifferentialTest, ::testing::ValuesIn(kSqlSamples),
                         SampleName);

}  // namespace
}  // namespace vekpage

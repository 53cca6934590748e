// Our HTML lexer against source-highlight's, sample by sample
// (differential_test.h).

#include <gtest/gtest.h>

#include "lexer/differential_test.h"
#include "lexer/xml_lexer.h"

namespace vekpage {
namespace {

// Rows with four values leave differs and expected empty, so both lexers must agree on them. A row
// that differs gives one expected string per line: plain text such as the z is left out, and
// <SCRIPT> and var show as one piece because they touch and are of one kind. The samples over
// several lines give the saved states something to carry, a comment, a tag, a script or a style;
// those on one line leave the script or style again within it.
const DifferentialSample kHtmlSamples[] = {
    {"APage",
     "html",
     "html",
     {"<!DOCTYPE html>", "<html lang=\"en\">", "<!-- a comment", "     over lines -->",
      "<head><meta charset='utf-8'><title>Tom &amp; Jerry</title></head>",
      "<body class=\"main\"", "      id=\"top\">", "  <p>a &lt; b &#60; c</p>", "  <br/>",
      "</body>", "</html>"}},
    {"AScriptBody",
     "html",
     "html",
     {"<script type=\"text/javascript\">", "  var x = 1; // one",
      "  function f(a) { return \"s\" + 'q'; }", "  /* a comment", "     over lines */",
      "</script>", "<p>after</p>"}},
    {"AScriptOnOneLine",
     "html",
     "html",
     {"<p>x</p><script>if (a < b) { return 2; }</script><b>y</b>"}},
    {"TheScriptEndsInAString",
     "html",
     "html",
     {"<SCRIPT>var s = \"</script>\";", "<i>z</i>"},
     "a page's parser ends a script at its </script> wherever it stands, a string too; "
     "the library runs the string on and never leaves the script",
     {"keyword[<SCRIPT>var] string[\"] keyword[</script>]",
      "keyword[<i>] keyword[</i>]"}},
    {"AStyleBody",
     "html",
     "html",
     {"<style media=\"screen\">", "  body { color: #ff0000; margin: 0 }",
      "  /* a comment", "     over lines */ .x { background: #fff }", "  // a line",
      "</style>", "<div>#not a colour</div>"}},
    {"AStyleOnOneLine", "html", "html", {"<style>p { color: #abc }</style><p>q</p>"}},
};

INSTANTIATE_TEST_SUITE_P(Html, DifferentialTest, ::testing::ValuesIn(kHtmlSamples),
                         SampleName);

}  // namespace
}  // namespace vekpage

// Our XML lexer against source-highlight's, sample by sample
// (differential_test.h).

#include "lexer/xml_lexer.h"

#include <gtest/gtest.h>

#include "lexer/differential_test.h"

namespace vekpage {
namespace {

// In the nested comment the first --> closes only the inner one, so "still out" is comment too.
// Our lexer gives CDATA no run of its own and sees <x> inside it as a tag; &#60; stays plain
// because its # is neither letter nor digit. In the last sample only 10 follows an =, so nowrap is
// a name again.
const DifferentialSample kXmlSamples[] = {
    {"ADocument",
     "xml",
     "xml",
     {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!DOCTYPE note SYSTEM \"note.dtd\">",
      "<!-- a comment", "     over lines -->", "<note id=\"7\" lang='en'>",
      "  <to>Tove &amp; Jani</to>", "  <empty/>", "  <body class=\"x\"",
      "        style=\"y\">text</body>", "  <br />", "</note>"}},
    {"NamesWithColonsAndDots",
     "xml",
     "xml",
     {"<xsl:template match=\"/\">", "<a.b-c x:y=\"1\"/>", "</xsl:template>"}},
    {"AValueOverLines", "xml", "xml", {"<p title=\"one", "two\">x</p>"}},
    {"NestedCommentsAndEntities",
     "xml",
     "xml",
     {"<!-- out <!-- in --> still out -->", "<![CDATA[ <x> ]]>", "a &lt; b &#60; c"}},
    {"AnUnquotedValue",
     "xml",
     "xml",
     {"<td width=10 nowrap>"},
     "the library runs a value without quotes on over the names after it",
     {"keyword[<td] type[width] string[10] type[nowrap] keyword[>]"}},
};

// One test for each sample, so a mismatch is reported under its sample's name.
INSTANTIATE_TEST_SUITE_P(Xml, DifferentialTest, ::testing::ValuesIn(kXmlSamples),
                         SampleName);

}  // namespace
}  // namespace vekpage

/*
 * Unit tests for the v XML helpers. Each reader takes a Poco DOM element parsed by the local Parse
 * helper, fills an out-parameter and returns whether a value was read. The writers send sanitized
 * elements to a stream. A null element or a missing attribute only returns false, and a failed
 * read leaves the out value as it was, except in XMLGetDouble's NaN case. The last test writes a
 * document, parses it back and checks that every written value reads back equal, which ties the
 * writers' output to the readers' input.
 */
#include "v/v_XML.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>

#include <gtest/gtest.h>
#include <utf8.h>

#include <cmath>
#include <sstream>

namespace MQ_TEST_FILE {

namespace {

using Poco::XML::Element;

// The parser is a local, but the returned AutoPtr holds a reference to the Document, so the
// document stays alive after the parser goes out of scope.
Poco::AutoPtr<Poco::XML::Document> Parse(const std::string& xml) {
    Poco::XML::DOMParser parser;
    return parser.parseString(xml);
}

} // namespace

TEST(XML, AttributeReaders) {
    // Numbers accept comma group separators, so '-1,024' reads as -1024, but '12ab' is rejected
    // whole. Booleans accept yes, OFF and 2, but not maybe.
    auto doc = Parse(
        "<e s='text' empty='' b1='yes' b2='OFF' b3='2' bad='maybe' i='-1,024' u='1,024' "
        "neg='-5' ul='12ab' d='0.5' dc='1,5' nan='x' f='0.25'/>");
    const Element* e = doc->documentElement();

    std::string s = "keep";
    EXPECT_TRUE(v::XMLGetString(e, "s", s));
    EXPECT_EQ(s, "text");
    // s is reset before the three failing calls so that the check below shows none of them wrote
    // it. An empty attribute counts as absent for strings.
    s = "keep";
    EXPECT_FALSE(v::XMLGetString(e, "empty", s));
    EXPECT_FALSE(v::XMLGetString(e, "absent", s));
    EXPECT_FALSE(v::XMLGetString(nullptr, "s", s));
    EXPECT_EQ(s, "keep");

    bool b = false;
    EXPECT_TRUE(v::XMLGetBool(e, "b1", b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(v::XMLGetBool(e, "b2", b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(v::XMLGetBool(e, "b3", b));
    EXPECT_TRUE(b);
    // A failed bool read keeps the last value, which is true from b3.
    EXPECT_FALSE(v::XMLGetBool(e, "bad", b));
    EXPECT_TRUE(b);

    int i = 7;
    EXPECT_TRUE(v::XMLGetInt(e, "i", i));
    EXPECT_EQ(i, -1024);
    EXPECT_FALSE(v::XMLGetInt(e, "ul", i));
    EXPECT_EQ(i, -1024);

    unsigned u = 7;
    EXPECT_TRUE(v::XMLGetUInt(e, "u", u));
    EXPECT_EQ(u, 1024u);
    u = 7;
    EXPECT_FALSE(v::XMLGetUInt(e, "ul", u));
    // A negative number fails for unsigned instead of wrapping, and so does an empty attribute.
    EXPECT_FALSE(v::XMLGetUInt(e, "neg", u));
    EXPECT_FALSE(v::XMLGetUInt(e, "empty", u));
    EXPECT_EQ(u, 7u);

    double d = 0;
    EXPECT_TRUE(v::XMLGetDouble(e, "d", d));
    EXPECT_EQ(d, 0.5);
    // The comma is taken as a group separator, not a decimal point, so '1,5' reads as 15.
    EXPECT_TRUE(v::XMLGetDouble(e, "dc", d));
    EXPECT_EQ(d, 15.0);
    // The parser's result is stored even when it fails.
    EXPECT_FALSE(v::XMLGetDouble(e, "nan", d));
    EXPECT_TRUE(std::isnan(d));
    d = 3;
    EXPECT_FALSE(v::XMLGetDouble(e, "absent", d));
    EXPECT_EQ(d, 3.0);

    float f = 9;
    EXPECT_TRUE(v::XMLGetFloat(e, "f", f));
    EXPECT_EQ(f, 0.25f);
    // Unlike XMLGetDouble, a failed float read keeps the value that was already there.
    EXPECT_FALSE(v::XMLGetFloat(e, "nan", f));
    EXPECT_EQ(f, 0.25f);
}

TEST(XML, NodeValueReaders) {
    // Element text goes through the same number parsing as attributes, so '1,000' gives 1000. An
    // empty element, or one that has child elements, fails.
    auto doc = Parse(
        "<r><b>on</b><i>42</i><u>1,000</u><d>2.5</d><f>x</f><empty/><nested><x>1</x></nested></r>");
    const Element* r = doc->documentElement();
    bool b = false;
    int i = 0;
    unsigned u = 0;
    double d = 0;
    float f = 1.5f;
    EXPECT_TRUE(v::XMLGetValueBool(r->getChildElement("b"), b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(v::XMLGetValueInt(r->getChildElement("i"), i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(v::XMLGetValueUInt(r->getChildElement("u"), u));
    EXPECT_EQ(u, 1000u);
    EXPECT_TRUE(v::XMLGetValueDouble(r->getChildElement("d"), d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(v::XMLGetValueFloat(r->getChildElement("f"), f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(v::XMLGetValueInt(r->getChildElement("empty"), i));
    EXPECT_FALSE(v::XMLGetValueInt(r->getChildElement("nested"), i));
    EXPECT_FALSE(v::XMLGetValueInt(nullptr, i));
    EXPECT_EQ(i, 42);
}

TEST(XML, TextAndChildElements) {
    // innerText joins the text of all descendants, so the root gives "12x" and the comment is
    // skipped. An element without text gives "" and still returns true.
    auto doc = Parse("<r><a>1</a><b/><a>2<i>x</i></a><!-- a --><empty/></r>");
    const Element* r = doc->documentElement();
    std::string text = "keep";
    EXPECT_FALSE(v::XMLGetText(nullptr, text));
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(v::XMLGetText(r->getChildElement("empty"), text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(v::XMLGetText(r, text));
    EXPECT_EQ(text, "12x");

    // Only direct children match: the i inside the second a is not found from the root.
    const auto as = v::XMLGetChildElements(r, "a");
    ASSERT_EQ(as.size(), 2u);
    EXPECT_EQ(as[0]->innerText(), "1");
    EXPECT_EQ(as[1]->innerText(), "2x");
    EXPECT_TRUE(v::XMLGetChildElements(r, "i").empty());
    EXPECT_TRUE(v::XMLGetChildElements(nullptr, "a").empty());
}

TEST(XML, ColorReader) {
    // Each of the r, g, b and a children is read on its own, and only values that parse are
    // stored, so g alone changes one channel and b='x' keeps the old blue. An element with none of
    // them, or with no children at all, fails.
    auto doc = Parse("<r><c><g>0.25</g></c><all><r>1</r><g>0.5</g><b>x</b><a>0</a></all>"
                     "<none><q>1</q></none><leer/></r>");
    const Element* r = doc->documentElement();
    v::Color c(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_TRUE(v::XMLGetColor(r->getChildElement("c"), c));
    EXPECT_EQ(c, v::Color(0.1f, 0.25f, 0.3f, 0.4f));
    EXPECT_TRUE(v::XMLGetColor(r->getChildElement("all"), c));
    EXPECT_EQ(c, v::Color(1.0f, 0.5f, 0.3f, 0.0f));
    EXPECT_FALSE(v::XMLGetColor(r->getChildElement("none"), c));
    EXPECT_FALSE(v::XMLGetColor(r->getChildElement("leer"), c));
    EXPECT_FALSE(v::XMLGetColor(nullptr, c));
    EXPECT_EQ(c, v::Color(1.0f, 0.5f, 0.3f, 0.0f));
}

TEST(XML, AlignmentAndSizingReaders) {
    auto doc = Parse("<r><a1><h>center</h></a1><a2><h>Right</h><v>bottom</v></a2>"
                     "<a3><h>none</h><v></v></a3><a4><x/></a4>"
                     "<s1><h>FiLL</h><vw>2.5</vw></s1><s2><v>wrap</v><hw>abc</hw></s2>"
                     "<s3><x/></s3></r>");
    const Element* r = doc->documentElement();
    // Names match without regard to case ('Right'). A missing v keeps the old value, as a1 keeps
    // 3, while 'none' and an empty v both give 0. An element with neither h nor v fails.
    v::GUILayoutAlignment a{3, 3};
    EXPECT_TRUE(v::XMLGetAlignment(r->getChildElement("a1"), a));
    EXPECT_EQ(a, (v::GUILayoutAlignment{2, 3}));
    EXPECT_TRUE(v::XMLGetAlignment(r->getChildElement("a2"), a));
    EXPECT_EQ(a, (v::GUILayoutAlignment{3, 3}));
    EXPECT_TRUE(v::XMLGetAlignment(r->getChildElement("a3"), a));
    EXPECT_EQ(a, (v::GUILayoutAlignment{0, 0}));
    a = {1, 1};
    EXPECT_FALSE(v::XMLGetAlignment(r->getChildElement("a4"), a));
    EXPECT_FALSE(v::XMLGetAlignment(nullptr, a));
    EXPECT_EQ(a, (v::GUILayoutAlignment{1, 1}));

    // hw='abc' does not parse and leaves the third field at 1.0, yet the element still counts as
    // read because v parsed.
    v::GUILayoutSizing s{1, 1, 1.0f, 1.0f};
    EXPECT_TRUE(v::XMLGetSizing(r->getChildElement("s1"), s));
    EXPECT_EQ(s, (v::GUILayoutSizing{2, 1, 1.0f, 2.5f}));
    EXPECT_TRUE(v::XMLGetSizing(r->getChildElement("s2"), s));
    EXPECT_EQ(s, (v::GUILayoutSizing{2, 3, 1.0f, 2.5f}));
    EXPECT_FALSE(v::XMLGetSizing(r->getChildElement("s3"), s));
    EXPECT_FALSE(v::XMLGetSizing(nullptr, s));
}

TEST(XML, ParseSizingMode) {
    struct Case {
        const char* text;
        int mode;
    } cases[] = {{"fixed", 1}, {"FiLl", 2}, {"WRAP", 3}, {"", 0}, {"stretch", 0}, {" fill", 0}};
    for (const Case& c : cases) EXPECT_EQ(v::ParseSizingMode(c.text), c.mode) << c.text;
}

// Control characters such as form feed, NUL, 0x01 and 0x1F are removed, while tab, line feed and
// carriage return stay. XML special characters are not escaped here, valid multi-byte UTF-8 passes
// through, and malformed input throws the utf8 library's exceptions.
TEST(XML, SanitizeText) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a\fb", "ab"},
        {std::string("a\0b", 3), "ab"},
        {"\t\n\r x", "\t\n\r x"},
        {"\x01\x1F", ""},
        {"<&>\"'", "<&>\"'"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFE, U+FFFF dropped
        {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(v::XMLSanitizeText(c.text), c.expected);
    EXPECT_THROW(v::XMLSanitizeText("a\xFF"), utf8::invalid_utf8);
    EXPECT_THROW(v::XMLSanitizeText("a\xE2\x82"), utf8::not_enough_room);
    EXPECT_THROW(v::XMLSanitizeText("\xED\xA0\x80"), utf8::invalid_code_point);
}

TEST(XML, Writers) {
    std::ostringstream out;
    // Element text is sanitized, so the form feed goes, and so is CDATA content, where 0x01 goes.
    // Floats are written with six significant digits, so 0.1234567 becomes 0.123457.
    v::XMLWriteElement("name", "a\fb", out, "\n");
    v::XMLWriteCDATAElement("port", "Port\x01 1", out, "\n");
    v::XMLWriteFloatElement("w", 0.1234567f, out, "");
    EXPECT_EQ(out.str(), "<name>ab</name>\n<port><![CDATA[Port 1]]></port>\n<w>0.123457</w>");

    std::ostringstream color;
    v::XMLWriteColor("c", v::Color(1.0f, 0.5f, 0.25f, 0.0f), color, "\n");
    EXPECT_EQ(color.str(), "<c>\n<r>1</r>\n<g>0.5</g>\n<b>0.25</b>\n<a>0</a>\n</c>\n");

    std::ostringstream align;
    // A value outside the named range is written as NONE, as the vertical 7 is here, while the
    // horizontal 2 is written as CENTER.
    v::XMLWriteAlignment("al", v::GUILayoutAlignment{2, 7}, align, "\n");
    EXPECT_EQ(align.str(), "<al>\n<h>CENTER</h>\n<v>NONE</v>\n</al>\n");

    std::ostringstream bad;
    // The element writer throws the same exception for invalid UTF-8 that XMLSanitizeText does.
    EXPECT_THROW(v::XMLWriteElement("x", "\xFF", bad, "\n"), utf8::invalid_utf8);
}

TEST(XML, WrittenDocumentReadsBack) {
    std::ostringstream out;
    out << "<doc>\n";
    // The trailing form feed is removed when the text is sanitized, so the text read back does not
    // have it.
    v::XMLWriteElement("text", "a < b && c > d\f", out, "\n");
    // This text contains ]]>, which cannot stand inside a single CDATA section, so reading it back
    // intact shows the writer copes with it.
    v::XMLWriteCDATAElement("cdata", "x]]>y <&>", out, "\n");
    v::XMLWriteColor("color", v::Color(0.25f, 0.5f, 0.75f, 1.0f), out, "\n");
    // Every pair of horizontal and vertical values from 0 to 3 must read back exactly, so each
    // name written for these values is one that the reader accepts.
    for (int h = 0; h <= 3; ++h) {
        for (int vert = 0; vert <= 3; ++vert) {
            v::XMLWriteAlignment("al" + std::to_string(h) + std::to_string(vert),
                                 v::GUILayoutAlignment{h, vert}, out, "\n");
        }
    }
    out << "</doc>\n";

    auto doc = Parse(out.str());
    const Element* root = doc->documentElement();
    std::string text;
    ASSERT_TRUE(v::XMLGetText(root->getChildElement("text"), text));
    EXPECT_EQ(text, "a < b && c > d");
    ASSERT_TRUE(v::XMLGetText(root->getChildElement("cdata"), text));
    EXPECT_EQ(text, "x]]>y <&>");
    v::Color c;
    ASSERT_TRUE(v::XMLGetColor(root->getChildElement("color"), c));
    EXPECT_EQ(c, v::Color(0.25f, 0.5f, 0.75f, 1.0f));
    for (int h = 0; h <= 3; ++h) {
        for (int vert = 0; vert <= 3; ++vert) {
            v::GUILayoutAlignment a{9, 9};
            ASSERT_TRUE(v::XMLGetAlignment(
                root->getChildElement("al" + std::to_string(h) + std::to_string(vert)), a));
            EXPECT_EQ(a, (v::GUILayoutAlignment{h, vert}));
        }
    }
}

}  // namespace MQ_TEST_FILE

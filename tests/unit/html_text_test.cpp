/*
 * Checks that v::HTMLToDisplayText turns an HTML fragment into the expected display text, with the
 * pre flag changing how blank lines and heading ends are handled. The table test pins each
 * expected output for both the converter and htmlref::ToDisplayText, the regular-expression
 * reference. The random test builds documents from tag-like pieces and requires the converter to
 * equal the reference for both flags, skipping only documents where the reference throws.
 */
#include "html_reference.h"

#include <Poco/Exception.h>

#include "v/v_HTMLText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// A single escape byte, used to delimit the size markers of headings in the expected text.
const std::string ESC = "\x1b";

// Expected form of a heading, for example Big("s+8", "T") is ESC "s+8" ESC "T" ESC "s" ESC; the
// table gives h1, h2 and h5 the size s+8, h3 s+6, h4 s+3 and h6 s+2.
std::string Big(const std::string& size, const std::string& text) { return ESC + size + ESC + text + ESC + "s" + ESC; }

TEST(HTMLText, DocumentTable) {
    struct Case {
        const char* html;
        bool pre;
        std::string text;
    };
    // Every output begins with a line feed, even for empty input; tags are dropped before &lt; and
    // &gt; are decoded, a span from '<' to a later '>' counts as a tag even in plain text, and a
    // lone '<' with no '>' after it stays.
    const Case cases[] = {
        {"<h2>Title</h2><p>Text</p>", false, "\n" + Big("s+8", "Title") + "\nText"},
        {"<li>one</li><li>two</li>", false, "\n- one - two"},
        {"x\n<li>one</li>\n<li>two</li>", false, "\nx\n - one\n - two"},
        {"ab<li>x</li>", false, "\n- x"},
        {"&amp; &lt;b&gt; &quot;", false, "\n&amp; <b> &quot;"},
        {"<b>&lt;i&gt;</b>", false, "\n<i>"},
        {"\xe2\x80\xa2 item", false, "\n- item"},
        {"", false, "\n"},
        {"   \n\t\n", false, "\n"},
        {"a\n\n  \n\tb\n", false, "\na\n\tb"},
        {"a\r\n\r\n\r\nb", false, "\na\r\nb"},
        {"a\n\nb</p>c", true, "\na\n\nbc"},
        {"<h1>T</h1>next", true, "\n" + Big("s+8", "T") + "next"},
        {"<h1>T</h1>next", false, "\n" + Big("s+8", "T") + "\nnext"},
        {"<H3 class=\"x\">A</H3><h4>B</h4><h5>C</h5><h6>D</h6>", true,
         "\n" + Big("s+6", "A") + "\n" + Big("s+3", "B") + "\n" + Big("s+8", "C") + "\n" + Big("s+2", "D")},
        {"<html><head><title>x</title></head><BODY bgcolor=1>in<!-- c --> side</body>tail</html>", false,
         "\nin side"},
        {"a<script type=x>if (a<b) x();</script>b<style>p{}</style>c", false, "\nabc"},
        {"a<!-- never closed <b>b", false, "\nab"},
        {"a<!-- never closed b", false, "\na<!-- never closed b"},
        {"<h1>no end", false, "\nno end"},
        {"1 < 2 and 3 > 2", false, "\n1  2"},
        {"a < b", false, "\na < b"},
        {"<p>one</p>\n\n<p>two</p>", false, "\none\n\ntwo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::HTMLToDisplayText(c.html, c.pre), c.text) << c.html << " pre=" << c.pre;
        // The reference runs over the same table, so a wrong reference cannot hide behind the
        // random comparison.
        EXPECT_EQ(htmlref::ToDisplayText(c.html, c.pre), c.text) << "reference: " << c.html;
    }
}

// Random documents of tag-like pieces: the single-pass converter agrees with the regular
// expressions it stands for.
TEST(HTMLText, AgreesWithTheRegularExpressionsOnRandomDocuments) {
    const std::vector<std::string> pieces = {
        "<body>", "<BODY class=a>", "</body>", "</Body>", "<body", "<!--", "-->", "<!", "->", "<script>",
        "</script>", "/script>", "<style>", "</style>", "<li>", "</li>", "<LI>", "</Li>", "<h1>", "</h1>",
        "<h2 id=x>", "</h2>", "<h3>", "</h3>", "<h4>", "</h4>", "<h5>", "</h5>", "<h6>", "</h6>", "<h1",
        "<p>", "</p>", "<p/>", "</P>", "&lt;", "&gt;", "&amp;", "\xe2\x80\xa2", "\n", "\r\n", "\r", " ",
        "\t", "  \n", "word", "ab", "_", "9", ">", "<", "\xc3\xa9", "$1", "\x1b", "\v", "\f", "-"};
    // Fixed seed, so a failing document comes back on every run.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    // From 0 to 24 pieces, so empty documents are included.
    std::uniform_int_distribution<int> length(0, 24);
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string doc;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) doc += pieces[pick(rng)];
        for (bool pre : {false, true}) {
            std::string expected;
            try {
                expected = htmlref::ToDisplayText(doc, pre);
            } catch (const Poco::Exception&) {
                // Skips only this flag for this document; the other flag is still compared.
                continue;
            }
            ++compared;
            ASSERT_EQ(v::HTMLToDisplayText(doc, pre), expected) << "document: [" << doc << "] pre=" << pre;
        }
    }
    // 20000 rounds of two flags allow at most 40000 comparisons, so fewer than 1000 may be skipped
    // and the test cannot pass by skipping nearly everything.
    EXPECT_GT(compared, 39000);
}

} // namespace

}  // namespace MQ_TEST_FILE

#include "v/v_UTF8.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

const std::string kEAcute = "\xC3\xA9";
const std::string kAEB = "a" + kEAcute + "b";  // four bytes, three code points
const std::string kFFFD = "\xEF\xBF\xBD";

} // namespace

TEST(UTF8, ValidityAndLength) {
    struct Case {
        std::string text;
        bool valid;
        std::size_t length;
    } cases[] = {
        {"", true, 0},
        {"abc", true, 3},
        {kAEB, true, 3},
        {"\xE2\x82\xAC", true, 1},          // euro sign
        {"\xF0\x9F\x98\x80", true, 1},      // four-byte form
        {"\x80", false, 0},                 // lone continuation byte
        {"a\xFF" "b", false, 0},            // invalid lead byte
        {"a\xE2\x82", false, 0},            // cut off by the end
        {"\xC0\xAF", false, 0},             // overlong
        {"\xED\xA0\x80", false, 0},         // surrogate
        {"\xF4\x90\x80\x80", false, 0},     // above U+10FFFF
        // Long ASCII runs before, between and after sequences.
        {"abcdefghijklmnop", true, 16},
        {"abcdefgh\xC3\xA9" "abcdefgh", true, 17},
        {"abcdefghijklmno\xFF", false, 0},
        {"abcdefg\xE2\x82", false, 0},
        {"abcdefghijklmnopqrstuvwx\x80yz", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::UTF8IsValid(c.text), c.valid) << v::UTF8ReplaceInvalid(c.text);
        EXPECT_EQ(v::UTF8Length(c.text), c.length) << v::UTF8ReplaceInvalid(c.text);
    }
}

TEST(UTF8, IteratorsDecodeAndThrow) {
    std::string text = kAEB;
    std::vector<std::uint32_t> cps;
    for (auto it = v::UTF8Begin(text); it != v::UTF8End(text); ++it) cps.push_back(*it);
    EXPECT_EQ(cps, (std::vector<std::uint32_t>{'a', 0xE9, 'b'}));

    const std::string& constText = text;
    auto cit = v::UTF8End(constText);
    --cit;
    EXPECT_EQ(*cit, static_cast<std::uint32_t>('b'));

    const std::string bad = "a\xFF";
    auto it = v::UTF8Begin(bad);
    ++it;
    EXPECT_THROW(*it, utf8::invalid_utf8);
    EXPECT_THROW(++it, utf8::invalid_utf8);
    const std::string cut = "\xE2\x82";
    EXPECT_THROW(*v::UTF8Begin(cut), utf8::not_enough_room);
    const std::string surrogate = "\xED\xA0\x80";
    EXPECT_THROW(*v::UTF8Begin(surrogate), utf8::invalid_code_point);

    const std::string other = kAEB;
    try {
        (void)(v::UTF8Begin(constText) == v::UTF8Begin(other));
        FAIL() << "comparing iterators of different texts must throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Comparing utf-8 iterators defined with different ranges");
    }
}

TEST(UTF8, Substring) {
    struct Case {
        std::string text;
        std::int64_t start;
        std::int64_t count;
        std::string expected;
    } cases[] = {
        {kAEB, 1, 1, kEAcute},
        {kAEB, 1, -1, kEAcute + "b"},
        {kAEB, 0, 2, "a" + kEAcute},
        {kAEB, 0, 3, kAEB},
        {kAEB, 3, 1, ""},
        {kAEB, 3, -1, ""},
        {kAEB, 4, 1, ""},
        {kAEB, -1, 1, ""},
        {kAEB, 2, 0, ""},
        // A count that reaches past the end but is below the whole count gives nothing; one at
        // or above the whole count takes the rest.
        {kAEB, 2, 2, ""},
        {kAEB, 2, 3, "b"},
        // The largest unsigned count arrives as -1.
        {kAEB, 1, static_cast<std::int64_t>(SIZE_MAX), kEAcute + "b"},
        // Invalid text before the start position gives the empty string.
        {"\xFF" "ab", 1, 1, ""},
        // Invalid text after the start: the whole text's length is 0, so every count takes
        // the rest.
        {"ab\xFF", 1, 1, "b\xFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::UTF8Substring(c.text, c.start, c.count), c.expected)
            << c.start << "," << c.count;
    }
}

TEST(UTF8, Insert) {
    struct Case {
        std::string text;
        std::int64_t index;
        std::string expected;
    } cases[] = {
        {"a" + kEAcute, 0, "x" + std::string("a") + kEAcute},
        {"a" + kEAcute, 1, "ax" + kEAcute},
        {"a" + kEAcute, 2, "a" + kEAcute + "x"},
        {"a" + kEAcute, 3, "a" + kEAcute},
        {"a" + kEAcute, -1, "a" + kEAcute},
        {"", 0, "x"},
        {"", 1, ""},
        // An invalid sequence before the index leaves the text alone...
        {"\xFF" "a", 2, "\xFF" "a"},
        // ...one after it does not matter.
        {"a\xFF", 1, "ax\xFF"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        v::UTF8Insert(text, "x", c.index);
        EXPECT_EQ(text, c.expected) << c.index;
    }
    // The inserted text is not checked.
    std::string text = "ab";
    v::UTF8Insert(text, "\xFF", 1);
    EXPECT_EQ(text, "a\xFF" "b");
}

TEST(UTF8, Erase) {
    struct Case {
        std::string text;
        std::int64_t start;
        std::int64_t count;
        std::string expected;
    } cases[] = {
        {kAEB, 1, 1, "ab"},
        {kAEB, 1, -1, "a"},
        {kAEB, 1, 5, kAEB},
        {kAEB, 1, 0, kAEB},
        {kAEB, 0, -1, ""},
        {kAEB, 0, 3, ""},
        {kAEB, 3, -1, kAEB},
        {kAEB, 4, -1, kAEB},
        {kAEB, -1, 1, kAEB},
        {"a\xFF" "b", 1, 2, "a\xFF" "b"},
        {"a\xFF" "b", 0, 1, "\xFF" "b"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        v::UTF8Erase(text, c.start, c.count);
        EXPECT_EQ(text, c.expected) << c.start << "," << c.count;
    }
}

TEST(UTF8, Reverse) {
    EXPECT_EQ(v::UTF8Reverse("a" + kEAcute), kEAcute + "a");
    EXPECT_EQ(v::UTF8Reverse("x"), "x");
    EXPECT_EQ(v::UTF8Reverse(""), "");
    EXPECT_EQ(v::UTF8Reverse("ab\xF0\x9F\x98\x80" "c"), "c\xF0\x9F\x98\x80" "ba");
    EXPECT_THROW(v::UTF8Reverse("\x80" "a"), utf8::invalid_utf8);
    EXPECT_THROW(v::UTF8Reverse("a\xE2\x82"), utf8::not_enough_room);
    EXPECT_THROW(v::UTF8Reverse("a\xED\xA0\x80"), utf8::invalid_code_point);
}

TEST(UTF8, ReplaceInvalid) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a\xFF" "b", "a" + kFFFD + "b"},
        {"a\xE2\x82", "a" + kFFFD},
        {"", ""},
        {kAEB, kAEB},
        {"\x80\x80", kFFFD + kFFFD},
        // An overlong form is replaced once together with its continuation bytes.
        {"\xC0\xAF" "z", kFFFD + "z"},
        {"\xED\xA0\x80" "z", kFFFD + "z"},
    };
    for (const Case& c : cases) {
        std::string out = v::UTF8ReplaceInvalid(c.text);
        EXPECT_EQ(out, c.expected);
        EXPECT_TRUE(v::UTF8IsValid(out));
    }
}

TEST(UTF8, ToASCII) {
    EXPECT_EQ(v::UTF8ToASCII(kAEB), "ab");
    EXPECT_EQ(v::UTF8ToASCII("a\xFF" "b"), "a");
    EXPECT_EQ(v::UTF8ToASCII(""), "");
}

TEST(UTF8, UTF16RoundTrip) {
    const std::string text = "a" + kEAcute + "\xE2\x82\xAC" "\xF0\x9F\x98\x80";
    Poco::UTF16String u16 = v::UTF8ToUTF16(text);
    ASSERT_EQ(u16.size(), 5u);
    EXPECT_EQ(u16[0], 'a');
    EXPECT_EQ(u16[1], 0xE9);
    EXPECT_EQ(u16[2], 0x20AC);
    EXPECT_EQ(u16[3], 0xD83D);
    EXPECT_EQ(u16[4], 0xDE00);
    EXPECT_EQ(v::UTF16ToUTF8(u16), text);
    EXPECT_TRUE(v::UTF8ToUTF16("").empty());
    // A broken surrogate pair cannot be converted and becomes a question mark.
    Poco::UTF16String lone;
    lone += static_cast<Poco::UTF16Char>('x');
    lone += static_cast<Poco::UTF16Char>(0xD800);
    lone += static_cast<Poco::UTF16Char>('y');
    const std::string converted = v::UTF16ToUTF8(lone);
    EXPECT_EQ(converted.substr(0, 2), "x?");
    EXPECT_TRUE(v::UTF8IsValid(converted));
}

}  // namespace MQ_TEST_FILE

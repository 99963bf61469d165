/*
 * Tests the string helpers: counting leading characters, two 32-bit hashes, uppercase hex
 * encoding, padding to a width, tab expansion and splitting into chunks. Most tests loop over a
 * table of cases and print the input on failure.
 */
#include "v/v_String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MQ_TEST_FILE {

TEST(String, CountLeadingChars) {
    struct Case {
        std::string text;
        char c;
        std::size_t expected;
    } cases[] = {
        {"  x", ' ', 2}, {"x  ", ' ', 0}, {"", ' ', 0}, {"aaa", 'a', 3}, {"\t\tb", '\t', 2},
    };
    for (const Case& c : cases) {
        // Counting stops at the first other character, so text that only ends with the character
        // gives 0.
        EXPECT_EQ(v::CountLeadingChars(c.text, c.c), c.expected) << "'" << c.text << "'";
    }
}

TEST(String, Hashes) {
    // The empty string returns each hash's seed: 5381 for DJB2, 0 for SDBM.
    EXPECT_EQ(v::HashStringDJB2(""), 5381u);
    EXPECT_EQ(v::HashStringSDBM(""), 0u);
    // "a": 5381 * 33 + 97, and 0 * 65599 + 97.
    EXPECT_EQ(v::HashStringDJB2("a"), 5381u * 33u + 97u);
    EXPECT_EQ(v::HashStringSDBM("ab"), 97u * 65599u + 98u);
    // Bytes from 0x80 enter as negative values.
    EXPECT_EQ(v::HashStringDJB2("\x80"), 5381u * 33u - 128u);
    // 0xFF enters as -1, so the result is 97 * 65599 - 1.
    EXPECT_EQ(v::HashStringSDBM("a\xFF"), 97u * 65599u - 1u);
    // Wrap-around modulo 2^32 on a longer text.
    std::uint32_t h = 5381;
    // The reference uses the same recurrence in uint32_t, so its overflow wraps just like the
    // function's does.
    for (char c : std::string("The quick brown fox")) h = h * 33u + static_cast<std::uint32_t>(c);
    EXPECT_EQ(v::HashStringDJB2("The quick brown fox"), h);
}

TEST(String, ToHexString) {
    // The explicit length 3 keeps the leading NUL byte; each byte becomes two uppercase hex
    // digits.
    EXPECT_EQ(v::ToHexString(std::string("\x00\x7F\xF0", 3)), "007FF0");
    EXPECT_EQ(v::ToHexString(""), "");
    EXPECT_EQ(v::ToHexString("\xab\x0c"), "AB0C");
}

TEST(String, PadString) {
    struct Case {
        std::string text;
        std::size_t width;
        bool atEnd;
        std::string expected;
    } cases[] = {
        {"ab", 4, true, "ab.."}, {"ab", 4, false, "..ab"}, {"ab", 1, true, "ab"},
        {"ab", 2, false, "ab"},  {"", 3, true, "..."},
    };
    for (const Case& c : cases) {
        // A width at or below the text length leaves the text as it is, and the copying and
        // in-place forms must agree on every case.
        EXPECT_EQ(v::PadString(c.text, '.', c.width, c.atEnd), c.expected);
        std::string inPlace = c.text;
        v::PadStringInPlace(inPlace, '.', c.width, c.atEnd);
        EXPECT_EQ(inPlace, c.expected);
    }
}

TEST(String, ExpandTabs) {
    struct Case {
        std::string text;
        std::size_t tabWidth;
        std::size_t column;
        std::string expected;
    } cases[] = {
        {"\t", 4, 0, "    "},
        {"ab\t", 4, 0, "ab  "},
        {"abcd\tx", 4, 0, "abcd    x"},
        {"ab\n\t", 4, 0, "ab\n    "},
        {"\t", 4, 2, "  "},
        // After a line feed the column is 0, not the start column.
        {"\n\t", 4, 2, "\n    "},
        // Columns count bytes: the two-byte e-acute moves the column by two.
        {"\xC3\xA9\t", 4, 0, "\xC3\xA9  "},
        {"a\tb\tc", 8, 0, "a       b       c"},
        {"", 4, 0, ""},
    };
    // A tab pads to the next multiple of the tab width: "ab" ends at column 2, so the tab adds 2
    // spaces; "abcd" ends at 4, so it adds a full 4; a start column of 2 leaves room for only 2.
    for (const Case& c : cases) {
        EXPECT_EQ(v::ExpandTabs(c.text, c.tabWidth, c.column), c.expected) << "'" << c.text << "'";
    }
}

TEST(String, SplitIntoChunks) {
    EXPECT_EQ(v::SplitIntoChunks("0123456789", 4),
              (std::vector<std::string>{"0123", "4567", "89"}));
    EXPECT_EQ(v::SplitIntoChunks("abc", 4), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(v::SplitIntoChunks("abcdefgh", 4), (std::vector<std::string>{"abcd", "efgh"}));
    // A chunk size of 0 and an empty input both give an empty vector.
    EXPECT_TRUE(v::SplitIntoChunks("abc", 0).empty());
    EXPECT_TRUE(v::SplitIntoChunks("", 4).empty());
}

}  // namespace MQ_TEST_FILE

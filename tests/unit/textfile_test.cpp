/*
 * Tests the text file helpers. Reading keeps bytes as stored, writing replaces the whole file,
 * missing paths throw, line endings are converted, and HashCombine5 mixes its arguments.
 */
#include "v/v_File.h"
#include "v/v_TextFile.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <set>

namespace MQ_TEST_FILE {

// ReadFileText leaves CR LF untouched; only the explicit conversion turns it into LF.
TEST(TextFile, ReadKeepsBytesOnLinux) {
    ScratchDir dir;
    const std::string path = dir.File("crlf.txt");
    v::WriteFile("a\r\nb", path);
    EXPECT_EQ(v::ReadFileText(path), "a\r\nb");
    EXPECT_EQ(v::ConvertLineEndingsToLF(v::ReadFileText(path)), "a\nb");
}

// The second write must truncate: reading the raw bytes back gives only the shorter text with its
// CR LF and nothing of the first.
TEST(TextFile, WriteTruncatesLongerFile) {
    ScratchDir dir;
    const std::string path = dir.File("t.txt");
    v::WriteFileText("a much longer text than the next one\n", path);
    v::WriteFileText("short\r\n", path);
    EXPECT_EQ(v::ReadFile(path), "short\r\n");
}

TEST(TextFile, MissingFileRaises) {
    ScratchDir dir;
    EXPECT_ANY_THROW(v::ReadFileText(dir.File("missing.txt")));
    EXPECT_ANY_THROW(v::WriteFileText("x", dir.File("no/such/dir.txt")));
}

// Each CR LF pair and each lone CR become one LF, so an LF followed by a CR gives two LFs. Other
// bytes pass through unchanged, and the native form is expected to match the LF form here.
TEST(TextFile, LineEndingConversion) {
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"a\r\nb", "a\nb"},     {"a\rb", "a\nb"},     {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"},   {"", ""},             {"a\n", "a\n"},
        {"\r", "\n"},           {"x\r\n\r\n", "x\n\n"}, {"\x01\xFF\t", "\x01\xFF\t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::ConvertLineEndingsToLF(c.text), c.expected);
        EXPECT_EQ(v::ConvertLineEndingsToNative(c.text), c.expected);
        std::string inPlace = c.text;
        v::ConvertLineEndingsToLFInPlace(inPlace);
        EXPECT_EQ(inPlace, c.expected);
    }
}

// The expected value is rebuilt by hand. It starts from the first argument, sign-extended, times K
// plus G. Each of the four remaining zeros then mixes in as h ^= G + (h << 6) + (h >> 2). With all
// zeros the start is just G.
TEST(TextFile, HashCombine5) {
    const std::uint64_t K = 2654435761ull, G = 0x9E3779B9ull;
    std::uint64_t h = G;
    for (int i = 0; i < 4; ++i) h ^= G + (h << 6) + (h >> 2);
    EXPECT_EQ(v::HashCombine5(0, 0, 0, 0, 0), h);

    // Negative values are sign-extended.
    std::uint64_t n = static_cast<std::uint64_t>(-1) * K + G;
    for (int i = 0; i < 4; ++i) n ^= G + (n << 6) + (n >> 2);
    EXPECT_EQ(v::HashCombine5(-1, 0, 0, 0, 0), n);

    // Each key below must hash apart from all zeros and from every other key. The keys are a one
    // in each slot and both orderings of 1 to 5.
    std::set<std::uint64_t> seen = {v::HashCombine5(0, 0, 0, 0, 0)};
    const std::int32_t keys[][5] = {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0},
                                    {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}, {1, 2, 3, 4, 5},
                                    {5, 4, 3, 2, 1}};
    for (const auto& k : keys) {
        EXPECT_TRUE(seen.insert(v::HashCombine5(k[0], k[1], k[2], k[3], k[4])).second)
            << k[0] << k[1] << k[2] << k[3] << k[4];
    }
}

}  // namespace MQ_TEST_FILE

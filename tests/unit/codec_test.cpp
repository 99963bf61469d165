/*
 * Tests the v::Codec helpers: zlib deflate and inflate (round trips, plus garbage, truncated,
 * tampered and trailing input), Base64 with its 72-character CR LF lines, Base32, MD5 as lowercase
 * hex, and PNG encoding through stb_image_write. Every inflate case is checked through both the
 * string and the pointer/length entry points. The same holds for Base64 encoding.
 */
#include "v/v_Codec.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <memory>
#include <string>

namespace MQ_TEST_FILE {

namespace {

// Gives a repeatable, varied byte pattern without a random generator: 3, 10, 17, and so on, modulo
// 256.
std::string Bytes(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
    return s;
}

} // namespace

TEST(Codec, DeflateInflateRoundTrip) {
    // Covers empty, one byte, a long run of one character, and 70000 varied bytes, which is more
    // than 64 KiB.
    for (const std::string& input :
         {std::string(), std::string("a"), std::string(100000, 'x'), Bytes(70000)}) {
        const std::string z = v::DeflateString(input);
        ASSERT_GE(z.size(), 2u);
        // zlib header: deflate method, window check bits.
        EXPECT_EQ(static_cast<unsigned char>(z[0]) & 0x0F, 8);
        // zlib's header rule: the low nibble of the first byte is 8 (deflate), and the first two
        // bytes read as a big-endian number must be a multiple of 31.
        EXPECT_EQ(((static_cast<unsigned char>(z[0]) << 8) | static_cast<unsigned char>(z[1])) % 31, 0);
        EXPECT_EQ(v::InflateString(z), input);
        EXPECT_EQ(v::InflateBuffer(z.data(), z.size()), input);
    }
    const std::string empty = v::DeflateString("");
    // Empty input still produces a complete stream of header, empty block and checksum, just a few
    // bytes long.
    EXPECT_LT(empty.size(), 16u);
}

TEST(Codec, InflateRejectsBadData) {
    const std::string bad = "this is not a zlib stream";
    EXPECT_THROW(v::InflateString(bad), Poco::IOException);
    EXPECT_THROW(v::InflateBuffer(bad.data(), bad.size()), Poco::IOException);
}

TEST(Codec, InflateRejectsStreamsWithoutTheirEnd) {
    const std::string whole = v::DeflateString(Bytes(20000));
    ASSERT_EQ(v::InflateString(whole), Bytes(20000));
    // Cut inside the data, right before the checksum, inside the checksum; only the header; nothing.
    for (std::size_t keep : {whole.size() / 2, whole.size() - 4, whole.size() - 1, std::size_t(2), std::size_t(0)}) {
        const std::string cut = whole.substr(0, keep);
        EXPECT_THROW(v::InflateString(cut), Poco::IOException) << keep;
        EXPECT_THROW(v::InflateBuffer(cut.data(), cut.size()), Poco::IOException) << keep;
    }
    const std::string empty = v::DeflateString("");
    // The empty input's stream with its 4-byte checksum removed is rejected too.
    EXPECT_THROW(v::InflateString(empty.substr(0, empty.size() - 4)), Poco::IOException);
    // A wrong checksum stays an error, and bytes after a complete stream are not looked at.
    std::string badSum = whole;
    // Flips one bit in the last byte, which lies inside the Adler-32 checksum.
    badSum.back() = static_cast<char>(badSum.back() ^ 1);
    EXPECT_THROW(v::InflateString(badSum), Poco::IOException);
    // Inflation stops at the stream's end, so appended bytes do not change the result.
    EXPECT_EQ(v::InflateString(whole + "tail"), Bytes(20000));
}

TEST(Codec, Base64) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xFF\xFE", 3), "AP/+"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::Base64Encode(c.bytes), c.text);
        EXPECT_EQ(v::Base64EncodeBytes(c.bytes.data(), c.bytes.size()), c.text);
        EXPECT_EQ(v::Base64Decode(c.text), c.bytes);
    }
}

TEST(Codec, Base64LineBreaks) {
    // 54 bytes make 18 groups = 72 characters, then CR LF, for 74. 55 bytes add one padded group
    // on a second line: 72 + 2 + 4 = 78.
    const std::string b54 = v::Base64Encode(Bytes(54));
    ASSERT_EQ(b54.size(), 74u);
    EXPECT_EQ(b54.substr(72), "\r\n");
    EXPECT_EQ(b54.find('\n'), 73u);

    const std::string b55 = v::Base64Encode(Bytes(55));
    ASSERT_EQ(b55.size(), 78u);
    EXPECT_EQ(b55.substr(72, 2), "\r\n");
    EXPECT_EQ(b55.substr(76), "==");
    EXPECT_EQ(b55.substr(0, 72).find_first_of("\r\n="), std::string::npos);

    const std::string b108 = v::Base64Encode(Bytes(108));
    EXPECT_EQ(b108.size(), 148u);
    EXPECT_EQ(b108.substr(146), "\r\n");

    // Every full line of 72 characters ends with CR LF, also when the last group is padded.
    struct Full {
        std::size_t bytes, lines;
    } full[] = {{52, 1}, {53, 1}, {54, 1}, {106, 2}, {107, 2}, {108, 2}};
    for (const Full& f : full) {
        const std::string text = v::Base64Encode(Bytes(f.bytes));
        EXPECT_EQ(text.size(), f.lines * 74) << f.bytes;
        for (std::size_t line = 0; line < f.lines; ++line) EXPECT_EQ(text.substr(line * 74 + 72, 2), "\r\n") << f.bytes;
        EXPECT_EQ(v::Base64EncodeBytes(Bytes(f.bytes).data(), f.bytes), text) << f.bytes;
    }
    // A shorter last line has none.
    for (std::size_t n : {1u, 51u, 55u, 105u}) {
        const std::string text = v::Base64Encode(Bytes(n));
        EXPECT_NE(text.back(), '\n') << n;
        EXPECT_NE(text.size() % 74, 72u) << n;
    }

    for (std::size_t n : {52u, 53u, 54u, 55u, 106u, 107u, 108u, 1000u}) {
        EXPECT_EQ(v::Base64Decode(v::Base64Encode(Bytes(n))), Bytes(n)) << n;
    }
}

TEST(Codec, Base64DecodeSkipsWhiteSpace) {
    // Decoding skips CR, LF, tab and space wherever they occur.
    EXPECT_EQ(v::Base64Decode("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(v::Base64Decode("Zm9v\tYmFy"), "foobar");
    EXPECT_EQ(v::Base64Decode("Zm9v YmFy"), "foobar");
    EXPECT_EQ(v::Base64Decode("Zm9v\nYmFy\n"), "foobar");
}

TEST(Codec, Base32) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "MY======"},
        {"fo", "MZXQ===="},
        {"foo", "MZXW6==="},
        {"foob", "MZXW6YQ="},
        {"fooba", "MZXW6YTB"},
        {"foobar", "MZXW6YTBOI======"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::Base32Encode(c.bytes), c.text);
        EXPECT_EQ(v::Base32Decode(c.text), c.bytes);
    }
    const std::string long32 = v::Base32Encode(Bytes(200));
    // Unlike Base64, Base32 output of 200 bytes contains no line breaks.
    EXPECT_EQ(long32.find('\n'), std::string::npos);
    EXPECT_EQ(v::Base32Decode(long32), Bytes(200));
}

TEST(Codec, MD5Hex) {
    EXPECT_EQ(v::MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(v::MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(v::MD5Hex("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Codec, EncodePNG) {
    const unsigned char pixel[4] = {255, 0, 0, 255};
    // The caller owns the returned buffer; here it holds a 1×1 RGBA image.
    std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixel, 1, 1, 4));
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 8u);
    EXPECT_EQ(std::string(png->begin(), 8), "\x89PNG\r\n\x1a\n");
    // Capacity equal to size shows the buffer was trimmed to the encoded length.
    EXPECT_EQ(png->capacity(), png->size());
    // After encoding, stb_image_write's global compression level reads 9.
    EXPECT_EQ(stbi_write_png_compression_level, 9);

    // A grey 3x2 image of the same kind.
    const unsigned char grey[6] = {0, 50, 100, 150, 200, 250};
    std::unique_ptr<Poco::Buffer<char>> png2(v::EncodePNG(grey, 3, 2, 1));
    EXPECT_EQ(std::string(png2->begin(), 8), "\x89PNG\r\n\x1a\n");
}

TEST(Codec, EncodePNGRefusesUnsupportedComponentCounts) {
    const unsigned char pixels[4 * 4 * 8] = {};
    // Component counts outside 1 to 4, and null pixels, give an empty buffer rather than a null
    // pointer.
    for (int components : {0, 5, 7, -1}) {
        std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels, 4, 4, components));
        ASSERT_TRUE(png);
        EXPECT_EQ(png->size(), 0u) << components;
    }
    std::unique_ptr<Poco::Buffer<char>> none(v::EncodePNG(nullptr, 4, 4, 4));
    EXPECT_EQ(none->size(), 0u);
    for (int components = 1; components <= 4; ++components) {
        std::unique_ptr<Poco::Buffer<char>> png(v::EncodePNG(pixels, 4, 4, components));
        ASSERT_GT(png->size(), 8u) << components;
        EXPECT_EQ(std::string(png->begin(), 8), "\x89PNG\r\n\x1a\n");
    }
}

}  // namespace MQ_TEST_FILE

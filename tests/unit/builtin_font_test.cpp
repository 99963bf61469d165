#include "v/v_BuiltinFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <vector>

namespace MQ_TEST_FILE {

// The built-in face must open from memory with face index 0, carry a Unicode map and cover
// every code point the program relies on.
TEST(BuiltinFont, OpensAndCoversRequiredCodePoints) {
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, mq_builtin_font, static_cast<FT_Long>(mq_builtin_font_size), 0,
                                 &face),
              0);
    EXPECT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);

    std::vector<unsigned> points;
    for (unsigned c = 0x20; c <= 0x7E; ++c) points.push_back(c);
    for (unsigned c : {0xA0u, 0xA2u, 0xA3u, 0xA5u, 0xADu, 0x192u}) points.push_back(c);
    for (unsigned c = 0x2000; c <= 0x200A; ++c) points.push_back(c);
    for (unsigned c = 0x2010; c <= 0x2014; ++c) points.push_back(c);
    for (unsigned c : {0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x202Fu, 0x205Fu, 0x20ACu, 0x25FCu})
        points.push_back(c);
    for (unsigned c : points) EXPECT_NE(FT_Get_Char_Index(face, c), 0u) << std::hex << "U+" << c;

    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

}  // namespace MQ_TEST_FILE

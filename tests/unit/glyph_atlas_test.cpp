/*
 * Tests for the texture atlas and the 2D glyph and font store, run on the recording fake device so
 * that texture uploads and log lines can be checked. TextureAtlasTest gives each test a fresh
 * device and context and destroys them afterwards. Pixel reads back the CPU copy that atlas
 * textures keep. GlyphStoreTest shares that fixture; tests that need another maximum texture size
 * rebuild the device before constructing a store, because the atlas side follows the device limit.
 * The atlas tests cover region placement inside a 2-pixel border, upload rectangles and Clear,
 * while the store tests cover font and image ids, glyph caching and recovery from a full atlas.
 */
#include "graphics2d_fakes.h"

#include "v/v_BuiltinFont.h"
#include "v/v_Graphics2DResources.h"
#include "v/v_Resource.h"
#include "v/v_Texture.h"
#include "v/v_TextureAtlas.h"
#include "v/v_TextureResource.h"

#include <Poco/Format.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

// System font that FontIdsAndOpening expects to open as a fixed-width face with id 2.
const char* const kMonoFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

class TextureAtlasTest : public ::testing::Test {
protected:
    // Textures on this device may be at most 1024 wide, and the context is made current so atlases
    // created in a test upload through it.
    void SetUp() override { context = g2dfakes::MakeDeviceAndContext(1024); }
    void TearDown() override { g2dfakes::DestroyDeviceAndContext(context); }

    // Indexes as y * width + x, which assumes one byte per pixel, as with the A8 atlases used
    // here; for example, (3, 3) in a 16-wide atlas is byte 51.
    uint8_t Pixel(const v::TextureAtlas& atlas, int x, int y) {
        const v::TextureData& data = atlas.GetTexture()->GetResource()->GetData();
        return data.pixels[static_cast<size_t>(y * atlas.GetWidth() + x)];
    }

    // Its updates list records each texture upload in order.
    g2dfakes::Context* context = nullptr;
};

class GlyphStoreTest : public TextureAtlasTest {};

} // namespace

// The first region starts at (2, 2), and its UVs are pixel edges divided by 16, so a 3-wide image
// spans 2/16 to 5/16.
TEST_F(TextureAtlasTest, ResourceAndFirstRegion) {
    auto* atlas = new v::TextureAtlas({16, 16, 1}, v::PixelFormat::A8);
    // The expected id is the atlas's own address written as 16 zero-padded uppercase hex digits.
    const std::string id = Poco::format("%016lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(atlas)));
    EXPECT_EQ(atlas->GetResourceId(), id);
    v::TextureResource* resource = v::Resources::GetInstance().GetTextureResource(id);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetPixelFormat(), v::PixelFormat::A8);
    EXPECT_EQ(resource->GetWidth(), 16);
    EXPECT_EQ(resource->GetChannelCount(), 1);
    EXPECT_TRUE(resource->KeepsCPUCopy());
    EXPECT_EQ(atlas->GetTexture()->GetResource(), resource);
    EXPECT_FLOAT_EQ(atlas->GetInverseWidth(), 1.0f / 16);

    const uint8_t pixels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(atlas->AddRegion(3, 3, pixels), 0);
    const auto rect = atlas->GetRegionRect(0);
    EXPECT_EQ(rect.x, 2);
    EXPECT_EQ(rect.y, 2);
    EXPECT_EQ(rect.width, 3);
    EXPECT_EQ(rect.height, 3);
    const auto uv = atlas->GetRegionUV(0);
    EXPECT_FLOAT_EQ(uv.uMin, 2.0f / 16);
    EXPECT_FLOAT_EQ(uv.vMin, 2.0f / 16);
    EXPECT_FLOAT_EQ(uv.uMax, 5.0f / 16);
    EXPECT_FLOAT_EQ(uv.vMax, 5.0f / 16);

    // One upload of exactly the inner rectangle; the border stays untouched.
    ASSERT_EQ(context->updates.size(), 1u);
    EXPECT_EQ(context->updates[0].texture, resource);
    EXPECT_EQ(context->updates[0].x, 2);
    EXPECT_EQ(context->updates[0].y, 2);
    EXPECT_EQ(context->updates[0].width, 3);
    EXPECT_EQ(context->updates[0].height, 3);
    // Inside the 3x3 square the source is row-major: (3, 4) expects pixels[(4 - 2) * 3 + (3 - 2)]
    // = pixels[7] = 8; everything else is still zero.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 2 && y < 5;
            EXPECT_EQ(Pixel(*atlas, x, y), inside ? pixels[(y - 2) * 3 + (x - 2)] : 0) << x << "," << y;
        }

    // Without pixels a region is only reserved.
    EXPECT_EQ(atlas->AddRegion(2, 2, nullptr), 1);
    // Reserving space uploads nothing, so the update count stays at one.
    EXPECT_EQ(context->updates.size(), 1u);

    // Deleting the atlas must also unregister its texture resource.
    delete atlas;
    EXPECT_EQ(v::Resources::GetInstance().GetResource(id), nullptr);
}

// On a 32 x 16 atlas the limit is 28 x 12, and one pixel more in either direction returns -1. Once
// that region is placed, even an empty image no longer fits.
TEST_F(TextureAtlasTest, LimitsEmptyImagesAndClear) {
    v::TextureAtlas atlas({32, 16, 1}, v::PixelFormat::A8);
    // The largest image of an empty W x H atlas is (W - 4) x (H - 4).
    EXPECT_EQ(atlas.AddRegion(29, 12, nullptr), -1);
    EXPECT_EQ(atlas.AddRegion(28, 13, nullptr), -1);
    EXPECT_EQ(atlas.AddRegion(28, 12, nullptr), 0);
    EXPECT_EQ(atlas.AddRegion(0, 0, nullptr), -1);  // full

    // Clear frees the packer, so region indices restart at 0.
    atlas.Clear();
    // An empty image still reserves 2 x 2; its rectangle has no area.
    EXPECT_EQ(atlas.AddRegion(0, 0, nullptr), 0);
    const auto rect = atlas.GetRegionRect(0);
    EXPECT_EQ(rect.x, 2);
    EXPECT_EQ(rect.y, 2);
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(rect.height, 0);
    const auto uv = atlas.GetRegionUV(0);
    EXPECT_EQ(uv.uMin, uv.uMax);
    EXPECT_EQ(uv.vMin, uv.vMax);
    // The packer keeps the image size plus 2, so it stores 2 here while GetRegionRect reports the
    // bare 0 x 0 image.
    EXPECT_EQ(atlas.GetPacker().GetRegion(0).width, 2);
}

// Clear only resets placement. The new 1x1 image lands at (2, 2) again, and the texels around it
// keep the 200s of the earlier 10x10 image.
TEST_F(TextureAtlasTest, ClearKeepsPixels) {
    v::TextureAtlas atlas({16, 16, 1}, v::PixelFormat::A8);
    std::vector<uint8_t> big(10 * 10, 200);
    ASSERT_EQ(atlas.AddRegion(10, 10, big.data()), 0);
    atlas.Clear();
    const uint8_t small[1] = {7};
    ASSERT_EQ(atlas.AddRegion(1, 1, small), 0);
    EXPECT_EQ(Pixel(atlas, 2, 2), 7);
    // Its border still shows the earlier image.
    EXPECT_EQ(Pixel(atlas, 3, 3), 200);
}

// The atlas side equals the device limit but is capped at 4096. A white 3x3 block is placed at
// columns and rows 2 to 4, and the white UV of 3/side falls inside it.
TEST_F(GlyphStoreTest, AtlasSideFromDeviceAndWhiteBlock) {
    struct Case {
        int maxTextureSize, side;
    } cases[] = {{8192, 4096}, {4096, 4096}, {256, 256}};
    for (const auto& c : cases) {
        // The device must be replaced before the store is built, because that is when the atlas
        // size is chosen.
        g2dfakes::DestroyDeviceAndContext(context);
        context = g2dfakes::MakeDeviceAndContext(c.maxTextureSize);
        v::Graphics2DResources store;
        ASSERT_NE(store.GetAtlas(), nullptr);
        EXPECT_EQ(store.GetAtlas()->GetWidth(), c.side);
        EXPECT_EQ(store.GetAtlas()->GetHeight(), c.side);
        EXPECT_EQ(store.GetAtlas()->GetTexture()->GetResource()->GetPixelFormat(), v::PixelFormat::A8);
        EXPECT_FLOAT_EQ(store.GetWhiteU(), 3.0f / static_cast<float>(c.side));
        EXPECT_FLOAT_EQ(store.GetWhiteV(), 3.0f / static_cast<float>(c.side));
        // White at columns and rows 2 to 4, nothing around it.
        for (int y = 1; y <= 5; ++y)
            for (int x = 1; x <= 5; ++x) {
                const bool white = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                EXPECT_EQ(Pixel(*store.GetAtlas(), x, y), white ? 255 : 0);
            }
        store.ClearGlyphCache();
    }
}

// The built-in font is registered as "font-internal" with id 1. Names are checked first, so
// reopening a name returns its id. Failed opens return -1 and use up no id, which is why the mono
// font gets 2 and a second copy of the built-in data gets 3.
TEST_F(GlyphStoreTest, FontIdsAndOpening) {
    // Take empties the capture, so the counts below only see lines logged in this test.
    fakes::Capture().Take();
    v::Graphics2DResources store;
    EXPECT_NE(store.FindFont(1), nullptr);
    EXPECT_EQ(store.fontIds.at("font-internal"), 1);

    // The same name gives its id without reading the new data.
    EXPECT_EQ(store.OpenFontFromMemory("font-internal", "garbage", 7), 1);

    const uint8_t junk[16] = {};
    EXPECT_EQ(store.OpenFontFromMemory("junk", junk, sizeof junk), -1);
    // Failures are not remembered: the second attempt logs again, which makes the count 2.
    EXPECT_EQ(store.OpenFontFromMemory("junk", junk, sizeof junk), -1);
    EXPECT_EQ(store.OpenFontFile("/nonexistent/font.ttf"), -1);
    auto lines = fakes::Capture().Take();
    EXPECT_EQ(g2dfakes::Count(lines, "Could not open font from memory: 'junk'", 3), 2);
    EXPECT_EQ(g2dfakes::Count(lines, "Could not open font file: '/nonexistent/font.ttf'", 3), 1);

    const int mono = store.OpenFontFile(kMonoFont);
    EXPECT_EQ(mono, 2);
    EXPECT_EQ(store.OpenFontFile(kMonoFont), 2);
    EXPECT_TRUE(store.FindFont(mono)->IsFixedWidth());
    EXPECT_FALSE(store.FindFont(1)->IsFixedWidth());
    EXPECT_EQ(store.FindFont(3), nullptr);
    EXPECT_EQ(store.OpenFontFromMemory("copy", mq_builtin_font, mq_builtin_font_size), 3);

    // Atlas image ids count separately from font ids.
    const uint8_t img[4] = {1, 2, 3, 4};
    // Atlas images have their own counter, which also starts at 1.
    EXPECT_EQ(store.AddAtlasImage(img, 2, 2), 1);
    const v::Graphics2DAtlasImage* image = store.FindAtlasImage(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    // An image 5000 wide cannot fit in the 1024 atlas; the failure returns -1 and does not use id
    // 2.
    EXPECT_EQ(store.AddAtlasImage(img, 5000, 1), -1);
    EXPECT_EQ(store.AddAtlasImage(img, 1, 1), 2);
    EXPECT_EQ(store.FindAtlasImage(3), nullptr);
}

// Face metrics in font units are scaled by pixel size / units_per_EM; for example, with 1000 units
// per EM at 20 px, a height of 1200 units becomes 24.
TEST_F(GlyphStoreTest, MetricsAndGlyphs) {
    v::Graphics2DResources store;
    v::Graphics2DFont* font = store.FindFont(1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(store.GetFontSize(nullptr, 16), nullptr);
    EXPECT_EQ(store.GetGlyph(nullptr, 16, 'A'), nullptr);

    v::Graphics2DFontSize* size = store.GetFontSize(font, 20);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(font->GetCurrentPixelSize(), 20);
    const FT_Face face = font->GetFace();
    const double scale = 20.0 / face->units_per_EM;
    EXPECT_FLOAT_EQ(size->lineHeight, static_cast<float>(face->height * scale));
    EXPECT_FLOAT_EQ(size->ascender, static_cast<float>(face->ascender * scale));
    EXPECT_FLOAT_EQ(size->descender, static_cast<float>(face->descender * scale));
    EXPECT_GT(size->ascender, 0.0f);
    EXPECT_LT(size->descender, 0.0f);
    // The line gap is whatever the line height leaves after ascender minus the negative descender.
    EXPECT_FLOAT_EQ(size->lineGap, size->lineHeight - size->ascender + size->descender);
    EXPECT_EQ(store.GetFontSize(font, 20), size);

    const size_t uploadsBefore = context->updates.size();
    v::Graphics2DGlyph* a = store.GetGlyph(font, 20, 'A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->width, 0);
    EXPECT_GT(a->height, 0);
    EXPECT_GT(a->bearingY, 0);
    EXPECT_GT(a->advanceX, 0.0f);
    // Advances are whole pixels.
    EXPECT_EQ(a->advanceX, std::floor(a->advanceX));
    // Rendering 'A' uploads once, and the upload rectangle matches the glyph's atlas position and
    // width.
    EXPECT_EQ(context->updates.size(), uploadsBefore + 1);
    EXPECT_EQ(context->updates.back().width, a->width);
    EXPECT_EQ(context->updates.back().x, a->atlasX);
    // UVs are atlas pixel edges times the inverse atlas dimension.
    EXPECT_FLOAT_EQ(a->uMin, a->atlasX * store.GetAtlas()->GetInverseWidth());
    EXPECT_FLOAT_EQ(a->uMax, (a->atlasX + a->width) * store.GetAtlas()->GetInverseWidth());
    EXPECT_FLOAT_EQ(a->vMax, (a->atlasY + a->height) * store.GetAtlas()->GetInverseHeight());
    // Cached: the same record, no second upload.
    EXPECT_EQ(store.GetGlyph(font, 20, 'A'), a);
    EXPECT_EQ(context->updates.size(), uploadsBefore + 1);

    // A space has no bitmap but a region, a record and an advance.
    v::Graphics2DGlyph* space = store.GetGlyph(font, 20, ' ');
    // A space is cached like any glyph, with zero size but a positive advance.
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->width, 0);
    EXPECT_EQ(space->height, 0);
    EXPECT_GT(space->advanceX, 0.0f);
    EXPECT_EQ(store.GetFontSize(font, 20)->glyphs.count(' '), 1u);

    // A code point the face does not map: null each time, nothing logged or cached.
    fakes::Capture().Take();
    // 0xE0FF is unmapped in this face, while 0x20AC is mapped. A null font reports no glyph.
    EXPECT_FALSE(store.HasGlyph(font, 0xE0FF));
    EXPECT_EQ(store.GetGlyph(font, 20, 0xE0FF), nullptr);
    EXPECT_EQ(store.GetGlyph(font, 20, 0xE0FF), nullptr);
    EXPECT_EQ(store.GetFontSize(font, 20)->glyphs.count(0xE0FF), 0u);
    EXPECT_TRUE(fakes::Capture().Take().empty());
    EXPECT_TRUE(store.HasGlyph(font, 0x20AC));
    EXPECT_FALSE(store.HasGlyph(nullptr, 'A'));
}

// In a 64 x 64 atlas, 24-pixel capitals run out of room. The failing request logs "Texture atlas
// FULL!" once at priority 3, drops every size record, clears the atlas and places only the white
// block again.
TEST_F(GlyphStoreTest, FullAtlasClearsAndRetries) {
    g2dfakes::DestroyDeviceAndContext(context);
    context = g2dfakes::MakeDeviceAndContext(64);
    v::Graphics2DResources store;
    v::Graphics2DFont* font = store.FindFont(1);
    ASSERT_EQ(store.GetAtlas()->GetWidth(), 64);
    const uint8_t pixel[1] = {9};
    // This image record must survive the clear, even though its region does not.
    ASSERT_EQ(store.AddAtlasImage(pixel, 1, 1), 1);
    fakes::Capture().Take();

    // 24-pixel capitals fill a 64 x 64 atlas after a few glyphs.
    int full = 0;
    uint32_t failedAt = 0;
    // The loop stops at the first glyph that fails.
    for (uint32_t c = 'A'; c <= 'Z' && full == 0; ++c) {
        if (store.GetGlyph(font, 24, c) == nullptr) {
            failedAt = c;
            auto lines = fakes::Capture().Take();
            full = g2dfakes::Count(lines, "Texture atlas FULL!", 3);
        }
    }
    ASSERT_EQ(full, 1);
    // Every size record is gone, the white block is back at (1, 1) and nothing else is placed.
    EXPECT_TRUE(font->sizes.empty());
    ASSERT_EQ(store.GetAtlas()->GetPacker().GetRegions().size(), 1u);
    const auto& white = store.GetAtlas()->GetPacker().GetRegion(0);
    EXPECT_EQ(white.x, 1);
    EXPECT_EQ(white.y, 1);
    // The packer region at (1, 1), 5 wide, wraps the 3x3 white block at 2 to 4 with one pixel on
    // each side.
    EXPECT_EQ(white.width, 5);
    // Atlas image records are kept.
    EXPECT_NE(store.FindAtlasImage(1), nullptr);
    // The next request for the same glyph renders it into the emptied atlas.
    EXPECT_NE(store.GetGlyph(font, 24, failedAt), nullptr);
    EXPECT_EQ(g2dfakes::Count(fakes::Capture().Take(), "Texture atlas FULL!"), 0);

    // A glyph that can never fit: each request logs, clears and returns null.
    for (int i = 0; i < 2; ++i) {
        // A 200-pixel 'W' can never fit, so each request logs, clears and returns null, leaving
        // only the white block.
        EXPECT_EQ(store.GetGlyph(font, 200, 'W'), nullptr);
        EXPECT_EQ(g2dfakes::Count(fakes::Capture().Take(), "Texture atlas FULL!", 3), 1);
        EXPECT_EQ(store.GetAtlas()->GetPacker().GetRegions().size(), 1u);
    }
    // After a clear, metrics come back the same.
    const float before = store.GetFontSize(font, 24)->lineHeight;
    store.ClearGlyphCache();
    EXPECT_FLOAT_EQ(store.GetFontSize(font, 24)->lineHeight, before);
}

}  // namespace MQ_TEST_FILE

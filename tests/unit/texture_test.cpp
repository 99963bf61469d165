/*
 * Tests texture handles (Texture2D, TextureCube, Texture2DArray) and the TextureResource objects
 * they link to inside the Resources singleton. Image files are PNGs written with stb into a
 * temporary directory, and their headers are read when a resource is first requested. Pixels are
 * decoded only by LoadData. Fake devices and contexts record GPU uploads and release calls, and
 * captured log lines are counted to check which path a request took. The fixture resets devices
 * and resources around each test because the singleton outlives them.
 */
#include "render_fakes.h"

#include "v/v_Resource.h"
#include "v/v_TextFile.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"

#include <Poco/File.h>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <fstream>
#include <memory>
#include <vector>

namespace MQ_TEST_FILE {

using fakes::Journal;

namespace {

// Every test starts from empty fakes and an empty resource set, and the "v.Resources" logger is
// raised to debug so request lines can be counted. Capture().Take() drains any earlier lines.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetDevices();
        fakes::ResetResources();
        v::GetLogger("v.Resources").setLevel(Poco::Message::PRIO_DEBUG);
        v::GetFrameworkLogger().setLevel(Poco::Message::PRIO_INFORMATION);
        fakes::Capture().Take();
    }
    // The current fake context is cleared before resources and devices are reset. The resource
    // logger goes back to information level.
    void TearDown() override {
        fakes::FakeContext::ClearCurrent();
        fakes::ResetResources();
        fakes::ResetDevices();
        v::GetLogger("v.Resources").setLevel(Poco::Message::PRIO_INFORMATION);
    }

    // This is the process-wide singleton, which is why SetUp and TearDown reset it.
    v::Resources& resources = v::Resources::GetInstance();
    fakes::TempDir dir;
};

// Pixels of a w x h image with n channels whose values depend on position and channel.
std::vector<uint8_t> Pattern(int w, int h, int n) {
    // Byte i is i * 37 + 11 modulo 256; for example, byte 0 is 11, byte 1 is 48 and byte 7 is 14.
    // The size w * h * n is computed in int before the cast.
    std::vector<uint8_t> p(static_cast<size_t>(w * h * n));
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 37 + 11);
    return p;
}

// The row stride is w * n bytes, and stbi_write_png returns 0 on failure. The path is returned so
// calls can nest.
std::string WritePNG(const std::string& path, int w, int h, int n) {
    std::vector<uint8_t> p = Pattern(w, h, n);
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, n, p.data(), w * n), 0);
    return path;
}

} // namespace

TEST_F(TextureTest, FreshTextureHandle) {
    // The arguments after the format are width, height, channel count, whether a CPU copy is kept,
    // and flags, as CreatedResources bears out.
    resources.CreateTextureResource("t.a", v::PixelFormat::BGRA8, 200, 100, 4, false, 0);
    v::Texture2D texture(resources.GetTextureResource("t.a"));
    EXPECT_EQ(texture.type, v::TextureType::Texture2D);
    EXPECT_EQ(texture.pixelFormat, v::PixelFormat::BGRA8);
    EXPECT_EQ(texture.GetWidth(), 200);
    EXPECT_EQ(texture.GetHeight(), 100);
    EXPECT_EQ(texture.GetChannelCount(), 4);
    const v::SamplerState& s = texture.samplerState;
    // A fresh handle has both filters and both wraps at 1, a compare function of 0, image level
    // and access 0, and no mipmaps.
    EXPECT_EQ(s.minFilter, 1);
    EXPECT_EQ(s.magFilter, 1);
    EXPECT_EQ(s.wrapS, 1);
    EXPECT_EQ(s.wrapT, 1);
    EXPECT_EQ(s.compareFunction, 0);
    EXPECT_EQ(texture.imageLevel, 0);
    EXPECT_EQ(texture.imageAccess, 0);
    EXPECT_FALSE(texture.generateMipmaps);
}

// Two handles on one resource start with the same sampler key; changing wrapT alone must change
// it.
TEST_F(TextureTest, EqualSamplerStatesGiveEqualKeys) {
    resources.CreateTextureResource("t.a", v::PixelFormat::RGBA8, 2, 2, 4, false, 0);
    v::Texture2D a(resources.GetTextureResource("t.a"));
    v::Texture2D b(resources.GetTextureResource("t.a"));
    auto key = [](const v::SamplerState& s) {
        return v::HashCombine5(s.minFilter, s.magFilter, s.wrapS, s.wrapT, s.compareFunction);
    };
    EXPECT_EQ(key(a.samplerState), key(b.samplerState));
    b.samplerState.wrapT = v::TextureWrap::Repeat;
    EXPECT_NE(key(a.samplerState), key(b.samplerState));
}

// Removing the resource clears it from every handle that links to it, so the size getters then
// report 0.
TEST_F(TextureTest, RemovingTheResourceEmptiesEveryHandle) {
    resources.CreateTextureResource("t.a", v::PixelFormat::RGBA8, 200, 100, 4, false, 0);
    v::TextureResource* resource = resources.GetTextureResource("t.a");
    v::Texture2D first(resource);
    v::Texture2D second(resource);
    resources.RemoveResource("t.a");
    for (v::Texture2D* t : {&first, &second}) {
        EXPECT_EQ(t->GetResource(), nullptr);
        EXPECT_EQ(t->GetWidth(), 0);
        EXPECT_EQ(t->GetHeight(), 0);
        EXPECT_EQ(t->GetChannelCount(), 0);
    }
}

// The link follows the handle's lifetime: destroying the handle nulls the link's target and drops
// the handle's link from the resource.
TEST_F(TextureTest, DestroyedTextureEmptiesLinksToIt) {
    resources.CreateTextureResource("t.a", v::PixelFormat::RGBA8, 2, 2, 4, false, 0);
    auto texture = std::make_unique<v::Texture2D>(resources.GetTextureResource("t.a"));
    // What a shader parameter value holds.
    v::Link<v::Texture> holder(texture.get());
    EXPECT_EQ(holder.GetTarget(), texture.get());
    texture.reset();
    EXPECT_EQ(holder.GetTarget(), nullptr);
    // The resource no longer lists the handle's link.
    EXPECT_EQ(resources.GetTextureResource("t.a")->GetLinks().GetCount(), 0u);
}

// Without a resource, the pixel format and sizes are 0. A cube of six null faces still reports the
// cube type.
TEST_F(TextureTest, HandleWithoutResource) {
    v::Texture2D texture(nullptr);
    EXPECT_EQ(texture.pixelFormat, 0);
    EXPECT_EQ(texture.GetResource(), nullptr);
    EXPECT_EQ(texture.GetWidth(), 0);
    EXPECT_EQ(texture.GetHeight(), 0);

    v::TextureCube cube(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(cube.pixelFormat, 0);
    EXPECT_EQ(cube.type, v::TextureType::TextureCube);
}

// Faces are set by position and a null face stays null.
TEST_F(TextureTest, CubeFaces) {
    const char* ids[6] = {"c.px", "c.nx", "c.py", "c.ny", "c.pz", "c.nz"};
    for (const char* id : ids) resources.CreateTextureResource(id, v::PixelFormat::RGBA8, 4, 4, 4, false, 0);
    std::vector<v::TextureResource*> faces;
    for (const char* id : ids) faces.push_back(resources.GetTextureResource(id));

    {
        v::TextureCube cube(faces[0], faces[1], nullptr, faces[3], faces[4], faces[5]);
        EXPECT_EQ(cube.pixelFormat, v::PixelFormat::RGBA8);
        EXPECT_EQ(cube.GetFace(0), faces[0]);
        EXPECT_EQ(cube.GetFace(2), nullptr);
        EXPECT_EQ(cube.GetFace(5), faces[5]);
    }
    // Fewer than six in a list leaves the rest empty; the links left with the cube.
    v::TextureCube fromList(std::vector<v::TextureResource*>{faces[0], faces[1]});
    EXPECT_EQ(fromList.GetFace(1), faces[1]);
    EXPECT_EQ(fromList.GetFace(2), nullptr);
    EXPECT_EQ(faces[0]->GetLinks().GetCount(), 1u);
    EXPECT_EQ(faces[5]->GetLinks().GetCount(), 0u);

    const std::string idArray[6] = {ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]};
    // GetTextureCube returns a new cube that the caller owns, here through unique_ptr.
    std::unique_ptr<v::TextureCube> cube(resources.GetTextureCube(idArray));
    ASSERT_NE(cube, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cube->GetFace(i), faces[static_cast<size_t>(i)]);

    // A face that cannot be had gives no cube and no placeholder.
    const std::string missing[6] = {ids[0], ids[1], ids[2], dir.File("none.png"), ids[4], ids[5]};
    EXPECT_EQ(resources.GetTextureCube(missing), nullptr);
    EXPECT_FALSE(resources.HasResource(dir.File("none.png")));
}

// There are three layers, so only indices 0 to 2 take a resource. Index 3 and -1 are ignored,
// which leaves r1 unlinked. Replacing a layer, or setting it to null, removes the old resource's
// link.
TEST_F(TextureTest, ArrayLayers) {
    resources.CreateTextureResource("l.0", v::PixelFormat::RGBA8, 4, 4, 4, false, 0);
    resources.CreateTextureResource("l.1", v::PixelFormat::RGBA8, 4, 4, 4, false, 0);
    v::TextureResource* r0 = resources.GetTextureResource("l.0");
    v::TextureResource* r1 = resources.GetTextureResource("l.1");

    v::Texture2DArray array(3, 4, 4, v::PixelFormat::RGBA8);
    EXPECT_EQ(array.type, v::TextureType::Texture2DArray);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(array.GetLayer(i), nullptr);

    array.SetLayer(1, r0);
    array.SetLayer(3, r1); // equal to the layer count: ignored
    array.SetLayer(-1, r1);
    EXPECT_EQ(array.GetLayer(1), r0);
    EXPECT_EQ(r1->GetLinks().GetCount(), 0u);

    array.SetLayer(1, r1);
    EXPECT_EQ(array.GetLayer(1), r1);
    EXPECT_EQ(r0->GetLinks().GetCount(), 0u);
    array.SetLayer(1, nullptr);
    EXPECT_EQ(r1->GetLinks().GetCount(), 0u);
}

// The header fixes format, channel count and size at request time without decoding.
// LoadData(expand) decodes, and decodedChannels is the size per pixel afterwards. Two channels
// always expand to four: grey goes into red, green and blue, and the second channel becomes alpha.
// Three channels gain an opaque alpha only when expand is true. One and four channels stay as
// written.
TEST_F(TextureTest, DecodesImageFilesByChannelCount) {
    struct Case {
        int channels;
        int32_t format;
        bool expand;
        int decodedChannels;
    } cases[] = {
        {1, v::PixelFormat::A8, true, 1},
        {2, v::PixelFormat::RGB8, true, 4},
        {3, v::PixelFormat::RGB8, true, 4},
        {3, v::PixelFormat::RGB8, false, 3},
        {4, v::PixelFormat::RGBA8, true, 4},
    };
    // Each case writes its own file name, because a second request for a path returns the resource
    // already made for it.
    int serial = 0;
    for (const Case& c : cases) {
        const int w = 5, h = 3;
        const std::string path = WritePNG(dir.File("img" + std::to_string(serial++) + ".png"), w, h, c.channels);
        v::TextureResource* res = resources.GetTextureResource(path);
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(res->GetPixelFormat(), c.format) << c.channels;
        EXPECT_EQ(res->GetChannelCount(), c.channels);
        EXPECT_EQ(res->GetWidth(), w);
        EXPECT_EQ(res->GetHeight(), h);
        EXPECT_TRUE(res->IsFileBacked());
        EXPECT_FALSE(res->IsDecoded());
        EXPECT_FALSE(res->KeepsCPUCopy());
        EXPECT_EQ(res->GetData().pixels, nullptr);

        const v::TextureData& data = res->LoadData(c.expand);
        EXPECT_TRUE(res->IsDecoded());
        // For example, a 5 x 3 image of three channels expanded holds 5 * 3 * 4 = 60 bytes.
        ASSERT_EQ(data.size, static_cast<uint64_t>(w * h * c.decodedChannels)) << c.channels;
        ASSERT_NE(data.pixels, nullptr);

        const std::vector<uint8_t> src = Pattern(w, h, c.channels);
        for (int p = 0; p < w * h; ++p) {
            const uint8_t* out = data.pixels + p * c.decodedChannels;
            const uint8_t* in = src.data() + p * c.channels;
            if (c.decodedChannels == c.channels) {
                for (int k = 0; k < c.channels; ++k) ASSERT_EQ(out[k], in[k]) << c.channels << " pixel " << p;
            } else if (c.channels == 3) {
                ASSERT_EQ(out[0], in[0]);
                ASSERT_EQ(out[1], in[1]);
                ASSERT_EQ(out[2], in[2]);
                ASSERT_EQ(out[3], 255);
            } else { // grey and alpha
                ASSERT_EQ(out[0], in[0]);
                ASSERT_EQ(out[1], in[0]);
                ASSERT_EQ(out[2], in[0]);
                ASSERT_EQ(out[3], in[1]);
            }
        }

        // Decoded once; a second load returns the same block.
        EXPECT_EQ(res->LoadData(c.expand).pixels, data.pixels);
        // Unloading frees the block and clears the decoded state, so the next load decodes the
        // file again.
        res->UnloadData();
        EXPECT_FALSE(res->IsDecoded());
        EXPECT_EQ(res->GetData().pixels, nullptr);
        EXPECT_NE(res->LoadData(c.expand).pixels, nullptr);
        EXPECT_TRUE(res->IsDecoded());
    }
}

// Asking again for a loaded path returns the same object. That request logs its own line once and
// a Found! line once.
TEST_F(TextureTest, SecondRequestFindsTheResource) {
    const std::string path = WritePNG(dir.File("a.png"), 2, 2, 4);
    v::TextureResource* res = resources.GetTextureResource(path);
    fakes::Capture().Take();
    EXPECT_EQ(resources.GetTextureResource(path), res);
    auto lines = fakes::Capture().Take();
    EXPECT_EQ(fakes::CountLines(lines, "GetTextureResource: '" + path + "'"), 1);
    EXPECT_EQ(fakes::CountLines(lines, "GetTextureResource: Found!"), 1);
}

// Every failing request returns null and logs exactly one error line naming the cause. A missing
// file or an empty path cannot be opened. A file that is not an image, or an empty one, is
// corrupt. An id held by a shader resource is of the wrong type.
TEST_F(TextureTest, FileFailures) {
    std::ofstream(dir.File("corrupt.png")) << "not an image at all";
    std::ofstream(dir.File("empty.png"));
    resources.CreateShaderResource("shader.id", v::ShaderType::Vertex);
    struct Case {
        std::string path;
        const char* line;
    } cases[] = {
        {dir.File("missing.png"), "GetTextureResource: Cannot open file!"},
        {dir.File("corrupt.png"), "GetTextureResource: File corrupt!"},
        {dir.File("empty.png"), "GetTextureResource: File corrupt!"},
        {"", "GetTextureResource: Cannot open file!"},
        {"shader.id", "GetTextureResource: Wrong resource type!"},
    };
    for (const Case& c : cases) {
        fakes::Capture().Take();
        EXPECT_EQ(resources.GetTextureResource(c.path), nullptr) << c.path;
        auto lines = fakes::Capture().Take();
        ASSERT_EQ(fakes::CountLines(lines, c.line), 1) << c.path;
        for (const auto& l : lines) {
            if (l.text == c.line) {
                EXPECT_EQ(l.priority, Poco::Message::PRIO_ERROR);
            }
        }
    }
    // Failed file requests leave nothing registered, so a later request tries the path again.
    EXPECT_FALSE(resources.HasResource(dir.File("missing.png")));
    EXPECT_FALSE(resources.HasResource(dir.File("corrupt.png")));
}

// The file is moved away after its header was read. LoadData then returns an empty block and
// leaves the resource not decoded, so a later call tries again and gets 3 * 3 * 4 = 36 bytes once
// the file is back.
TEST_F(TextureTest, FileGoneAtLoadIsRetried) {
    const std::string path = WritePNG(dir.File("gone.png"), 3, 3, 4);
    v::TextureResource* res = resources.GetTextureResource(path);
    ASSERT_NE(res, nullptr);
    const std::string keep = dir.File("keep.png");
    Poco::File(path).renameTo(keep);

    fakes::Capture().Take();
    const v::TextureData& data = res->LoadData(true);
    EXPECT_EQ(data.pixels, nullptr);
    EXPECT_EQ(data.size, 0u);
    EXPECT_FALSE(res->IsDecoded());
    auto lines = fakes::Capture().Take();
    ASSERT_EQ(fakes::CountLines(lines, "v::TextureResource::LoadData: Cannot open file!"), 1);

    Poco::File(keep).renameTo(path);
    EXPECT_EQ(res->LoadData(true).size, 36u);
}

// If the file on disk now has a different size than its header had, LoadData keeps no pixels.
// Unlike a missing file, the resource still counts as decoded, and its width stays 4 from the
// first header.
TEST_F(TextureTest, ImageThatChangedSizeKeepsNoPixels) {
    const std::string path = WritePNG(dir.File("changing.png"), 4, 4, 4);
    v::TextureResource* res = resources.GetTextureResource(path);
    ASSERT_NE(res, nullptr);
    // Replaced by a larger image after the header was read.
    WritePNG(path, 64, 64, 4);
    fakes::Capture().Take();
    const v::TextureData& data = res->LoadData(true);
    EXPECT_EQ(data.pixels, nullptr);
    EXPECT_EQ(data.size, 0u);
    EXPECT_TRUE(res->IsDecoded());
    auto lines = fakes::Capture().Take();
    EXPECT_TRUE(fakes::HasLineStartingWith(lines, "v::TextureResource::LoadData: Image size changed"));
    EXPECT_EQ(res->GetWidth(), 4);
}

// An id that cannot be loaded gets a 2 x 2 RGBA8 placeholder with no file and no CPU copy, and the
// creation is logged once. The placeholder stays registered under that id, so a file written there
// later is never read and nothing more is logged.
TEST_F(TextureTest, PlaceholderForUnknownIdIsLoggedOnce) {
    const std::string id = dir.File("nothing-here.png");
    const std::string dummyLine = "Creating dummy texture resource for invalid ID: '" + id;
    std::unique_ptr<v::Texture2D> first(resources.GetTexture2D(id));
    auto lines = fakes::Capture().Take();
    EXPECT_EQ(fakes::CountLines(lines, dummyLine), 1);
    ASSERT_NE(first, nullptr);
    v::TextureResource* placeholder = first->GetResource();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetPixelFormat(), v::PixelFormat::RGBA8);
    EXPECT_EQ(placeholder->GetWidth(), 2);
    EXPECT_EQ(placeholder->GetHeight(), 2);
    EXPECT_EQ(placeholder->GetChannelCount(), 4);
    EXPECT_FALSE(placeholder->IsFileBacked());
    EXPECT_FALSE(placeholder->KeepsCPUCopy());
    EXPECT_EQ(placeholder->LoadData(true).pixels, nullptr);

    // A file of that name appearing later is not picked up.
    WritePNG(id, 8, 8, 4);
    std::unique_ptr<v::Texture2D> second(resources.GetTexture2D(id));
    EXPECT_EQ(second->GetResource(), placeholder);
    EXPECT_EQ(fakes::CountLines(fakes::Capture().Take(), dummyLine), 0);
}

// A shader id gives a handle with no resource, and the shader resource stays in place.
TEST_F(TextureTest, TextureOfAShaderIdIsAHandleWithoutResource) {
    resources.CreateShaderResource("s", v::ShaderType::Fragment);
    std::unique_ptr<v::Texture2D> texture(resources.GetTexture2D("s"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetResource(), nullptr);
    EXPECT_EQ(texture->GetWidth(), 0);
    EXPECT_NE(resources.GetShaderResource("s"), nullptr);
}

// Creating the same id twice keeps the first resource: RGBA8, width 10 and flags 0, not the second
// call's values.
TEST_F(TextureTest, CreatedResources) {
    resources.CreateTextureResource("cpu", v::PixelFormat::RGBA8, 10, 10, 4, true, 0);
    resources.CreateTextureResource("cpu", v::PixelFormat::A8, 3, 3, 1, false, 4);
    v::TextureResource* cpu = resources.GetTextureResource("cpu");
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->GetPixelFormat(), v::PixelFormat::RGBA8);
    EXPECT_EQ(cpu->GetWidth(), 10);
    EXPECT_EQ(cpu->GetFlags(), 0);
    EXPECT_TRUE(cpu->KeepsCPUCopy());
    // With a CPU copy, LoadData returns the same object as GetData: 10 * 10 * 4 = 400 bytes, all
    // zero.
    const v::TextureData& data = cpu->LoadData(true);
    EXPECT_EQ(&data, &cpu->GetData());
    ASSERT_EQ(data.size, 400u);
    for (uint64_t i = 0; i < data.size; ++i) ASSERT_EQ(data.pixels[i], 0);

    // A render target counts as decoded from the start but holds no pixels and no file.
    resources.CreateRenderTargetTexture("rt", v::PixelFormat::RGBA8, 16, 16, 4);
    v::TextureResource* rt = resources.GetTextureResource("rt");
    ASSERT_NE(rt, nullptr);
    EXPECT_TRUE(rt->IsRenderTarget());
    EXPECT_TRUE(rt->IsDecoded());
    EXPECT_FALSE(rt->KeepsCPUCopy());
    EXPECT_FALSE(rt->IsFileBacked());
    EXPECT_EQ(rt->LoadData(true).pixels, nullptr);
    EXPECT_EQ(rt->LoadData(true).size, 0u);
}

// A context is made current so that uploads reach the fake and are recorded.
TEST_F(TextureTest, RegionUpdates) {
    fakes::FakeDevice* device = fakes::MakeDevice();
    std::unique_ptr<fakes::FakeContext> context(static_cast<fakes::FakeContext*>(device->CreateRenderContext({})));
    context->MakeCurrent();

    resources.CreateTextureResource("atlas", v::PixelFormat::A8, 64, 16, 1, true, 0);
    v::TextureResource* atlas = resources.GetTextureResource("atlas");
    const uint8_t region[6] = {1, 2, 3, 4, 5, 6};
    // In a one-byte format 64 wide, pixel (x, y) is byte y * 64 + x. Row 7 from column 5 is bytes
    // 453 to 455, which take 1 to 3. Row 8 is bytes 517 to 519, which take 4 to 6.
    atlas->UpdateRegion(5, 7, 3, 2, region);

    const uint8_t* cpu = atlas->GetData().pixels;
    for (int i = 0; i < 64 * 16; ++i) {
        uint8_t expected = 0;
        if (i >= 453 && i <= 455) expected = static_cast<uint8_t>(i - 452);
        if (i >= 517 && i <= 519) expected = static_cast<uint8_t>(i - 516 + 3);
        ASSERT_EQ(cpu[i], expected) << i;
    }
    // One upload of just the region is recorded. Its pixel pointer is the start of the CPU copy.
    ASSERT_EQ(context->updates.size(), 1u);
    const fakes::TextureUpdate& u = context->updates[0];
    EXPECT_EQ(u.op, "UpdateTexture2DRegion");
    EXPECT_EQ(u.texture, atlas);
    EXPECT_EQ(u.level, 0);
    EXPECT_EQ(u.x, 5);
    EXPECT_EQ(u.y, 7);
    EXPECT_EQ(u.width, 3);
    EXPECT_EQ(u.height, 2);
    EXPECT_EQ(u.format, v::PixelFormat::A8);
    EXPECT_EQ(u.pixels, cpu);

    // Rectangles reaching outside the texture change nothing.
    const std::vector<uint8_t> big(64 * 16, 0xFF);
    fakes::Capture().Take();
    // These rectangles all fall outside the 64 x 16 texture: 62 + 3 is past 64, 15 + 2 is past 16,
    // there is a negative x, and a width of 65. Each is refused whole, with a log line and no
    // upload.
    for (auto r : {std::vector<int>{62, 0, 3, 1}, {0, 15, 1, 2}, {-1, 0, 1, 1}, {0, 0, 65, 1}}) {
        atlas->UpdateRegion(r[0], r[1], r[2], r[3], big.data());
    }
    EXPECT_EQ(context->updates.size(), 1u);
    EXPECT_EQ(cpu[0], 0);
    EXPECT_EQ(cpu[63], 0);
    EXPECT_TRUE(fakes::HasLineStartingWith(fakes::Capture().Take(), "v::TextureResource::UpdateRegion: Region outside"));
}

TEST_F(TextureTest, SetData) {
    fakes::FakeDevice* device = fakes::MakeDevice();
    std::unique_ptr<fakes::FakeContext> context(static_cast<fakes::FakeContext*>(device->CreateRenderContext({})));
    context->MakeCurrent();

    resources.CreateTextureResource("img", v::PixelFormat::RGBA8, 2, 2, 4, true, 0);
    v::TextureResource* img = resources.GetTextureResource("img");
    std::vector<uint8_t> pixels = Pattern(2, 2, 4);
    v::TextureData block;
    block.size = pixels.size();
    block.pixels = pixels.data();

    // With false, the block is copied into the CPU copy and the whole texture is uploaded once. No
    // release is recorded.
    img->SetData(block, false);
    EXPECT_EQ(std::vector<uint8_t>(img->GetData().pixels, img->GetData().pixels + 16), pixels);
    ASSERT_EQ(context->updates.size(), 1u);
    const fakes::TextureUpdate& u = context->updates[0];
    EXPECT_EQ(u.op, "UpdateTexture2D");
    EXPECT_EQ(u.texture, img);
    EXPECT_EQ(u.x, 0);
    EXPECT_EQ(u.y, 0);
    EXPECT_EQ(u.width, 2);
    EXPECT_EQ(u.height, 2);
    EXPECT_EQ(u.format, v::PixelFormat::RGBA8);
    EXPECT_EQ(u.pixels, img->GetData().pixels);
    EXPECT_TRUE(Journal().empty());

    pixels[0] = 0xEE;
    // With true, the block is copied but not uploaded; instead the GPU texture is released, as the
    // journal shows.
    img->SetData(block, true);
    EXPECT_EQ(img->GetData().pixels[0], 0xEE);
    EXPECT_EQ(context->updates.size(), 1u);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"ReleaseTexture img"}));

    // Without a CPU copy nothing happens.
    resources.CreateTextureResource("plain", v::PixelFormat::RGBA8, 2, 2, 4, false, 0);
    v::TextureResource* plain = resources.GetTextureResource("plain");
    Journal().clear();
    // A resource without a CPU copy ignores both SetData forms and UpdateRegion: no pixels, no
    // upload, no release.
    plain->SetData(block, false);
    plain->SetData(block, true);
    plain->UpdateRegion(0, 0, 1, 1, pixels.data());
    EXPECT_EQ(plain->GetData().pixels, nullptr);
    EXPECT_EQ(context->updates.size(), 1u);
    EXPECT_TRUE(Journal().empty());
}

TEST_F(TextureTest, RemovalTellsTheDeviceFirst) {
    fakes::MakeDevice();
    resources.CreateTextureResource("t", v::PixelFormat::RGBA8, 2, 2, 4, false, 0);
    v::TextureResource* t = resources.GetTextureResource("t");
    // The explicit release and the first removal each record a ReleaseTexture. The second removal
    // finds nothing and records nothing.
    t->ReleaseGPUTexture();
    resources.RemoveResource("t");
    resources.RemoveResource("t");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"ReleaseTexture t", "ReleaseTexture t"}));
    EXPECT_FALSE(resources.HasResource("t"));
}

TEST(PixelFormat, BytesPerPixel) {
    const int32_t expected[25] = {0, 2, 2, 1, 1, 2, 4, 4, 4, 3, 4, 4, 2, 4, 8, 4, 8, 16, 0, 0, 0, 2, 3, 4, 4};
    // Formats 0 to 24 each have a fixed byte size, and any value outside that range gives 0.
    for (int32_t f = 0; f < 25; ++f) EXPECT_EQ(v::GetPixelFormatBytesPerPixel(f), expected[f]) << f;
    EXPECT_EQ(v::GetPixelFormatBytesPerPixel(25), 0);
    EXPECT_EQ(v::GetPixelFormatBytesPerPixel(-1), 0);
}

}  // namespace MQ_TEST_FILE

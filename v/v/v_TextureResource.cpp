/*
 * Describes one texture and where its pixels come from: image files decoded by stb_image, a
 * zero-filled CPU copy allocated here, or nothing for render targets and placeholders. LoadData
 * and UnloadData decode file pixels and free them again. SetData and UpdateRegion write into the
 * CPU copy, then push it to the current render context if there is one. The Resources methods at
 * the end build these objects. For a file they read only the image header; an unknown id gets a 2
 * x 2 placeholder. Cube maps, plain textures and render targets are built from ids, and each is
 * registered once.
 */
#include "v/v_TextureResource.h"

#include "v/v_Log.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Texture.h"

#include <Poco/Format.h>

#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace v {

// Indexed by format code, so the entries must stay in the enum's order with exactly kCount of
// them.
const int32_t PixelFormatBytesPerPixel[PixelFormat::kCount] = {
    0, // None
    2, // RGB5A1
    2, // RGBA4
    1, // A8
    1, // L8
    2, // LA8
    4, // RGB8
    4, // RGBA8
    4, // SRGB8A8
    3, // BGR8
    4, // BGRA8
    4, // RG16UI
    2, // R16F
    4, // RG16F
    8, // RGBA16F
    4, // R32F
    8, // RG32F
    16, // RGBA32F
    0, // DXT1
    0, // DXT3
    0, // DXT5
    2, // Depth16
    3, // Depth24
    4, // Depth32
    4, // Depth24Stencil8
};

int32_t GetPixelFormatBytesPerPixel(int32_t pixelFormat) {
    if (pixelFormat < 0 || pixelFormat >= PixelFormat::kCount) return 0;
    return PixelFormatBytesPerPixel[pixelFormat];
}

namespace {

// Closes the file when the scope ends.
struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

} // namespace

// A render target cancels keepCPUCopy and fileBacked and starts as decoded, so LoadData returns
// its empty block without opening a file.
TextureResource::TextureResource(const std::string& id_, int32_t pixelFormat_, int width_, int height_,
                                 int channelCount_, bool fileBacked_, bool keepCPUCopy_, bool renderTarget_,
                                 int32_t flags_)
    : Resource(id_, ResourceType::Texture), pixelFormat(pixelFormat_), width(width_), height(height_),
      channelCount(channelCount_), flags(flags_), keepCPUCopy(keepCPUCopy_ && !renderTarget_),
      fileBacked(fileBacked_ && !renderTarget_), decoded(renderTarget_), renderTarget(renderTarget_) {
    if (keepCPUCopy && width > 0 && height > 0) {
        // Worked in 64 bits so that large sizes cannot overflow int: 256 x 256 RGBA8 gives 262144
        // bytes. Compressed formats and None give 0, so they get no copy.
        const uint64_t size = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                              static_cast<uint64_t>(GetPixelFormatBytesPerPixel(pixelFormat));
        if (size > 0) {
            // The trailing () zero-fills the block.
            data.pixels = new uint8_t[size]();
            data.size = size;
        }
    }
}

TextureResource::~TextureResource() { FreePixels(); }

void TextureResource::FreePixels() {
    if (data.pixels) {
        // Decoded file pixels must go back through stb_image's free function. The constructor's
        // copy came from new[].
        if (fileBacked) {
            stbi_image_free(data.pixels);
        } else {
            delete[] data.pixels;
        }
    }
    // Clears both pointer and size, so a later call, such as the destructor's after UnloadData,
    // frees nothing twice.
    data = TextureData();
}

const TextureData& TextureResource::LoadData(bool expand) {
    if (!fileBacked || decoded) return data;

    // For a file-backed resource the id is the file path.
    FileCloser file{std::fopen(id.c_str(), "rb")};
    if (!file.file) {
        V_LOG_INFO(GetFrameworkLogger(), "v::TextureResource::LoadData: Cannot open file!");
        // decoded stays false, so the next call tries the file again.
        return data;
    }

    // An expanded RGB8 file is decoded to four channels, the way RGB8 is held. Otherwise the
    // header's channel count is asked for, and stb_image converts to it.
    const int requested = (expand && pixelFormat == PixelFormat::RGB8) ? 4 : channelCount;
    int w = 0;
    int h = 0;
    int fileChannels = 0;
    stbi_uc* pixels = stbi_load_from_file(file.file, &w, &h, &fileChannels, requested);
    // A request of 0 lets stb_image return the file's own channel count, which is then used for
    // the size.
    const int channels = requested > 0 ? requested : fileChannels;
    if (pixels && (w != width || h != height)) {
        // The file changed since its header was read: its pixels would not fill the block.
        V_LOG_ERROR(GetFrameworkLogger(),
                    Poco::format("v::TextureResource::LoadData: Image size changed: '%s' (%dx%d, expected %dx%d)!",
                                 id, w, h, width, height));
        stbi_image_free(pixels);
        pixels = nullptr;
    }
    data.pixels = pixels;
    data.size = pixels ? static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(channels) : 0;
    // Set even when decoding failed or the size changed, so nothing is decoded again until
    // UnloadData. The block is then empty.
    decoded = true;
    return data;
}

void TextureResource::UnloadData() {
    // Only decoded file pixels are freed; a CPU copy stays.
    if (!fileBacked || !decoded) return;
    FreePixels();
    decoded = false;
}

void TextureResource::SetData(const TextureData& block, bool release) {
    if (!keepCPUCopy || !data.pixels) return;
    // Copies the smaller of the two sizes. A shorter block leaves the rest of the copy unchanged,
    // and a block without pixels copies nothing but is still pushed.
    if (block.pixels) std::memcpy(data.pixels, block.pixels, std::min(block.size, data.size));
    if (release) {
        ReleaseGPUTexture();
        return;
    }
    // Without a current context only the CPU copy changes.
    if (RenderContext* context = RenderContext::GetCurrent()) {
        context->UpdateTexture2D(this, 0, 0, 0, width, height, pixelFormat, data.pixels);
    }
}

void TextureResource::UpdateRegion(int x, int y, int w, int h, const uint8_t* pixels) {
    if (!keepCPUCopy || !data.pixels) return;
    // Written as x > width - w rather than x + w > width, so large values cannot overflow. Null
    // pixels pass only for an empty rectangle.
    if (x < 0 || y < 0 || w < 0 || h < 0 || x > width - w || y > height - h || (!pixels && w > 0 && h > 0)) {
        V_LOG_ERROR(GetFrameworkLogger(),
                    Poco::format("v::TextureResource::UpdateRegion: Region outside the texture: '%s'!", id));
        return;
    }
    const size_t b = static_cast<size_t>(GetPixelFormatBytesPerPixel(pixelFormat));
    const size_t rowBytes = static_cast<size_t>(w) * b;
    for (int r = 0; r < h; ++r) {
        // Rows of the source are packed at w pixels; rows of the copy are width pixels apart. With
        // width 256, 1 byte per pixel, x 21 and y 1, row 0 starts at byte 277.
        const size_t offset = (static_cast<size_t>(y + r) * static_cast<size_t>(width) + static_cast<size_t>(x)) * b;
        std::memcpy(data.pixels + offset, pixels + static_cast<size_t>(r) * rowBytes, rowBytes);
    }
    if (RenderContext* context = RenderContext::GetCurrent()) {
        context->UpdateTexture2DRegion(this, 0, x, y, w, h, pixelFormat, data.pixels);
    }
}

void TextureResource::ReleaseGPUTexture() {
    // Nothing happens without a default device.
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false)) device->ReleaseTexture(this);
}

// The texture operations of the resource manager.

TextureResource* Resources::GetTextureResource(const std::string& path) {
    V_LOG_DEBUG(logger, Poco::format("GetTextureResource: '%s'", path));
    // An id already registered as another type gives null; no file is read.
    if (Resource* resource = GetResource(path)) {
        if (resource->GetResourceType() == ResourceType::Texture) {
            V_LOG_DEBUG(logger, "GetTextureResource: Found!");
            return static_cast<TextureResource*>(resource);
        }
        V_LOG_ERROR(logger, "GetTextureResource: Wrong resource type!");
        return nullptr;
    }

    int w = 0;
    int h = 0;
    int channels = 0;
    {
        // An empty path skips fopen.
        FileCloser file{path.empty() ? nullptr : std::fopen(path.c_str(), "rb")};
        if (!file.file) {
            V_LOG_ERROR(logger, "GetTextureResource: Cannot open file!");
            return nullptr;
        }
        // Reads only the header; the pixels are decoded later by LoadData.
        if (!stbi_info_from_file(file.file, &w, &h, &channels)) w = h = channels = 0;
    }
    if (w <= 0 || h <= 0 || channels <= 0) {
        V_LOG_ERROR(logger, "GetTextureResource: File corrupt!");
        return nullptr;
    }

    // Four channels map to RGBA8 and one to A8; two and three both fall to RGB8.
    int32_t format = PixelFormat::RGB8;
    if (channels == 1) {
        format = PixelFormat::A8;
    } else if (channels == 4) {
        format = PixelFormat::RGBA8;
    }
    auto* resource = new TextureResource(path, format, w, h, channels, true, false, false, 0);
    Put(path, resource);
    return resource;
}

Texture2D* Resources::GetTexture2D(const std::string& id) {
    V_LOG_DEBUG(logger, Poco::format("GetTexture2D: '%s'", id));
    // Each call returns a new handle, which the caller deletes.
    if (TextureResource* resource = GetTextureResource(id)) return new Texture2D(resource);

    V_LOG_WARNING(logger, Poco::format("Creating dummy texture resource for invalid ID: '%s", id));
    // The placeholder is created once per id: 2 x 2 RGBA8, not file-backed, with no CPU copy.
    if (!HasResource(id)) {
        Put(id, new TextureResource(id, PixelFormat::RGBA8, 2, 2, 4, false, false, false, 0));
    }
    // Null when the id names a shader: the handle then has no resource.
    return new Texture2D(GetTextureResource(id));
}

TextureCube* Resources::GetTextureCube(const std::string (&ids)[6]) {
    TextureResource* faces[TextureCube::kFaceCount] = {};
    for (int i = 0; i < TextureCube::kFaceCount; ++i) {
        faces[i] = GetTextureResource(ids[i]);
        // All or nothing: one missing face returns null, while the faces already found stay
        // registered.
        if (!faces[i]) return nullptr;
    }
    return new TextureCube(faces);
}

void Resources::CreateTextureResource(const std::string& id, int32_t pixelFormat, int width, int height,
                                      int channelCount, bool keepCPUCopy, int32_t flags) {
    // An existing id is kept even if its format or size differ.
    if (HasResource(id)) return;
    Put(id, new TextureResource(id, pixelFormat, width, height, channelCount, false, keepCPUCopy, false, flags));
}

void Resources::CreateRenderTargetTexture(const std::string& id, int32_t pixelFormat, int width, int height,
                                          int channelCount) {
    if (HasResource(id)) return;
    Put(id, new TextureResource(id, pixelFormat, width, height, channelCount, false, false, true, 0));
}

} // namespace v

#pragma once

#include "v/v_List.h"
#include "v/v_Resource.h"

#include <cstdint>
#include <string>

namespace v {

// Pixel format codes 0-24.
struct PixelFormat {
    enum Value : int32_t {
        None = 0,
        RGB5A1,
        RGBA4,
        A8,
        L8,
        LA8,
        RGB8, // held as four bytes per pixel and uploaded as RGBA
        RGBA8,
        SRGB8A8,
        BGR8,
        BGRA8,
        RG16UI,
        R16F,
        RG16F,
        RGBA16F,
        R32F,
        RG32F,
        RGBA32F,
        DXT1,
        DXT3,
        DXT5,
        Depth16,
        Depth24,
        Depth32,
        Depth24Stencil8
    };
    static const int kCount = 25;
};

// Bytes per pixel, indexed by format code; 0 for compressed formats and None.
extern const int32_t PixelFormatBytesPerPixel[PixelFormat::kCount];

// The table's value; 0 for a code outside it.
int32_t GetPixelFormatBytesPerPixel(int32_t pixelFormat);

// A pixel block: rows tightly packed, top row first.
struct TextureData {
    uint64_t size = 0;
    uint8_t* pixels = nullptr;
};

// Bits of TextureResource flags.
struct TextureFlags {
    enum Value : int32_t { ImmutableStorage = 4 };
};

// The CPU-side description of one texture and where its pixels come from: an image file named
// by the id, a CPU copy kept by the resource, or nothing (render-target attachments and
// placeholders). Texture handles and GPU textures link to it weakly.
class TextureResource : public Resource, public LinkTarget<TextureResource> {
public:
    // A render-target resource keeps no CPU copy, is not file-backed and starts decoded.
    TextureResource(const std::string& id, int32_t pixelFormat, int width, int height, int channelCount,
                    bool fileBacked, bool keepCPUCopy, bool renderTarget, int32_t flags);

    // The pixel block; a file-backed resource decodes its file on the first call.
    const TextureData& LoadData(bool expand);
    // Frees decoded file pixels; the next LoadData decodes again.
    void UnloadData();
    // Replaces the CPU copy and pushes it to the GPU (release: rebuilt on next use instead).
    void SetData(const TextureData& block, bool release);
    // Replaces a rectangle of the CPU copy and pushes it to the GPU.
    void UpdateRegion(int x, int y, int width, int height, const uint8_t* pixels);
    // The back-end rebuilds the GPU texture on next use.
    void ReleaseGPUTexture();

    int32_t GetPixelFormat() const { return pixelFormat; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetChannelCount() const { return channelCount; }
    int32_t GetFlags() const { return flags; }
    bool KeepsCPUCopy() const { return keepCPUCopy; }
    bool IsFileBacked() const { return fileBacked; }
    bool IsDecoded() const { return decoded; }
    bool IsRenderTarget() const { return renderTarget; }
    const TextureData& GetData() const { return data; }

protected:
    ~TextureResource() override;

private:
    void FreePixels();

    int32_t pixelFormat;
    int width;
    int height;
    int channelCount;
    int32_t flags;
    bool keepCPUCopy;
    bool fileBacked;
    bool decoded = false;
    bool renderTarget;
    TextureData data;
};

} // namespace v

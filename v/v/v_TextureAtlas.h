#pragma once

#include "v/v_SkylinePacker.h"

#include <cstdint>
#include <string>

namespace v {

class Texture2D;
class TextureResource;

// One texture holding many small images, placed by a skyline packer with a one-pixel border
// around each image that is never written. The pixels live in a texture resource with a kept CPU
// copy; each image is uploaded as a sub-rectangle.
class TextureAtlas {
public:
    struct Size {
        int width = 0;
        int height = 0;
        int channels = 1;
    };

    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    struct UV {
        float uMin = 0.0f;
        float vMin = 0.0f;
        float uMax = 0.0f;
        float vMax = 0.0f;
    };

    TextureAtlas(const Size& size, int32_t pixelFormat);
    ~TextureAtlas();

    TextureAtlas(const TextureAtlas&) = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    // Reserves an image of width x height (plus its border) and, with pixels, uploads them into it:
    // width x height pixels of the atlas's format, rows of exactly width pixels. Returns the region
    // index or -1 when it does not fit.
    int AddRegion(int width, int height, const void* pixels);

    // The image's rectangle in pixels, border excluded.
    Rect GetRegionRect(int index) const;
    // The edges of the image's rectangle in texture coordinates.
    UV GetRegionUV(int index) const;

    // Forgets every region; the pixels stay as they are.
    void Clear();

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    float GetInverseWidth() const { return inverseWidth_; }
    float GetInverseHeight() const { return inverseHeight_; }
    Texture2D* GetTexture() const { return texture_; }
    const std::string& GetResourceId() const { return resourceId_; }
    const SkylinePacker& GetPacker() const { return packer_; }

private:
    int width_;
    int height_;
    float inverseWidth_;
    float inverseHeight_;
    Texture2D* texture_ = nullptr;
    SkylinePacker packer_;
    std::string resourceId_;
};

} // namespace v

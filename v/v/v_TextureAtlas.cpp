/*
 * Packs many small images into one texture, with a one-pixel gutter around each. Every region is
 * asked of the packer two pixels wider and taller than the image, and the rect and UV queries take
 * that gutter back off. The constructor registers a texture resource under an id made from the
 * atlas's own address and takes a Texture2D handle on it; the destructor removes that resource and
 * deletes the handle.
 */
#include "v/v_TextureAtlas.h"

#include "v/v_Resource.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"

#include <Poco/Format.h>

namespace v {

TextureAtlas::TextureAtlas(const Size& size, int32_t pixelFormat)
    : width_(size.width),
      height_(size.height),
      inverseWidth_(1.0f / static_cast<float>(size.width)),
      inverseHeight_(1.0f / static_cast<float>(size.height)),
      packer_(size.width, size.height) {
    resourceId_ = Poco::format("%016lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    Resources& resources = Resources::GetInstance();
    // The resource keeps a CPU copy and has flags 0. An id already registered is left as it is.
    resources.CreateTextureResource(resourceId_, pixelFormat, width_, height_, size.channels, true, 0);
    texture_ = resources.GetTexture2D(resourceId_);
}

TextureAtlas::~TextureAtlas() {
    Resources::GetInstance().RemoveResource(resourceId_);
    delete texture_;
}

int TextureAtlas::AddRegion(int width, int height, const void* pixels) {
    // Example: a 10 x 8 image asks for 12 x 10. If the packer places it at (20, 0), the pixels go
    // to (21, 1).
    const int index = packer_.Insert(width + 2, height + 2);
    if (index < 0) return -1;
    if (pixels != nullptr) {
        const SkylinePacker::Region& r = packer_.GetRegion(index);
        TextureResource* resource = texture_ ? texture_->GetResource() : nullptr;
        if (resource != nullptr)
            resource->UpdateRegion(r.x + 1, r.y + 1, width, height, static_cast<const uint8_t*>(pixels));
    }
    return index;
}

TextureAtlas::Rect TextureAtlas::GetRegionRect(int index) const {
    const SkylinePacker::Region& r = packer_.GetRegion(index);
    return {r.x + 1, r.y + 1, r.width - 2, r.height - 2};
}

TextureAtlas::UV TextureAtlas::GetRegionUV(int index) const {
    const SkylinePacker::Region& r = packer_.GetRegion(index);
    // With a 256-pixel width and that region, uMin is 21/256 and uMax is (20 + 12 - 1)/256 =
    // 31/256, the image's right edge.
    return {static_cast<float>(r.x + 1) * inverseWidth_, static_cast<float>(r.y + 1) * inverseHeight_,
            static_cast<float>(r.x + r.width - 1) * inverseWidth_,
            static_cast<float>(r.y + r.height - 1) * inverseHeight_};
}

void TextureAtlas::Clear() { packer_.Clear(); }

} // namespace v

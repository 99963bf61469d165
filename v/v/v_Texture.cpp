/*
 * Textures reach their pixel data through Link<TextureResource> members instead of owning the
 * resources: one link for a 2D texture, up to six faces for a cube, and a fixed number of layers
 * for an array. Constructors take the pixel format from the first resource, or 0 when there is
 * none. Destructors clear every link. Getters return 0 or null when a link has no target.
 */
#include "v/v_Texture.h"

#include "v/v_TextureResource.h"

#include <algorithm>

namespace v {

Texture::Texture(int32_t type_, int32_t pixelFormat_) : pixelFormat(pixelFormat_), type(type_) {}

Texture::~Texture() = default;

// Texture2D

Texture2D::Texture2D(TextureResource* res)
    : Texture(TextureType::Texture2D, res ? res->GetPixelFormat() : 0), resource(res) {}

Texture2D::~Texture2D() { resource.SetTarget(nullptr); }

int Texture2D::GetWidth() const {
    TextureResource* res = resource.GetTarget();
    // Returns 0 when no resource is linked or the link has been cleared.
    return res ? res->GetWidth() : 0;
}

int Texture2D::GetHeight() const {
    TextureResource* res = resource.GetTarget();
    return res ? res->GetHeight() : 0;
}

int Texture2D::GetChannelCount() const {
    TextureResource* res = resource.GetTarget();
    return res ? res->GetChannelCount() : 0;
}

// TextureCube

TextureCube::TextureCube(TextureResource* posX, TextureResource* negX, TextureResource* posY,
                         TextureResource* negY, TextureResource* posZ, TextureResource* negZ)
    : Texture(TextureType::TextureCube, posX ? posX->GetPixelFormat() : 0) {
    // The argument order posX, negX, posY, negY, posZ, negZ gives face indices 0 to 5.
    TextureResource* const list[kFaceCount] = {posX, negX, posY, negY, posZ, negZ};
    Init(list, kFaceCount);
}

TextureCube::TextureCube(TextureResource* const (&faceResources)[kFaceCount])
    : Texture(TextureType::TextureCube, faceResources[0] ? faceResources[0]->GetPixelFormat() : 0) {
    Init(faceResources, kFaceCount);
}

TextureCube::TextureCube(const std::vector<TextureResource*>& faceResources)
    : Texture(TextureType::TextureCube,
              !faceResources.empty() && faceResources[0] ? faceResources[0]->GetPixelFormat() : 0) {
    // Only the first six entries are used: a vector of 8 fills all six faces, and a vector of 3
    // leaves faces 3 to 5 unset.
    Init(faceResources.data(), static_cast<int>(std::min<size_t>(faceResources.size(), kFaceCount)));
}

void TextureCube::Init(TextureResource* const* faceResources, int count) {
    for (int i = 0; i < count; ++i) {
        // A null entry leaves that face's link without a target.
        if (faceResources[i]) faces[i].SetTarget(faceResources[i]);
    }
}

TextureCube::~TextureCube() {
    // Faces are cleared from the last index to the first.
    for (int i = kFaceCount - 1; i >= 0; --i) faces[i].SetTarget(nullptr);
}

// Texture2DArray

Texture2DArray::Texture2DArray(int32_t layerCount_, int32_t width_, int32_t height_, int32_t pixelFormat_)
    : Texture(TextureType::Texture2DArray, pixelFormat_),
      layerCount(layerCount_ > 0 ? layerCount_ : 0), width(width_), height(height_),
      layers(static_cast<size_t>(layerCount)) {}

Texture2DArray::~Texture2DArray() {
    for (Link<TextureResource>& layer : layers) layer.SetTarget(nullptr);
}

void Texture2DArray::SetLayer(int index, TextureResource* res) {
    // layerCount is never negative, so any negative or too-large index is ignored.
    if (index < 0 || index >= layerCount) return;
    layers[static_cast<size_t>(index)].SetTarget(res);
}

TextureResource* Texture2DArray::GetLayer(int index) const {
    if (index < 0 || index >= layerCount) return nullptr;
    // Null for a layer that was never set.
    return layers[static_cast<size_t>(index)].GetTarget();
}

} // namespace v

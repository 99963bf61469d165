#pragma once

#include "v/v_List.h"

#include <array>
#include <cstdint>
#include <vector>

namespace v {

class TextureResource;

struct TextureFilter {
    enum Value : int32_t {
        Nearest = 0,
        Linear,
        NearestMipmapNearest, // nearest texel of the nearest mip level
        NearestMipmapLinear,  // nearest texel blended between mip levels
        LinearMipmapNearest,  // linear within the nearest mip level
        LinearMipmapLinear    // trilinear
    };
};

struct TextureWrap {
    enum Value : int32_t { Repeat = 0, ClampToEdge = 1 };
};

// Any code but None turns depth comparison on. Not the numbering of CompareFunction.
struct SamplerCompareFunction {
    enum Value : int32_t { None = 0, Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
};

struct TextureType {
    enum Value : int32_t { Texture2D = 0, Texture2DArray = 1, TextureCube = 2 };
};

struct ImageAccess {
    enum Value : int32_t { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };
};

// How a texture is sampled. Back-ends with sampler objects key them by HashCombine5 of the five
// values in this order.
struct SamplerState {
    int32_t minFilter = TextureFilter::Linear;
    int32_t magFilter = TextureFilter::Linear;
    int32_t wrapS = TextureWrap::ClampToEdge;
    int32_t wrapT = TextureWrap::ClampToEdge;
    int32_t compareFunction = SamplerCompareFunction::None;
};

// A handle on an image on the GPU: sampling settings and weak links to the texture resources
// holding the pixels. Whoever creates a texture deletes it.
class Texture : public LinkTarget<Texture> {
public:
    Texture(int32_t type, int32_t pixelFormat);
    ~Texture() override;

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int32_t pixelFormat = 0;
    int32_t type = TextureType::Texture2D;
    SamplerState samplerState;
    // Mip level and access when bound as a compute image.
    int32_t imageLevel = 0;
    int32_t imageAccess = ImageAccess::ReadOnly;
    // The back-end builds the mipmap chain on the first bind.
    bool generateMipmaps = false;
};

// One resource. Several handles on one resource share its GPU texture.
class Texture2D : public Texture {
public:
    // A null resource gives a handle without a resource (format 0, size 0 x 0).
    explicit Texture2D(TextureResource* resource);
    ~Texture2D() override;

    // The resource's values, 0 when the link is empty.
    int GetWidth() const;
    int GetHeight() const;
    int GetChannelCount() const;

    TextureResource* GetResource() const { return resource.GetTarget(); }

    Link<TextureResource> resource;
};

// Six face resources: +X, -X, +Y, -Y, +Z, -Z.
class TextureCube : public Texture {
public:
    static const int kFaceCount = 6;

    TextureCube(TextureResource* posX, TextureResource* negX, TextureResource* posY, TextureResource* negY,
                TextureResource* posZ, TextureResource* negZ);
    explicit TextureCube(TextureResource* const (&faceResources)[kFaceCount]);
    // Takes the first six; missing faces stay empty.
    explicit TextureCube(const std::vector<TextureResource*>& faceResources);
    ~TextureCube() override;

    TextureResource* GetFace(int index) const { return faces[index].GetTarget(); }

    Link<TextureResource> faces[kFaceCount];

private:
    void Init(TextureResource* const* faceResources, int count);
};

// One resource per layer; all layers empty at construction.
class Texture2DArray : public Texture {
public:
    Texture2DArray(int32_t layerCount, int32_t width, int32_t height, int32_t pixelFormat);
    ~Texture2DArray() override;

    // Relinks one layer; indices outside the layer count are ignored.
    void SetLayer(int index, TextureResource* resource);
    TextureResource* GetLayer(int index) const;

    int32_t layerCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Link<TextureResource>> layers;
};

} // namespace v

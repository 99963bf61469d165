// GL textures and samplers. Included inside the back-end's namespace by its source file, after
// the back-end's header (v_Backend_*.h) and the GL headers.

namespace {

const GLint kMinFilters[6] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                              GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
const GLint kMagFilters[2] = {GL_NEAREST, GL_LINEAR};
const GLint kWraps[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
const GLint kCompareFunctions[9] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

GLint MinFilter(int32_t code) { return code >= 0 && code < 6 ? kMinFilters[code] : GL_LINEAR; }
GLint MagFilter(int32_t code) { return code >= 0 && code < 2 ? kMagFilters[code] : GL_LINEAR; }
GLint Wrap(int32_t code) { return code >= 0 && code < 2 ? kWraps[code] : GL_CLAMP_TO_EDGE; }
GLint CompareFunc(int32_t code) { return code >= 0 && code < 9 ? kCompareFunctions[code] : GL_NEVER; }
GLint CompareMode(int32_t code) { return code != 0 ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE; }

} // namespace

PixelFormatGL GetPixelFormatGL(int32_t format) {
    PixelFormatGL none{0, 0, 0};
    switch (format) {
    case v::PixelFormat::RGB5A1: return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case v::PixelFormat::RGBA4: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
#if V_GL_ES2
    case v::PixelFormat::A8: return {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::L8: return {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case v::PixelFormat::LA8: return {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::RGB8: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::RGBA8: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::SRGB8A8: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
#elif V_GL_GL2
    case v::PixelFormat::A8: return {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::L8: return {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
    case v::PixelFormat::LA8: return {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::RGB8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::SRGB8A8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
#else
    case v::PixelFormat::A8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case v::PixelFormat::L8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case v::PixelFormat::LA8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
    case v::PixelFormat::RGB8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::RGBA8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case v::PixelFormat::SRGB8A8: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
#endif
#if V_GL_ES2 || V_GL_ES3
    case v::PixelFormat::BGR8: return {0, 0, GL_UNSIGNED_BYTE};
#else
    case v::PixelFormat::BGR8: return {GL_BGR, GL_BGR, GL_UNSIGNED_BYTE};
#endif
    case v::PixelFormat::BGRA8: return {GL_BGRA, GL_BGRA, GL_UNSIGNED_BYTE};
#if V_GL_ES3 || V_GL_GL3
    case v::PixelFormat::RG16UI: return {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT};
#endif
#if V_GL_ES2
    case v::PixelFormat::R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT_OES};
    case v::PixelFormat::RG16F: return {GL_RG16F, GL_RG, GL_HALF_FLOAT_OES};
    case v::PixelFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT_OES};
#else
    case v::PixelFormat::R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case v::PixelFormat::RG16F: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case v::PixelFormat::RGBA16F: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
#endif
    case v::PixelFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT};
    case v::PixelFormat::RG32F: return {GL_RG32F, GL_RG, GL_FLOAT};
    case v::PixelFormat::RGBA32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
#if V_GL_GL2 || V_GL_GL3
    case v::PixelFormat::DXT1:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT};
    case v::PixelFormat::DXT3:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT};
    case v::PixelFormat::DXT5:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
#endif
#if V_GL_ES2
    case v::PixelFormat::Depth16: return {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case v::PixelFormat::Depth24: return {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    case v::PixelFormat::Depth32: return {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
#elif V_GL_ES3
    case v::PixelFormat::Depth16: return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case v::PixelFormat::Depth24: return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
    case v::PixelFormat::Depth32: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
#else
    case v::PixelFormat::Depth16: return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case v::PixelFormat::Depth24: return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
    case v::PixelFormat::Depth32: return {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
#endif
    case v::PixelFormat::Depth24Stencil8: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    default: return none;
    }
}

std::size_t ReadBackComponents(int32_t pixelFormat) {
    switch (GetPixelFormatGL(pixelFormat).format) {
    case GL_RED:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT:
        return 1;
    case GL_RG:
    case GL_RG_INTEGER:
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    default:
        // None, compressed formats and GL_DEPTH_STENCIL.
        return 0;
    }
}

PdrTexture::PdrTexture(PdrRenderDevice* owner, int32_t textureKind) : device(owner), kind(textureKind) {
    switch (kind) {
    case v::TextureType::Texture2D: target = GL_TEXTURE_2D; break;
#if V_GL_ES2
    case v::TextureType::Texture2DArray: target = 0; break;
#else
    case v::TextureType::Texture2DArray: target = GL_TEXTURE_2D_ARRAY; break;
#endif
    case v::TextureType::TextureCube: target = GL_TEXTURE_CUBE_MAP; break;
    default: break;
    }
    // The GL texture object's own start values (not the framework's defaults).
    samplerState.minFilter = 1;
    samplerState.magFilter = 1;
    samplerState.wrapS = 1;
    samplerState.wrapT = 1;
    samplerState.compareFunction = 0;
}

PdrTexture::~PdrTexture() = default;

void PdrTexture::SetParameters(bool withCompare) {
    GL.glTexParameteri(target, GL_TEXTURE_WRAP_S, Wrap(samplerState.wrapS));
    GL.glTexParameteri(target, GL_TEXTURE_WRAP_T, Wrap(samplerState.wrapT));
    GL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilter(samplerState.minFilter));
    GL.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, MagFilter(samplerState.magFilter));
    if (withCompare) {
        GL.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, CompareFunc(samplerState.compareFunction));
        GL.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, CompareMode(samplerState.compareFunction));
    }
}

void PdrTexture::GenerateMipmap() {
#if V_GL_GL2
    GL.glGenerateMipmapEXT(target);
#else
    GL.glGenerateMipmap(target);
#endif
}

#if !V_GL_ES2
namespace {

void ApplyA8Swizzle(GLenum target) {
#if V_GL_GL3
    const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
    GL.glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#elif V_GL_GL2
    const GLint swizzle[4] = {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_ALPHA};
    GL.glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA_EXT, swizzle);
#elif V_GL_ES3
    GL.glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GL_RED);
    GL.glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_RED);
    GL.glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_RED);
    GL.glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_RED);
#else
    (void)target;
#endif
}

} // namespace
#endif

void PdrTexture::ApplySamplerSettings(v::Texture* texture) {
    const v::SamplerState& wanted = texture->samplerState;
    if (!device->capabilities.TEXTURE_SAMPLER) {
        if (dirty || wanted.wrapS != samplerState.wrapS) {
            samplerState.wrapS = wanted.wrapS;
            GL.glTexParameteri(target, GL_TEXTURE_WRAP_S, Wrap(wanted.wrapS));
        }
        if (dirty || wanted.wrapT != samplerState.wrapT) {
            samplerState.wrapT = wanted.wrapT;
            GL.glTexParameteri(target, GL_TEXTURE_WRAP_T, Wrap(wanted.wrapT));
        }
        if (dirty || wanted.minFilter != samplerState.minFilter) {
            samplerState.minFilter = wanted.minFilter;
            GL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, MinFilter(wanted.minFilter));
        }
        if (dirty || wanted.magFilter != samplerState.magFilter) {
            samplerState.magFilter = wanted.magFilter;
            GL.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, MagFilter(wanted.magFilter));
        }
        if (dirty || wanted.compareFunction != samplerState.compareFunction) {
            samplerState.compareFunction = wanted.compareFunction;
            GL.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, CompareFunc(wanted.compareFunction));
            GL.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, CompareMode(wanted.compareFunction));
        }
    }
    if (texture->generateMipmaps && !mipmapped) {
        mipmapped = true;
        GenerateMipmap();
    }
#if !V_GL_ES2
    if (dirty && device->capabilities.TEXTURE_SWIZZLE && texture->pixelFormat == v::PixelFormat::A8) {
        ApplyA8Swizzle(target);
    }
#endif
}

PdrTexture2D::PdrTexture2D(PdrRenderDevice* owner, v::TextureResource* textureResource)
    : PdrTexture(owner, v::TextureType::Texture2D), resource(textureResource) {
    renderTarget = textureResource && textureResource->IsRenderTarget();
    if (renderTarget) {
        initialised = true;
    } else {
        GL.glGenTextures(1, &name);
    }
}

PdrTexture2D::~PdrTexture2D() {
    if (!renderTarget && name != 0) GL.glDeleteTextures(1, &name);
    resource.SetTarget(nullptr);
}

void PdrTexture2D::SetGLName(unsigned int glName) {
    if (!renderTarget) return;
    name = glName;
    dirty = true;
}

void PdrTexture2D::SetGLTarget(unsigned int glTarget) {
    if (!renderTarget) return;
    target = glTarget;
    dirty = true;
}

void PdrTexture2D::Bind() {
    GL.glBindTexture(target, name);
    if (initialised) return;
    initialised = true;
    v::TextureResource* res = resource.GetTarget();
    if (!res) return;
    const v::TextureData& data = res->LoadData(true);
    if (!device->capabilities.TEXTURE_SAMPLER) SetParameters(true);
    const PixelFormatGL format = GetPixelFormatGL(res->GetPixelFormat());
    const int width = res->GetWidth();
    const int height = res->GetHeight();
#if V_GL_ES3 || V_GL_GL3
    if (device->capabilities.TEXTURE_STORAGE && (res->GetFlags() & v::TextureFlags::ImmutableStorage) != 0) {
        GLsizei levels = 1;
        if (mipmapped) {
            levels = static_cast<GLsizei>(std::floor(std::log2(static_cast<double>(std::max(width, height))))) + 1;
        }
        GL.glTexStorage2D(target, levels, format.internalFormat, width, height);
        if (data.pixels) GL.glTexSubImage2D(target, 0, 0, 0, width, height, format.format, format.type, data.pixels);
    } else
#endif
    {
        GL.glTexImage2D(target, 0, static_cast<GLint>(format.internalFormat), width, height, 0, format.format,
                        format.type, data.pixels);
    }
    res->UnloadData();
    if (mipmapped) GenerateMipmap();
#if !V_GL_ES2
    if (device->capabilities.TEXTURE_SWIZZLE && res->GetPixelFormat() == v::PixelFormat::A8) ApplyA8Swizzle(target);
#endif
}

PdrTexture2DArray::PdrTexture2DArray(PdrRenderDevice* owner, v::Texture2DArray* texture)
    : PdrTexture(owner, v::TextureType::Texture2DArray) {
    layers.resize(static_cast<std::size_t>(texture->layerCount > 0 ? texture->layerCount : 0));
    for (std::size_t i = 0; i < layers.size(); ++i) layers[i].SetTarget(texture->GetLayer(static_cast<int>(i)));
    GL.glGenTextures(1, &name);
}

PdrTexture2DArray::~PdrTexture2DArray() {
    if (name != 0) GL.glDeleteTextures(1, &name);
    for (auto& layer : layers) layer.SetTarget(nullptr);
}

void PdrTexture2DArray::Bind() {
#if !V_GL_ES2
    GL.glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    if (initialised) return;
    initialised = true;
    v::TextureResource* first = layers.empty() ? nullptr : layers[0].GetTarget();
    if (!first) return;
    const PixelFormatGL format = GetPixelFormatGL(first->GetPixelFormat());
    GL.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, static_cast<GLint>(format.internalFormat), first->GetWidth(),
                    first->GetHeight(), static_cast<GLsizei>(layers.size()), 0, format.format, format.type, nullptr);
    SetParameters(false);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        v::TextureResource* layer = layers[i].GetTarget();
        if (!layer) continue;
        const v::TextureData& data = layer->LoadData(true);
        const PixelFormatGL lf = GetPixelFormatGL(layer->GetPixelFormat());
        GL.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(i), layer->GetWidth(), layer->GetHeight(),
                           1, lf.format, lf.type, data.pixels);
        layer->UnloadData();
    }
    if (mipmapped) GenerateMipmap();
#endif
}

PdrTextureCube::PdrTextureCube(PdrRenderDevice* owner, v::TextureCube* texture)
    : PdrTexture(owner, v::TextureType::TextureCube) {
    for (int i = 0; i < 6; ++i) faces[i].SetTarget(texture->GetFace(i));
    GL.glGenTextures(1, &name);
}

PdrTextureCube::~PdrTextureCube() {
    if (name != 0) GL.glDeleteTextures(1, &name);
    for (auto& face : faces) face.SetTarget(nullptr);
}

void PdrTextureCube::Bind() {
    GL.glBindTexture(target, name);
    if (initialised) return;
    initialised = true;
    SetParameters(false);
    static const GLenum kFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                     GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                     GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};
    for (int i = 0; i < 6; ++i) {
        v::TextureResource* face = faces[i].GetTarget();
        if (!face) continue;
        const v::TextureData& data = face->LoadData(true);
        const PixelFormatGL format = GetPixelFormatGL(face->GetPixelFormat());
        GL.glTexImage2D(kFaces[i], 0, static_cast<GLint>(format.internalFormat), face->GetWidth(), face->GetHeight(),
                        0, format.format, format.type, data.pixels);
        face->UnloadData();
    }
    if (mipmapped) GenerateMipmap();
}

PdrSampler::PdrSampler(PdrRenderDevice*, const v::SamplerState& samplerState) : state(samplerState) {
#if !V_GL_ES2
    GL.glGenSamplers(1, &name);
    GL.glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, MinFilter(state.minFilter));
    GL.glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, MagFilter(state.magFilter));
    GL.glSamplerParameteri(name, GL_TEXTURE_WRAP_S, Wrap(state.wrapS));
    GL.glSamplerParameteri(name, GL_TEXTURE_WRAP_T, Wrap(state.wrapT));
    GL.glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, CompareFunc(state.compareFunction));
    GL.glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, CompareMode(state.compareFunction));
#endif
}

PdrSampler::~PdrSampler() {
#if !V_GL_ES2
    if (name != 0) GL.glDeleteSamplers(1, &name);
#endif
}

void PdrSampler::Bind(int unit) {
#if !V_GL_ES2
    GL.glBindSampler(static_cast<GLuint>(unit), name);
#else
    (void)unit;
#endif
}

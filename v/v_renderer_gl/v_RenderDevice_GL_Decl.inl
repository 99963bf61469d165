// The classes of a GL back-end's device, context and GPU objects. Included inside the back-end's
// namespace (v::es2, v::es3, v::gl2, v::gl3) by its header, after the rendering core's headers
// and the back-end's native context header. GL names and enumerants are held as unsigned ints.

class PdrRenderDevice;
class PdrRenderContext;

// The GL internal format, format and type of a pixel format code; all 0 where there is none.
struct PixelFormatGL {
    unsigned int internalFormat;
    unsigned int format;
    unsigned int type;
};
PixelFormatGL GetPixelFormatGL(int32_t pixelFormat);
// Bytes per pixel of a read-back with GL_UNSIGNED_BYTE components in the pixel format's GL
// format; 0 where it cannot be read back (none, compressed, depth-stencil).
std::size_t ReadBackComponents(int32_t pixelFormat);

// One GL buffer object standing for one GPU copy of a v::Buffer.
class PdrBuffer {
public:
    PdrBuffer(PdrRenderDevice* device, v::Buffer* buffer);
    ~PdrBuffer();

    // Makes the GL buffer's contents current; the caller has bound it to target.
    void Upload(v::Buffer* buffer, unsigned int target);

    PdrRenderDevice* device;
    unsigned int name = 0;
    uint64_t size = 0;
    bool allocated = false;
};

// The compiled GL shader of one shader resource.
class PdrShader {
public:
    PdrShader(PdrRenderDevice* device, v::ShaderResource* resource);
    ~PdrShader();

    unsigned int name = 0;
    v::ShaderResource* resource = nullptr;
};

// The CPU copy of one uniform's value.
struct PdrUniform {
    PdrUniform(int32_t type, const std::string& name, int32_t elementCount);

    // Takes the bytes of a non-texture value; marks the uniform dirty when they changed.
    void Apply(const v::ShaderParameterValue* value);
    // The unit of a SAMPLER, IMAGE or INT1 uniform.
    void SetTextureUnit(int unit);

    int32_t type;
    std::string name;
    int32_t elementCount;
    bool dirty = true;
    std::vector<uint8_t> bytes;
};

// A linked GL program of up to six stage shaders.
class PdrProgram {
public:
    // Slots: vertex, tessellation control, tessellation evaluation, geometry, fragment, compute.
    explicit PdrProgram(PdrShader* const (&stages)[6]);
    PdrProgram(PdrShader* vertex, PdrShader* fragment, PdrShader* geometry);
    explicit PdrProgram(PdrShader* compute);
    ~PdrProgram();

    PdrProgram(const PdrProgram&) = delete;
    PdrProgram& operator=(const PdrProgram&) = delete;

    void Link();
    PdrUniform* FindUniform(const std::string& name) const;
    int GetAttribLocation(const std::string& name) const;
    int GetUniformLocation(const std::string& name) const;
    void UploadUniform(PdrUniform* uniform);

    unsigned int name = 0;
    PdrShader* stages[6] = {};
    std::unordered_map<std::string, int> uniformLocations;
    std::unordered_map<std::string, int> attribLocations;
    std::unordered_map<std::string, PdrUniform*> uniforms;
};

// Base of the GL textures: created with a name, uploaded on first bind.
class PdrTexture {
public:
    PdrTexture(PdrRenderDevice* device, int32_t kind);
    virtual ~PdrTexture();

    PdrTexture(const PdrTexture&) = delete;
    PdrTexture& operator=(const PdrTexture&) = delete;

    // Binds to the active unit; uploads the pixels on first use.
    virtual void Bind() = 0;
    // Brings the GL texture's own parameters and mipmaps in line with texture. It is bound.
    void ApplySamplerSettings(v::Texture* texture);

    PdrRenderDevice* device;
    unsigned int name = 0;
    int32_t kind;
    unsigned int target = 0;
    v::SamplerState samplerState;
    bool mipmapped = false;
    bool initialised = false;
    bool dirty = true;

protected:
    void SetParameters(bool withCompare);
    void GenerateMipmap();
};

class PdrTexture2D : public PdrTexture {
public:
    PdrTexture2D(PdrRenderDevice* device, v::TextureResource* resource);
    ~PdrTexture2D() override;

    void Bind() override;
    // Render-target resources only: adopt a GL texture made elsewhere.
    void SetGLName(unsigned int glName);
    void SetGLTarget(unsigned int glTarget);

    v::Link<v::TextureResource> resource;

private:
    bool renderTarget = false;
};

class PdrTexture2DArray : public PdrTexture {
public:
    PdrTexture2DArray(PdrRenderDevice* device, v::Texture2DArray* texture);
    ~PdrTexture2DArray() override;

    void Bind() override;

    std::vector<v::Link<v::TextureResource>> layers;
};

class PdrTextureCube : public PdrTexture {
public:
    PdrTextureCube(PdrRenderDevice* device, v::TextureCube* texture);
    ~PdrTextureCube() override;

    void Bind() override;

    v::Link<v::TextureResource> faces[6];
};

// A GL sampler object for one set of sampler settings.
class PdrSampler {
public:
    PdrSampler(PdrRenderDevice* device, const v::SamplerState& state);
    ~PdrSampler();

    PdrSampler(const PdrSampler&) = delete;
    PdrSampler& operator=(const PdrSampler&) = delete;

    void Bind(int unit);

    unsigned int name = 0;
    v::SamplerState state;
};

// The framebuffer object of one render target in one context.
struct PdrFramebuffer {
    explicit PdrFramebuffer(int colorSlots);
    ~PdrFramebuffer();

    PdrFramebuffer(const PdrFramebuffer&) = delete;
    PdrFramebuffer& operator=(const PdrFramebuffer&) = delete;

    int colorSlots;
    unsigned int name = 0;
    std::vector<PdrTexture*> colorTextures;
    PdrTexture* depthTexture = nullptr;
};

// The GL render device: its own hidden context, the driver facts and the caches of GPU objects.
class PdrRenderDevice : public v::RenderDevice {
public:
    PdrRenderDevice();
    ~PdrRenderDevice() override;

    v::RenderContext* CreateRenderContext(const v::RenderOptions& options) override;
    void ReleaseAll() override;
    void ReleaseVertexBuffer(v::VertexBuffer* buffer) override;
    void ReleaseIndexBuffer(v::IndexBuffer* buffer) override;
    void ReleaseTexture(v::TextureResource* texture) override;
    void ReleaseShader(v::ShaderResource* shader) override;
    void ReleaseRenderTarget(v::RenderTarget* target) override;
    void ReleaseVertexFormat(v::VertexFormat* format) override;
    bool ValidateShaderStage(int stage, const std::string& source, std::string& log) override;
    bool ValidateShaderProgram(const std::array<std::string, 6>& sources, std::array<std::string, 6>& logs,
                               std::string& linkLog) override;

    PdrBuffer* GetBuffer(v::Buffer* buffer);
    PdrProgram* GetProgram(PdrShader* const (&stages)[6]);
    PdrShader* GetShader(v::ShaderResource* resource);
    PdrTexture* GetTexture(v::Texture* texture);
    PdrTexture2D* GetTexture2D(v::TextureResource* resource);
    PdrTextureCube* GetTextureCube(v::TextureCube* texture);
    PdrTexture2DArray* GetTexture2DArray(v::Texture2DArray* texture);
    PdrSampler* GetSampler(int32_t minFilter, int32_t magFilter, int32_t wrapS, int32_t wrapT,
                           int32_t compareFunction);

    struct BufferEntry {
        std::vector<std::unique_ptr<PdrBuffer>> buffers;
        int count = 1;
        int current = 0;
    };
    struct ProgramKey {
        PdrShader* stages[6];
        bool operator<(const ProgramKey& other) const;
    };

    PdrNativeRenderContext* nativeContext = nullptr;
    std::unordered_map<v::Buffer*, BufferEntry> buffers;
    std::map<ProgramKey, PdrProgram*> programs;
    std::unordered_map<v::ShaderResource*, PdrShader*> shaders;
    std::unordered_map<v::TextureResource*, PdrTexture2D*> textures2D;
    std::unordered_map<v::TextureCube*, PdrTextureCube*> texturesCube;
    std::unordered_map<v::Texture2DArray*, PdrTexture2DArray*> textures2DArray;
    std::unordered_map<uint64_t, PdrSampler*> samplers;
    Poco::Logger* logger = nullptr;

private:
    void Init();
    void ReleaseBuffer(v::Buffer* buffer);
    PdrRenderContext* ContextAt(std::size_t index) const;
};

// The render context of one window: a mirror of the GL state it has set, so that only changes
// are sent.
class PdrRenderContext : public v::RenderContext {
public:
    PdrRenderContext(PdrRenderDevice* device, const v::RenderOptions& options);
    ~PdrRenderContext() override;

    void UploadVertexBuffer(v::VertexBuffer* buffer) override;
    void UploadIndexBuffer(v::IndexBuffer* buffer) override;
    v::TextureData* ReadTexture2D(v::TextureResource* texture) override;
    void UpdateTexture2D(v::TextureResource* texture, int level, int x, int y, int width, int height,
                         int32_t pixelFormat, const uint8_t* pixels) override;
    void UpdateTexture2DRegion(v::TextureResource* texture, int level, int x, int y, int width, int height,
                               int32_t pixelFormat, const uint8_t* pixels) override;
    void MakeCurrent() override;
    void BindRenderTarget() override;
    void Present() override;
    void Draw(int32_t primitiveType, int first, int count, const v::PipelineState* state,
              int instanceCount) override;
    void Clear(const v::ClearState* state) override;
    void DispatchCompute(const v::ComputeState* state) override;

    void ReleaseAll();
    void OnBufferReleased(PdrBuffer* buffer);
    void OnProgramReleased(PdrProgram* program);
    void OnTextureReleased(PdrTexture* texture);
    void OnRenderTargetReleased(v::RenderTarget* target);

    struct StencilMirror {
        int32_t stencilFail = 0;
        int32_t depthFail = 0;
        int32_t pass = 0;
        int32_t function = 1;
        int32_t reference = 0;
        int32_t readMask = 255;
    };

    PdrRenderDevice* pdrDevice;
    std::vector<PdrTexture*> unitTextures;
    std::vector<PdrSampler*> unitSamplers;
    PdrProgram* currentProgram = nullptr;
    PdrBuffer* boundArrayBuffer = nullptr;
    PdrBuffer* boundElementBuffer = nullptr;
    PdrFramebuffer* boundFramebuffer = nullptr;
    int activeUnit = 2147483647;
    std::vector<bool> enabledAttributes;
    // The attribute pointer last sent per location; the vertex array keeps it between draws.
    struct AttributePointer {
        PdrBuffer* buffer = nullptr;
        int size = 0;
        unsigned int type = 0;
        bool normalized = false;
        int stride = 0;
        int offset = 0;
    };
    std::vector<AttributePointer> attributePointers;
    int viewportMirror[4] = {0, 0, 0, 0};
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    double clearDepth = 1.0;
    int32_t clearStencil = 0;
    bool blendEnabled = false;
    int32_t blendSrcColor = 4;
    int32_t blendDstColor = 5;
    int32_t blendSrcAlpha = 1;
    int32_t blendDstAlpha = 5;
    int32_t blendColorOperation = 0;
    int32_t blendAlphaOperation = 0;
    bool depthTestEnabled = false;
    int32_t depthFunction = 2;
    bool cullEnabled = false;
    bool cullBackFaces = true;
    bool scissorEnabled = false;
    int scissorMirror[4] = {0, 0, 0, 0};
    bool polygonOffsetEnabled = false;
    float polygonOffsetFactor = 0.0f;
    float polygonOffsetUnits = 0.0f;
    bool stencilEnabled = false;
    StencilMirror stencilFront;
    StencilMirror stencilBack;
    bool colorMask[4] = {true, true, true, true};
    bool depthWrite = false;
    double depthRange[2] = {0.0, 1.0};
    std::unordered_map<v::RenderTarget*, PdrFramebuffer*> framebuffers;
    PdrNativeRenderContext* nativeContext = nullptr;
    unsigned int queries[2] = {0, 0};
    int currentQuery = 0;
    unsigned int vertexArray = 0;
    Poco::Logger* logger = nullptr;

private:
    void Init();
    void ApplyViewport();
    void ApplyRenderTarget();
    void ApplyPipelineState(const v::PipelineState* state);
    void ApplyShaderStages(const v::PipelineState* state);
    void ApplyVertexInput(const v::PipelineState* state);
    void ApplyClearState(const v::ClearState* state);
    void ApplyScissor(bool enabled, const v::Rectangle<int>& rect);
    void TransformRect(const v::Rectangle<int>& rect, int out[4]) const;
    void SelectUnit(int unit);
    void BindArrayBuffer(PdrBuffer* buffer);
    void BindElementBuffer(PdrBuffer* buffer);
    // Groups of sampler parameters that share one texture and sampler settings.
    struct SamplerGroup {
        PdrTexture* glTexture;
        v::Texture* texture;
        std::vector<PdrUniform*> uniforms;
    };
    using SamplerGroups = std::map<std::pair<PdrTexture*, uint64_t>, SamplerGroup>;
    void CollectParameters(v::ShaderParameters* parameters, int limit, SamplerGroups& groups, bool images);
    void BindSamplerGroups(SamplerGroups& groups);
    int SelectTransferUnit(PdrTexture* texture);
    void EnsureTexture(PdrTexture* texture);
};

// Logs a driver debug message through the framework logger (not registered with the driver).
void OnDebugMessage(unsigned int source, unsigned int type, unsigned int id, unsigned int severity,
                    int length, const char* message, const void* userParam);

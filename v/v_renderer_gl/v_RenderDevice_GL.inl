// The GL render device. Included inside the back-end's namespace by its source file, after the
// back-end's header (v_Backend_*.h) and the GL headers.

namespace {

const std::string kSlashLine(80, '/');

std::string GLString(GLenum name) {
    const GLubyte* text = GL.glGetString(name);
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// A decimal integer with optional leading blanks and sign and ',' as thousands separator;
// 0 when the text does not parse.
int ParseInt(const std::string& text) {
    int value = 0;
    if (!Poco::NumberParser::tryParse(text, value, ',')) return 0;
    return value;
}

#if !V_GL_ES2
// "4.60 vendor" -> 460.
int ParseShadingVersion(std::string text) {
    std::size_t space = text.find(' ');
    if (space != std::string::npos) text.erase(space);
    std::size_t dot = text.find('.');
    if (dot != std::string::npos) text.erase(dot, 1);
    return ParseInt(text);
}
#endif

#if V_GL_ES2 || V_GL_ES3
// "OpenGL ES 3.2 Mesa 22.3.6" -> 3, 2: the text after the fixed ten-character "OpenGL ES " up to
// its first space; a part that does not parse stays 0.
void ParseESVersion(const std::string& text, int& major, int& minor) {
    major = 0;
    minor = 0;
    if (text.size() <= 10) return;
    std::string rest = text.substr(10);
    std::size_t space = rest.find(' ');
    if (space != std::string::npos) rest.erase(space);
    std::size_t dot = rest.find('.');
    if (dot == std::string::npos) return;
    major = ParseInt(rest.substr(0, dot));
    minor = ParseInt(rest.substr(dot + 1));
}

// The names of a space-separated extension string, trimmed, without empty ones.
std::vector<std::string> SplitExtensions(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
        std::size_t first = 0;
        while (first < name.size() && std::isspace(static_cast<unsigned char>(name[first]))) ++first;
        name.erase(0, first);
        if (!name.empty()) names.push_back(name);
        start = end + 1;
    }
    return names;
}
#endif

// The shader type code of each GL shader stage; 0 where the back-end has none.
GLenum StageShaderType(int stage) {
    switch (stage) {
    case 0: return GL_VERTEX_SHADER;
#if V_GL_ES3 || V_GL_GL3
    case 1: return GL_TESS_CONTROL_SHADER;
    case 2: return GL_TESS_EVALUATION_SHADER;
    case 3: return GL_GEOMETRY_SHADER;
    case 5: return GL_COMPUTE_SHADER;
#endif
    case 4: return GL_FRAGMENT_SHADER;
    default: return 0;
    }
}

} // namespace

bool PdrRenderDevice::ProgramKey::operator<(const ProgramKey& other) const {
    for (int i = 0; i < 6; ++i) {
        auto a = reinterpret_cast<std::uintptr_t>(stages[i]);
        auto b = reinterpret_cast<std::uintptr_t>(other.stages[i]);
        if (a != b) return a < b;
    }
    return false;
}

PdrRenderDevice::PdrRenderDevice()
    : v::RenderDevice(backend::kKey),
      logger(&v::GetLogger(std::string("v.") + backend::kWord + ".PdrRenderDevice")) {
    if (logger->getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(*logger, Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<std::uintptr_t>(this)));
    }
    Init();
}

void PdrRenderDevice::Init() {
    V_LOG_NOTICE(*logger, "Init...");
    nativeContext = new PdrNativeRenderContext(PdrNativeRenderContext::Options(), nullptr);
    properties["api"] = std::string(backend::kApi);

    if (!sys::LoadFunctions()) {
        V_LOG_FATAL(*logger, backend::kLoaderFailure);
        std::exit(1);
    }
    properties["window"] = static_cast<Poco::Int64>(reinterpret_cast<std::intptr_t>(nativeContext->window));

    info["VERSION"] = GLString(GL_VERSION);
    info["VENDOR"] = GLString(GL_VENDOR);
    info["RENDERER"] = GLString(GL_RENDERER);
    info["SHADING_LANGUAGE_VERSION"] = GLString(GL_SHADING_LANGUAGE_VERSION);
#if V_GL_ES3 || V_GL_GL3
    {
        std::string extensions;
        GLint count = 0;
        GL.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const GLubyte* name = GL.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
            if (!name) continue;
            if (!extensions.empty()) extensions += ' ';
            extensions += reinterpret_cast<const char*>(name);
        }
        info["EXTENSIONS"] = extensions;
    }
#else
    info["EXTENSIONS"] = GLString(GL_EXTENSIONS);
#endif
    V_LOG_NOTICE(*logger, kSlashLine);
    V_LOG_NOTICE(*logger, "VERSION                  : " + info["VERSION"]);
    V_LOG_NOTICE(*logger, "VENDOR                   : " + info["VENDOR"]);
    V_LOG_NOTICE(*logger, "RENDERER                 : " + info["RENDERER"]);
    V_LOG_NOTICE(*logger, "SHADING_LANGUAGE_VERSION : " + info["SHADING_LANGUAGE_VERSION"]);
    V_LOG_NOTICE(*logger, kSlashLine);

    RenderDeviceCaps& caps = capabilities;
    GL.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, caps.MAX_VIEWPORT_DIMS);
    GL.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.MAX_TEXTURE_SIZE);
    GL.glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &caps.MAX_CUBE_MAP_TEXTURE_SIZE);
    GL.glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &caps.MAX_TEXTURE_UNITS_VERTEX);
#if V_GL_ES3 || V_GL_GL3
    GL.glGetIntegerv(GL_MAX_TESS_CONTROL_TEXTURE_IMAGE_UNITS, &caps.MAX_TEXTURE_UNITS_TESS_CONTROL);
    GL.glGetIntegerv(GL_MAX_TESS_EVALUATION_TEXTURE_IMAGE_UNITS, &caps.MAX_TEXTURE_UNITS_TESS_EVAL);
    GL.glGetIntegerv(GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, &caps.MAX_TEXTURE_UNITS_GEOMETRY);
    GL.glGetIntegerv(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS, &caps.MAX_TEXTURE_UNITS_COMPUTE);
#endif
    GL.glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &caps.MAX_TEXTURE_UNITS_FRAGMENT);
#if V_GL_ES2 || V_GL_ES3
    caps.MAX_TEXTURE_UNITS = caps.MAX_TEXTURE_UNITS_FRAGMENT;
#else
    GL.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &caps.MAX_TEXTURE_UNITS);
#endif
    GL.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &caps.MAX_VERTEX_ATTRIBUTES);
#if V_GL_ES2
    caps.MAX_SAMPLES = 0;
    caps.MAX_DRAW_BUFFERS = 1;
#elif V_GL_ES3 || V_GL_GL3
    GL.glGetIntegerv(GL_MAX_SAMPLES, &caps.MAX_SAMPLES);
    GL.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &caps.MAX_DRAW_BUFFERS);
#endif
    GL.glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &caps.MAX_RENDERBUFFER_SIZE);
#if V_GL_ES3 || V_GL_GL3
    GL.glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &caps.TEXTURE_ARRAY_MAX_LAYERS);
#endif

#if V_GL_ES2 || V_GL_ES3
    int major = 0;
    int minor = 0;
    ParseESVersion(info["VERSION"], major, minor);
#else
    const int major = sys::GetMajorVersion();
    const int minor = sys::GetMinorVersion();
#endif
    properties["majorversion"] = static_cast<Poco::Int32>(major);
    properties["minorversion"] = static_cast<Poco::Int32>(minor);
    if (logger->getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(*logger, Poco::format("Parsed version: %?d.%?d", major, minor));
    }
#if !V_GL_ES2
#if V_GL_ES3
    // "OpenGL ES GLSL ES " comes first.
    const std::string& shadingText = info["SHADING_LANGUAGE_VERSION"];
    const int shadingVersion = ParseShadingVersion(shadingText.size() > 18 ? shadingText.substr(18) : std::string());
#else
    const int shadingVersion = ParseShadingVersion(info["SHADING_LANGUAGE_VERSION"]);
#endif
    properties["shadingversion"] = static_cast<Poco::Int32>(shadingVersion);
    if (logger->getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(*logger, Poco::format("Parsed shadingLanguageVersion: %?d", shadingVersion));
    }
#endif

#if V_GL_ES2 || V_GL_ES3
    V_LOG_NOTICE(*logger, "OpenGL ES Extensions:");
    V_LOG_NOTICE(*logger, kSlashLine);
    const std::vector<std::string> list = SplitExtensions(GLString(GL_EXTENSIONS));
    for (const std::string& name : list) V_LOG_NOTICE(*logger, name);
    const std::set<std::string> names(list.begin(), list.end());
    V_LOG_NOTICE(*logger, kSlashLine);
    auto has = [&names](const char* name) { return names.count(name) != 0; };
#endif

#if V_GL_ES2
    caps.FRAMEBUFFER_OBJECT = true;
    caps.TEXTURE_DEPTH = has("GL_OES_depth_texture");
    caps.TEXTURE_ARRAY = false;
    caps.TEXTURE_SWIZZLE = false;
    caps.TEXTURE_SAMPLER = false;
    caps.TEXTURE_STORAGE = has("GL_EXT_texture_storage");
    caps.INSTANCING_DRAW = has("GL_EXT_draw_instanced");
    caps.TIMER_QUERY = false;
    caps.DEBUG_MARKER = has("GL_EXT_debug_marker");
    caps.DEBUG_LABEL = has("GL_EXT_debug_label");
    caps.DEBUG_OUTPUT = has("GL_KHR_debug");
#elif V_GL_ES3
    caps.FRAMEBUFFER_OBJECT = true;
    caps.TEXTURE_DEPTH = true;
    caps.TEXTURE_ARRAY = true;
    caps.TEXTURE_SWIZZLE = true;
    caps.TEXTURE_SAMPLER = true;
    caps.TEXTURE_STORAGE = minor >= 1 ? true : has("GL_EXT_texture_storage");
    caps.TEXTURE_SHADER_STORE = minor >= 1;
    caps.BUFFER_SHADER_STORE = minor >= 1;
    caps.INSTANCING_DRAW = true;
    caps.SHADER_GEOMETRY = minor >= 2 ? true : (has("GL_EXT_geometry_shader") || has("GL_OES_geometry_shader"));
    caps.SHADER_TESSELLATION =
        minor >= 2 ? true : (has("GL_EXT_tessellation_shader") || has("GL_OES_tessellation_shader"));
    caps.SHADER_COMPUTE = minor >= 1;
    caps.TIMER_QUERY = false;
    caps.DEBUG_MARKER = has("GL_EXT_debug_marker");
    caps.DEBUG_LABEL = has("GL_EXT_debug_label");
    caps.DEBUG_OUTPUT = has("GL_KHR_debug");
#elif V_GL_GL2
    const sys::Extensions& ext = sys::GetExtensions();
    caps.FRAMEBUFFER_OBJECT = ext.EXT_framebuffer_object;
    caps.TEXTURE_DEPTH = true;
    caps.TEXTURE_ARRAY = ext.EXT_texture_array;
    caps.TEXTURE_SWIZZLE = ext.EXT_texture_swizzle;
    caps.TEXTURE_SAMPLER = ext.ARB_sampler_objects;
    caps.TEXTURE_STORAGE = ext.ARB_texture_storage;
    caps.INSTANCING_DRAW = ext.ARB_draw_instanced;
    caps.TIMER_QUERY = ext.EXT_timer_query;
    caps.DEBUG_MARKER = ext.EXT_debug_marker;
    caps.DEBUG_LABEL = ext.EXT_debug_label;
    caps.DEBUG_OUTPUT = ext.KHR_debug;
    if (caps.TEXTURE_ARRAY) GL.glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &caps.TEXTURE_ARRAY_MAX_LAYERS);
    if (!caps.FRAMEBUFFER_OBJECT) {
        V_LOG_FATAL(*logger, "FRAMEBUFFER OBJECT NOT SUPPORTED!");
        std::exit(1);
    }
    GL.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &caps.MAX_DRAW_BUFFERS);
    GL.glGetIntegerv(GL_MAX_SAMPLES, &caps.MAX_SAMPLES);
#else
    const sys::Extensions& ext = sys::GetExtensions();
    caps.FRAMEBUFFER_OBJECT = true;
    caps.TEXTURE_DEPTH = true;
    caps.TEXTURE_ARRAY = true;
    caps.TEXTURE_SWIZZLE = (major > 3 || minor > 2) ? true : ext.ARB_texture_swizzle;
    caps.TEXTURE_SAMPLER = ext.ARB_sampler_objects;
    caps.TEXTURE_STORAGE = ext.ARB_texture_storage;
    caps.TEXTURE_SHADER_STORE = ext.ARB_shader_image_load_store;
    caps.BUFFER_STORAGE = ext.ARB_buffer_storage && ext.ARB_invalidate_subdata;
    caps.BUFFER_SHADER_STORE = ext.ARB_shader_storage_buffer_object;
    caps.INSTANCING_DRAW = true;
    caps.SHADER_GEOMETRY = minor > 1 || major > 3;
    caps.SHADER_TESSELLATION = ext.ARB_tessellation_shader;
    caps.SHADER_COMPUTE = ext.ARB_compute_shader;
    caps.SHADER_SPIRV = ext.ARB_gl_spirv;
    caps.TIMER_QUERY = ext.ARB_timer_query;
    caps.DEBUG_MARKER = ext.EXT_debug_marker;
    caps.DEBUG_LABEL = ext.EXT_debug_label;
    caps.DEBUG_OUTPUT = ext.KHR_debug;
#endif

    v::RenderDevice::LogCapabilities(this, *logger);
    V_LOG_NOTICE(*logger, kSlashLine);
    V_LOG_NOTICE(*logger, "Init... DONE!");
}

PdrRenderDevice::~PdrRenderDevice() {
    if (logger->getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(*logger, Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<std::uintptr_t>(this)));
    }
    // The GL objects go with the device's own context current, before that context is deleted;
    // the caller's context is current again afterwards.
    GLFWwindow* previous = glfwGetCurrentContext();
    GLFWwindow* own = nativeContext ? nativeContext->window : nullptr;
    if (own) {
        nativeContext->MakeCurrent();
        ReleaseAll();
    }
    delete nativeContext;
    nativeContext = nullptr;
    if (previous && previous != own) glfwMakeContextCurrent(previous);
}

v::RenderContext* PdrRenderDevice::CreateRenderContext(const v::RenderOptions& options) {
    v::RenderOptions merged = v::RenderDevice::DefaultContextOptions;
    for (const auto& kv : options) merged[kv.first] = kv.second;
    return new PdrRenderContext(this, merged);
}

PdrRenderContext* PdrRenderDevice::ContextAt(std::size_t index) const {
    return static_cast<PdrRenderContext*>(contexts[index]);
}

PdrBuffer* PdrRenderDevice::GetBuffer(v::Buffer* buffer) {
    auto it = buffers.find(buffer);
    if (it != buffers.end()) {
        BufferEntry& entry = it->second;
        if (buffer->changed) entry.current = (entry.current + 1) % entry.count;
        return entry.buffers[entry.current].get();
    }
    BufferEntry& entry = buffers[buffer];
    entry.count = buffer->bufferCount > 1 ? buffer->bufferCount : 1;
    entry.current = 0;
    for (int i = 0; i < entry.count; ++i) entry.buffers.emplace_back(new PdrBuffer(this, buffer));
    return entry.buffers[0].get();
}

PdrProgram* PdrRenderDevice::GetProgram(PdrShader* const (&stages)[6]) {
    ProgramKey key;
    for (int i = 0; i < 6; ++i) key.stages[i] = stages[i];
    auto it = programs.find(key);
    if (it != programs.end()) return it->second;
    PdrProgram* program = new PdrProgram(stages);
    programs[key] = program;
    return program;
}

PdrShader* PdrRenderDevice::GetShader(v::ShaderResource* resource) {
    auto it = shaders.find(resource);
    if (it != shaders.end()) return it->second;
    PdrShader* shader = new PdrShader(this, resource);
    shaders[resource] = shader;
    return shader;
}

PdrTexture* PdrRenderDevice::GetTexture(v::Texture* texture) {
    switch (texture->type) {
    case v::TextureType::Texture2D: {
        v::TextureResource* resource = static_cast<v::Texture2D*>(texture)->GetResource();
        return resource ? GetTexture2D(resource) : nullptr;
    }
    case v::TextureType::Texture2DArray:
        return GetTexture2DArray(static_cast<v::Texture2DArray*>(texture));
    case v::TextureType::TextureCube:
        return GetTextureCube(static_cast<v::TextureCube*>(texture));
    default:
        return nullptr;
    }
}

PdrTexture2D* PdrRenderDevice::GetTexture2D(v::TextureResource* resource) {
    auto it = textures2D.find(resource);
    if (it != textures2D.end()) return it->second;
    PdrTexture2D* texture = new PdrTexture2D(this, resource);
    textures2D[resource] = texture;
    return texture;
}

PdrTextureCube* PdrRenderDevice::GetTextureCube(v::TextureCube* cube) {
    auto it = texturesCube.find(cube);
    if (it != texturesCube.end()) return it->second;
    PdrTextureCube* texture = new PdrTextureCube(this, cube);
    texturesCube[cube] = texture;
    return texture;
}

PdrTexture2DArray* PdrRenderDevice::GetTexture2DArray(v::Texture2DArray* array) {
    auto it = textures2DArray.find(array);
    if (it != textures2DArray.end()) return it->second;
    PdrTexture2DArray* texture = new PdrTexture2DArray(this, array);
    textures2DArray[array] = texture;
    return texture;
}

PdrSampler* PdrRenderDevice::GetSampler(int32_t minFilter, int32_t magFilter, int32_t wrapS, int32_t wrapT,
                                        int32_t compareFunction) {
    const uint64_t hash = v::HashCombine5(minFilter, magFilter, wrapS, wrapT, compareFunction);
    auto it = samplers.find(hash);
    if (it != samplers.end()) return it->second;
    v::SamplerState state;
    state.minFilter = minFilter;
    state.magFilter = magFilter;
    state.wrapS = wrapS;
    state.wrapT = wrapT;
    state.compareFunction = compareFunction;
    PdrSampler* sampler = new PdrSampler(this, state);
    samplers[hash] = sampler;
    return sampler;
}

void PdrRenderDevice::ReleaseAll() {
    V_LOG_DEBUG(*logger, "ReleaseAll...");
    for (std::size_t i = 0; i < contexts.size(); ++i) ContextAt(i)->ReleaseAll();
    buffers.clear();
    for (auto& kv : programs) delete kv.second;
    programs.clear();
    for (auto& kv : shaders) delete kv.second;
    shaders.clear();
    for (auto& kv : textures2D) delete kv.second;
    textures2D.clear();
    for (auto& kv : textures2DArray) delete kv.second;
    textures2DArray.clear();
    for (auto& kv : texturesCube) delete kv.second;
    texturesCube.clear();
    for (auto& kv : samplers) delete kv.second;
    samplers.clear();
    V_LOG_DEBUG(*logger, "ReleaseAll... DONE!");
}

void PdrRenderDevice::ReleaseBuffer(v::Buffer* buffer) {
    auto it = buffers.find(buffer);
    if (it == buffers.end()) return;
    for (auto& gpu : it->second.buffers) {
        for (std::size_t i = 0; i < contexts.size(); ++i) ContextAt(i)->OnBufferReleased(gpu.get());
        gpu.reset();
    }
    buffers.erase(it);
}

void PdrRenderDevice::ReleaseVertexBuffer(v::VertexBuffer* buffer) { ReleaseBuffer(buffer); }

void PdrRenderDevice::ReleaseIndexBuffer(v::IndexBuffer* buffer) { ReleaseBuffer(buffer); }

void PdrRenderDevice::ReleaseTexture(v::TextureResource* resource) {
    auto it = textures2D.find(resource);
    if (it == textures2D.end()) return;
    PdrTexture2D* texture = it->second;
    for (std::size_t i = 0; i < contexts.size(); ++i) ContextAt(i)->OnTextureReleased(texture);
    textures2D.erase(it);
    delete texture;
}

void PdrRenderDevice::ReleaseShader(v::ShaderResource* resource) {
    auto it = shaders.find(resource);
    if (it == shaders.end()) return;
    PdrShader* shader = it->second;
    for (auto p = programs.begin(); p != programs.end();) {
        bool uses = false;
        for (PdrShader* stage : p->first.stages) uses = uses || stage == shader;
        if (!uses) {
            ++p;
            continue;
        }
        for (std::size_t i = 0; i < contexts.size(); ++i) ContextAt(i)->OnProgramReleased(p->second);
        delete p->second;
        p = programs.erase(p);
    }
    delete shader;
    shaders.erase(it);
}

void PdrRenderDevice::ReleaseRenderTarget(v::RenderTarget* target) {
    for (std::size_t i = 0; i < contexts.size(); ++i) ContextAt(i)->OnRenderTargetReleased(target);
}

void PdrRenderDevice::ReleaseVertexFormat(v::VertexFormat*) {}

namespace {

// Compiles one stage; on failure the driver's info log goes into log.
bool CompileStage(GLenum type, const std::string& source, GLuint& shader, std::string& log) {
    shader = GL.glCreateShader(type);
    const char* text = source.c_str();
    GL.glShaderSource(shader, 1, &text, nullptr);
    GL.glCompileShader(shader);
    GLint status = GL_FALSE;
    GL.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return true;
    GLint length = 0;
    GL.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
        GL.glGetShaderInfoLog(shader, length, nullptr, buffer.data());
        log = buffer.data();
    }
    return false;
}

// The "not supported" text of a stage the device lacks, or null.
const char* UnsupportedStage(const v::RenderDeviceCaps& caps, int stage) {
    if ((stage == 1 || stage == 2) && !caps.SHADER_TESSELLATION)
        return "ERROR: 0:0: tessellation shader stages not supported!";
    if (stage == 3 && !caps.SHADER_GEOMETRY) return "ERROR: 0:0: geometry shader stage not supported!";
    if (stage == 5 && !caps.SHADER_COMPUTE) return "ERROR: 0:0: compute shader stage not supported!";
    return nullptr;
}

} // namespace

bool PdrRenderDevice::ValidateShaderStage(int stage, const std::string& source, std::string& log) {
    if (source.empty()) {
        log = "ERROR: 0:0: empty source string!";
        return false;
    }
    if (const char* unsupported = UnsupportedStage(capabilities, stage)) {
        log = unsupported;
        return false;
    }
    GLuint shader = 0;
    const bool ok = CompileStage(StageShaderType(stage), source, shader, log);
    GL.glDeleteShader(shader);
    return ok;
}

bool PdrRenderDevice::ValidateShaderProgram(const std::array<std::string, 6>& sources,
                                            std::array<std::string, 6>& logs, std::string& linkLog) {
    GLuint program = GL.glCreateProgram();
    bool ok = true;
    for (int stage = 0; stage < 6 && ok; ++stage) {
        const std::string& source = sources[static_cast<std::size_t>(stage)];
        std::string& log = logs[static_cast<std::size_t>(stage)];
        if (source.empty()) {
            if (stage == 0 || stage == 4) {
                log = "ERROR: 0:0: empty source string!";
                ok = false;
            }
            continue;
        }
        if (const char* unsupported = UnsupportedStage(capabilities, stage)) {
            log = unsupported;
            ok = false;
            continue;
        }
        GLuint shader = 0;
        ok = CompileStage(StageShaderType(stage), source, shader, log);
        if (ok) GL.glAttachShader(program, shader);
        GL.glDeleteShader(shader);
    }
    if (ok) {
        GLint status = GL_FALSE;
        GL.glLinkProgram(program);
        GL.glGetProgramiv(program, GL_LINK_STATUS, &status);
        if (status == GL_TRUE) {
            GL.glValidateProgram(program);
            GL.glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
        }
        ok = status == GL_TRUE;
        if (!ok) {
            GLint length = 0;
            GL.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            if (length > 0) {
                std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
                GL.glGetProgramInfoLog(program, length, nullptr, buffer.data());
                linkLog = buffer.data();
            }
        }
    }
    GL.glDeleteProgram(program);
    return ok;
}

void OnDebugMessage(unsigned int, unsigned int, unsigned int, unsigned int, int, const char* message,
                    const void*) {
    Poco::Logger& log = v::GetFrameworkLogger();
    if (log.getLevel() < Poco::Message::PRIO_DEBUG) return;
    std::string text = message ? message : "";
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    V_LOG_DEBUG(log, "OPENGL DEBUG MESSAGE: '" + text + "'");
}

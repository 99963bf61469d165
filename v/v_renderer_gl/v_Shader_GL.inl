// GL shaders, programs and uniforms. Included inside the back-end's namespace by its source file,
// after the back-end's header (v_Backend_*.h) and the GL headers.

namespace {

// Bytes per element of the parameter types 1 to 13.
int UniformTypeSize(int32_t type) {
    static const int kSizes[14] = {0, 4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64, 4, 4};
    return type >= 0 && type < 14 ? kSizes[type] : 0;
}

// The GL shader type of a shader type code; 0 where the back-end has none.
GLenum ShaderTypeToGL(int32_t type) {
    switch (type) {
    case v::ShaderType::Vertex: return GL_VERTEX_SHADER;
    case v::ShaderType::Fragment: return GL_FRAGMENT_SHADER;
#if V_GL_ES3 || V_GL_GL3
    case v::ShaderType::TessControl: return GL_TESS_CONTROL_SHADER;
    case v::ShaderType::TessEval: return GL_TESS_EVALUATION_SHADER;
    case v::ShaderType::Geometry: return GL_GEOMETRY_SHADER;
    case v::ShaderType::Compute: return GL_COMPUTE_SHADER;
#endif
    default: return 0;
    }
}

// The source as the back-end compiles it.
std::string CompleteSource(const std::string& source) {
    if (source.compare(0, 8, "#version") == 0) return source;
#if V_GL_ES2
    return "#version 100\n#extension GL_OES_standard_derivatives : enable\n" + source;
#elif V_GL_GL2
    return "#version 120\n" + source;
#else
    return source;
#endif
}

std::string TrimmedLog(std::vector<char>& buffer) {
    std::string text = buffer.data();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

} // namespace

PdrShader::PdrShader(PdrRenderDevice*, v::ShaderResource* shaderResource) : resource(shaderResource) {
    const int32_t type = resource->GetShaderType();
    // The empty profile stands for the current device's name.
    const std::string source = CompleteSource(v::Resources::GetShaderSource(resource, std::string()));
    const GLenum glType = ShaderTypeToGL(type);
    name = glType ? GL.glCreateShader(glType) : 0;
    Poco::Logger& log = v::GetFrameworkLogger();
    if (log.getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(log, Poco::format("v.gl.PdrShader: CONSTRUCT: ID[%?d] RES['%s']", name, resource->GetId()));
    }
    const char* text = source.c_str();
    GL.glShaderSource(name, 1, &text, nullptr);
    GL.glCompileShader(name);
    GLint status = GL_FALSE;
    GL.glGetShaderiv(name, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE && name != 0) {
        // A failed compile shows only as a blank window otherwise: report the driver's log once.
        GLint length = 0;
        GL.glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
        if (length > 0) GL.glGetShaderInfoLog(name, length, nullptr, buffer.data());
        V_LOG_ERROR(log, Poco::format("v.gl.PdrShader: Compile failed RES['%s']: %s", resource->GetId(),
                                      TrimmedLog(buffer)));
    }
}

PdrShader::~PdrShader() {
    if (name != 0) GL.glDeleteShader(name);
}

PdrUniform::PdrUniform(int32_t uniformType, const std::string& uniformName, int32_t count)
    : type(uniformType), name(uniformName), elementCount(count),
      bytes(static_cast<std::size_t>(count > 0 ? count : 0) * static_cast<std::size_t>(UniformTypeSize(uniformType)), 0) {}

void PdrUniform::Apply(const v::ShaderParameterValue* value) {
    if (!value || value->GetType() != type) return;
    const std::size_t size = bytes.size();
    const uint8_t* data = value->GetData();
    if (!data || size == 0) return;
    if (dirty || std::memcmp(bytes.data(), data, size) != 0) {
        std::memcpy(bytes.data(), data, size);
        dirty = true;
    }
}

void PdrUniform::SetTextureUnit(int unit) {
    if (type != v::ShaderParameterType::Sampler && type != v::ShaderParameterType::Image &&
        type != v::ShaderParameterType::Int1) {
        return;
    }
    if (bytes.size() < sizeof(int32_t)) return;
    int32_t current = 0;
    std::memcpy(&current, bytes.data(), sizeof(current));
    if (current == unit) return;
    const int32_t stored = unit;
    std::memcpy(bytes.data(), &stored, sizeof(stored));
    dirty = true;
}

PdrProgram::PdrProgram(PdrShader* const (&shaderStages)[6]) {
    for (int i = 0; i < 6; ++i) stages[i] = shaderStages[i];
    name = GL.glCreateProgram();
    Link();
}

PdrProgram::PdrProgram(PdrShader* vertex, PdrShader* fragment, PdrShader* geometry) {
    stages[0] = vertex;
    stages[3] = geometry;
    stages[4] = fragment;
    name = GL.glCreateProgram();
    Link();
}

PdrProgram::PdrProgram(PdrShader* compute) {
    stages[5] = compute;
    name = GL.glCreateProgram();
    Link();
}

PdrProgram::~PdrProgram() {
    if (name != 0) GL.glDeleteProgram(name);
    for (auto& kv : uniforms) delete kv.second;
    uniforms.clear();
    uniformLocations.clear();
    attribLocations.clear();
}

void PdrProgram::Link() {
    for (PdrShader* shader : stages) {
        if (!shader || !shader->resource) continue;
        v::ShaderResource* resource = shader->resource;
        for (int i = 0; i < resource->GetParameterCount(); ++i) {
            const v::ShaderParameterDescriptor* d = resource->GetParameter(i);
            auto it = uniforms.find(d->id);
            if (it != uniforms.end()) delete it->second;
            uniforms[d->id] = new PdrUniform(d->type, d->id, d->elementCount);
        }
        GL.glAttachShader(name, shader->name);
    }
    GL.glLinkProgram(name);

    GLint status = GL_FALSE;
    GL.glGetProgramiv(name, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        GLint length = 0;
        GL.glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
        if (length > 0) GL.glGetProgramInfoLog(name, length, nullptr, buffer.data());
        V_LOG_ERROR(v::GetFrameworkLogger(), "v.gl.PdrProgram: Link failed: " + TrimmedLog(buffer));
    }

    char buffer[256];
    GLint count = 0;
    GL.glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        buffer[0] = '\0';
        GL.glGetActiveUniform(name, static_cast<GLuint>(i), sizeof(buffer), &length, &size, &type, buffer);
        std::string uniformName(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
        const std::size_t bracket = uniformName.find('[');
        if (bracket != std::string::npos) uniformName.erase(bracket);
        uniformLocations[uniformName] = GL.glGetUniformLocation(name, uniformName.c_str());
    }
    count = 0;
    GL.glGetProgramiv(name, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        buffer[0] = '\0';
        GL.glGetActiveAttrib(name, static_cast<GLuint>(i), sizeof(buffer), &length, &size, &type, buffer);
        std::string attribName(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
        attribLocations[attribName] = GL.glGetAttribLocation(name, attribName.c_str());
    }
}

PdrUniform* PdrProgram::FindUniform(const std::string& uniformName) const {
    auto it = uniforms.find(uniformName);
    return it == uniforms.end() ? nullptr : it->second;
}

int PdrProgram::GetAttribLocation(const std::string& attribName) const {
    auto it = attribLocations.find(attribName);
    return it == attribLocations.end() ? -1 : it->second;
}

int PdrProgram::GetUniformLocation(const std::string& uniformName) const {
    auto it = uniformLocations.find(uniformName);
    return it == uniformLocations.end() ? -1 : it->second;
}

void PdrProgram::UploadUniform(PdrUniform* uniform) {
    if (!uniform->dirty) return;
    const GLint location = GetUniformLocation(uniform->name);
    const GLsizei count = uniform->elementCount;
    const auto* ints = reinterpret_cast<const GLint*>(uniform->bytes.data());
    const auto* floats = reinterpret_cast<const GLfloat*>(uniform->bytes.data());
    switch (uniform->type) {
    case v::ShaderParameterType::Int1: GL.glUniform1iv(location, count, ints); break;
    case v::ShaderParameterType::Int2: GL.glUniform2iv(location, count, ints); break;
    case v::ShaderParameterType::Int3: GL.glUniform3iv(location, count, ints); break;
    case v::ShaderParameterType::Int4: GL.glUniform4iv(location, count, ints); break;
    case v::ShaderParameterType::Float1: GL.glUniform1fv(location, count, floats); break;
    case v::ShaderParameterType::Float2: GL.glUniform2fv(location, count, floats); break;
    case v::ShaderParameterType::Float3: GL.glUniform3fv(location, count, floats); break;
    case v::ShaderParameterType::Float4: GL.glUniform4fv(location, count, floats); break;
    case v::ShaderParameterType::FloatMat22: GL.glUniformMatrix2fv(location, count, GL_FALSE, floats); break;
    case v::ShaderParameterType::FloatMat33: GL.glUniformMatrix3fv(location, count, GL_FALSE, floats); break;
    case v::ShaderParameterType::FloatMat44: GL.glUniformMatrix4fv(location, count, GL_FALSE, floats); break;
    case v::ShaderParameterType::Sampler:
    case v::ShaderParameterType::Image: GL.glUniform1iv(location, 1, ints); break;
    default: break;
    }
    uniform->dirty = false;
}

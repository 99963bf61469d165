// The GL render context. Included inside the back-end's namespace by its source file, after the
// back-end's header (v_Backend_*.h) and the GL headers.

namespace {

const GLenum kPrimitiveTypes[7] = {GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_TRIANGLES,
                                   GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
#if V_GL_ES3 || V_GL_GL3
                                   GL_PATCHES
#else
                                   0
#endif
};
const GLenum kSrcFactors[9] = {GL_ZERO,      GL_ONE,           GL_DST_COLOR,           GL_ONE_MINUS_DST_COLOR,
                               GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,     GL_ONE_MINUS_DST_ALPHA,
                               GL_SRC_ALPHA_SATURATE};
const GLenum kDstFactors[8] = {GL_ZERO,      GL_ONE,                 GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                               GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
const GLenum kBlendOperations[5] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
const GLenum kCompareFunctions3D[8] = {GL_NEVER, GL_ALWAYS, GL_LESS,    GL_LEQUAL,
                                       GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
const GLenum kStencilOperations[8] = {GL_KEEP, GL_ZERO,      GL_REPLACE, GL_INCR,
                                      GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};

template <std::size_t N>
GLenum Lookup(const GLenum (&table)[N], int32_t code) {
    return code >= 0 && static_cast<std::size_t>(code) < N ? table[code] : 0;
}

GLenum AttributeType(int32_t type) {
    switch (type / 4) {
    case 0: return GL_FLOAT;
    case 1: return GL_BYTE;
    case 2: return GL_UNSIGNED_BYTE;
    case 3: return GL_SHORT;
    case 4: return GL_UNSIGNED_SHORT;
    default: return 0;
    }
}

GLboolean B(bool value) { return value ? GL_TRUE : GL_FALSE; }

void SetEnabled(GLenum capability, bool enabled) {
    if (enabled) {
        GL.glEnable(capability);
    } else {
        GL.glDisable(capability);
    }
}

// Texture units per stage slot (vertex, tessellation control, tessellation evaluation, geometry,
// fragment, compute), read once per process from the first context that draws.
const int* StageTextureLimits(const v::RenderDeviceCaps& caps) {
    static const std::array<int, 6> limits = {caps.MAX_TEXTURE_UNITS_VERTEX,     caps.MAX_TEXTURE_UNITS_TESS_CONTROL,
                                              caps.MAX_TEXTURE_UNITS_TESS_EVAL,  caps.MAX_TEXTURE_UNITS_GEOMETRY,
                                              caps.MAX_TEXTURE_UNITS_FRAGMENT,   caps.MAX_TEXTURE_UNITS_COMPUTE};
    return limits.data();
}

} // namespace

PdrRenderContext::PdrRenderContext(PdrRenderDevice* owner, const v::RenderOptions& contextOptions)
    : v::RenderContext(owner, contextOptions),
      pdrDevice(owner),
      logger(&v::GetLogger(std::string("v.") + backend::kWord + ".PdrRenderContext")) {
    if (logger->getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(*logger, Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<std::uintptr_t>(this)));
    }
    Init();
}

void PdrRenderContext::Init() {
    V_LOG_NOTICE(*logger, "Init...");
    SetCurrent(this);
    nativeContext = new PdrNativeRenderContext(options, pdrDevice->nativeContext);
    properties["window"] = static_cast<Poco::Int64>(reinterpret_cast<std::intptr_t>(nativeContext->window));
    V_LOG_NOTICE(*logger, "Init pipeline state...");
    defaultFramebuffer = nativeContext->framebuffer;

#if V_GL_GL3
    GL.glGenVertexArrays(1, &vertexArray);
    GL.glBindVertexArray(vertexArray);
#endif
#if V_GL_GL2 || V_GL_GL3
    GL.glEnable(GL_PROGRAM_POINT_SIZE);
#endif
    GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);

    GL.glColorMask(B(colorMask[0]), B(colorMask[1]), B(colorMask[2]), B(colorMask[3]));
    SetEnabled(GL_BLEND, blendEnabled);
    GL.glBlendFuncSeparate(Lookup(kSrcFactors, blendSrcColor), Lookup(kDstFactors, blendDstColor),
                           Lookup(kSrcFactors, blendSrcAlpha), Lookup(kDstFactors, blendDstAlpha));
    GL.glBlendEquationSeparate(Lookup(kBlendOperations, blendColorOperation),
                               Lookup(kBlendOperations, blendAlphaOperation));
    SetEnabled(GL_DEPTH_TEST, depthTestEnabled);
    GL.glDepthFunc(Lookup(kCompareFunctions3D, depthFunction));
    GL.glDepthMask(B(depthWrite));
#if V_GL_ES2 || V_GL_ES3
    GL.glDepthRangef(static_cast<float>(depthRange[0]), static_cast<float>(depthRange[1]));
#else
    GL.glDepthRange(depthRange[0], depthRange[1]);
#endif
    SetEnabled(GL_CULL_FACE, cullEnabled);
    GL.glCullFace(cullBackFaces ? GL_BACK : GL_FRONT);
    SetEnabled(GL_SCISSOR_TEST, scissorEnabled);
    GL.glScissor(scissorMirror[0], scissorMirror[1], scissorMirror[2], scissorMirror[3]);
    SetEnabled(GL_POLYGON_OFFSET_FILL, polygonOffsetEnabled);
    GL.glPolygonOffset(polygonOffsetFactor, polygonOffsetUnits);

    currentProgram = nullptr;
    GL.glUseProgram(0);

    const int units = capabilities.MAX_TEXTURE_UNITS > 0 ? capabilities.MAX_TEXTURE_UNITS : 0;
    unitTextures.assign(static_cast<std::size_t>(units), nullptr);
    unitSamplers.assign(static_cast<std::size_t>(units), nullptr);
    for (int unit = 0; unit < units; ++unit) {
        GL.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GL.glBindTexture(GL_TEXTURE_2D, 0);
    }
    GL.glActiveTexture(GL_TEXTURE0);

    GL.glGetIntegerv(GL_VIEWPORT, viewportMirror);

    GL.glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
#if V_GL_ES2 || V_GL_ES3
    GL.glClearDepthf(static_cast<float>(clearDepth));
#else
    GL.glClearDepth(clearDepth);
#endif
    GL.glClearStencil(clearStencil);

    const int attributes = capabilities.MAX_VERTEX_ATTRIBUTES > 0 ? capabilities.MAX_VERTEX_ATTRIBUTES : 0;
    enabledAttributes.assign(static_cast<std::size_t>(attributes), false);
    attributePointers.assign(static_cast<std::size_t>(attributes), AttributePointer());
    for (int i = 0; i < attributes; ++i) GL.glDisableVertexAttribArray(static_cast<GLuint>(i));

    boundFramebuffer = nullptr;

#if V_GL_GL2 || V_GL_GL3
    if (capabilities.TIMER_QUERY) {
        currentQuery = 0;
        GL.glGenQueries(2, queries);
        GL.glBeginQuery(GL_TIME_ELAPSED, queries[0]);
        GL.glEndQuery(GL_TIME_ELAPSED);
    }
#endif
    V_LOG_NOTICE(*logger, "Init... DONE!");
}

PdrRenderContext::~PdrRenderContext() {
    if (logger->getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(*logger, Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<std::uintptr_t>(this)));
    }
    // Unbind with this context's GL context current; the caller's context is current again
    // afterwards unless it was this one.
    GLFWwindow* previous = glfwGetCurrentContext();
    if (nativeContext->window) {
        nativeContext->MakeCurrent();
        ReleaseAll();
    }
    const bool wasCurrent = previous == nativeContext->window;
    delete nativeContext;
    nativeContext = nullptr;
    if (previous && !wasCurrent) glfwMakeContextCurrent(previous);
    // A destroyed context must not stay the thread's current one.
    if (v::RenderContext::GetCurrent() == this) SetCurrent(nullptr);
}

void PdrRenderContext::SelectUnit(int unit) {
    if (activeUnit == unit) return;
    activeUnit = unit;
    GL.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void PdrRenderContext::BindArrayBuffer(PdrBuffer* buffer) {
    if (boundArrayBuffer == buffer) return;
    boundArrayBuffer = buffer;
    GL.glBindBuffer(GL_ARRAY_BUFFER, buffer ? buffer->name : 0);
}

void PdrRenderContext::BindElementBuffer(PdrBuffer* buffer) {
    if (boundElementBuffer == buffer) return;
    boundElementBuffer = buffer;
    GL.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->name : 0);
}

void PdrRenderContext::TransformRect(const v::Rectangle<int>& rect, int out[4]) const {
    int height = 0;
    float scale = 1.0f;
    if (currentRenderTarget) {
        int width = 0;
        currentRenderTarget->GetSize(width, height);
    } else if (v::Display* display = v::Display::GetCurrent()) {
        height = display->GetHeight();
        scale = display->GetScale();
    } else if (nativeContext && nativeContext->window) {
        int width = 0;
        glfwGetWindowSize(nativeContext->window, &width, &height);
    }
    out[0] = static_cast<int>(static_cast<float>(rect.x) * scale);
    out[1] = static_cast<int>(static_cast<float>(height - rect.y - rect.height) * scale);
    out[2] = static_cast<int>(static_cast<float>(rect.width) * scale);
    out[3] = static_cast<int>(static_cast<float>(rect.height) * scale);
}

void PdrRenderContext::ApplyViewport() {
    int r[4];
    TransformRect(viewport, r);
    if (r[0] == viewportMirror[0] && r[1] == viewportMirror[1] && r[2] == viewportMirror[2] &&
        r[3] == viewportMirror[3]) {
        return;
    }
    for (int i = 0; i < 4; ++i) viewportMirror[i] = r[i];
    GL.glViewport(r[0], r[1], r[2], r[3]);
}

void PdrRenderContext::ApplyScissor(bool enabled, const v::Rectangle<int>& rect) {
    if (enabled != scissorEnabled) {
        scissorEnabled = enabled;
        SetEnabled(GL_SCISSOR_TEST, enabled);
    }
    if (!scissorEnabled) return;
    int r[4];
    TransformRect(rect, r);
    if (r[0] == scissorMirror[0] && r[1] == scissorMirror[1] && r[2] == scissorMirror[2] &&
        r[3] == scissorMirror[3]) {
        return;
    }
    for (int i = 0; i < 4; ++i) scissorMirror[i] = r[i];
    GL.glScissor(r[0], r[1], r[2], r[3]);
}

void PdrRenderContext::ApplyPipelineState(const v::PipelineState* s) {
    if (s->blendEnabled != blendEnabled) {
        blendEnabled = s->blendEnabled;
        SetEnabled(GL_BLEND, blendEnabled);
    }
    if (blendEnabled) {
        if (s->srcColorFactor != blendSrcColor || s->dstColorFactor != blendDstColor ||
            s->srcAlphaFactor != blendSrcAlpha || s->dstAlphaFactor != blendDstAlpha) {
            blendSrcColor = s->srcColorFactor;
            blendDstColor = s->dstColorFactor;
            blendSrcAlpha = s->srcAlphaFactor;
            blendDstAlpha = s->dstAlphaFactor;
            GL.glBlendFuncSeparate(Lookup(kSrcFactors, blendSrcColor), Lookup(kDstFactors, blendDstColor),
                                   Lookup(kSrcFactors, blendSrcAlpha), Lookup(kDstFactors, blendDstAlpha));
        }
        if (s->colorBlendOperation != blendColorOperation || s->alphaBlendOperation != blendAlphaOperation) {
            blendColorOperation = s->colorBlendOperation;
            blendAlphaOperation = s->alphaBlendOperation;
            GL.glBlendEquationSeparate(Lookup(kBlendOperations, blendColorOperation),
                                       Lookup(kBlendOperations, blendAlphaOperation));
        }
    }

    if (s->depthTestEnabled != depthTestEnabled) {
        depthTestEnabled = s->depthTestEnabled;
        SetEnabled(GL_DEPTH_TEST, depthTestEnabled);
    }
    if (depthTestEnabled && s->depthCompareFunction != depthFunction) {
        depthFunction = s->depthCompareFunction;
        GL.glDepthFunc(Lookup(kCompareFunctions3D, depthFunction));
    }

    if (s->cullEnabled != cullEnabled) {
        cullEnabled = s->cullEnabled;
        SetEnabled(GL_CULL_FACE, cullEnabled);
    }
    if (cullEnabled && s->cullBackFaces != cullBackFaces) {
        cullBackFaces = s->cullBackFaces;
        GL.glCullFace(cullBackFaces ? GL_BACK : GL_FRONT);
    }

    ApplyScissor(s->scissorTestEnabled, s->scissorRect);

    if (s->polygonOffsetEnabled != polygonOffsetEnabled) {
        polygonOffsetEnabled = s->polygonOffsetEnabled;
        SetEnabled(GL_POLYGON_OFFSET_FILL, polygonOffsetEnabled);
    }
    if (polygonOffsetEnabled &&
        (s->polygonOffsetFactor != polygonOffsetFactor || s->polygonOffsetUnits != polygonOffsetUnits)) {
        polygonOffsetFactor = s->polygonOffsetFactor;
        polygonOffsetUnits = s->polygonOffsetUnits;
        GL.glPolygonOffset(polygonOffsetFactor, polygonOffsetUnits);
    }

    if (s->stencilTestEnabled != stencilEnabled) {
        stencilEnabled = s->stencilTestEnabled;
        SetEnabled(GL_STENCIL_TEST, stencilEnabled);
    }
    if (stencilEnabled) {
        const v::StencilFace* faces[2] = {&s->stencilFront, &s->stencilBack};
        StencilMirror* mirrors[2] = {&stencilFront, &stencilBack};
        const GLenum glFaces[2] = {GL_FRONT, GL_BACK};
        for (int i = 0; i < 2; ++i) {
            const v::StencilFace& f = *faces[i];
            StencilMirror& m = *mirrors[i];
            if (f.stencilFailOperation != m.stencilFail || f.depthFailOperation != m.depthFail ||
                f.passOperation != m.pass) {
                m.stencilFail = f.stencilFailOperation;
                m.depthFail = f.depthFailOperation;
                m.pass = f.passOperation;
                GL.glStencilOpSeparate(glFaces[i], Lookup(kStencilOperations, m.stencilFail),
                                       Lookup(kStencilOperations, m.depthFail), Lookup(kStencilOperations, m.pass));
            }
            if (f.compareFunction != m.function || f.reference != m.reference || f.readMask != m.readMask) {
                m.function = f.compareFunction;
                m.reference = f.reference;
                m.readMask = f.readMask;
                GL.glStencilFuncSeparate(glFaces[i], Lookup(kCompareFunctions3D, m.function), m.reference,
                                         static_cast<GLuint>(m.readMask));
            }
        }
    }

    if (s->colorWriteMask[0] != colorMask[0] || s->colorWriteMask[1] != colorMask[1] ||
        s->colorWriteMask[2] != colorMask[2] || s->colorWriteMask[3] != colorMask[3]) {
        for (int i = 0; i < 4; ++i) colorMask[i] = s->colorWriteMask[i];
        GL.glColorMask(B(colorMask[0]), B(colorMask[1]), B(colorMask[2]), B(colorMask[3]));
    }
    if (s->depthWriteEnabled != depthWrite) {
        depthWrite = s->depthWriteEnabled;
        GL.glDepthMask(B(depthWrite));
    }
    if (s->depthRange[0] != depthRange[0] || s->depthRange[1] != depthRange[1]) {
        depthRange[0] = s->depthRange[0];
        depthRange[1] = s->depthRange[1];
#if V_GL_ES2 || V_GL_ES3
        GL.glDepthRangef(static_cast<float>(depthRange[0]), static_cast<float>(depthRange[1]));
#else
        GL.glDepthRange(depthRange[0], depthRange[1]);
#endif
    }
}

void PdrRenderContext::CollectParameters(v::ShaderParameters* parameters, int limit, SamplerGroups& groups,
                                         bool images) {
    v::ShaderResource* resource = parameters->GetShaderResource();
    if (!resource || !currentProgram) return;
    int samplers = 0;
    int imageUnit = 0;
    for (int i = 0; i < resource->GetParameterCount(); ++i) {
        const v::ShaderParameterDescriptor* descriptor = resource->GetParameter(i);
        v::ShaderParameterValue* value = parameters->FindValue(descriptor);
        PdrUniform* uniform = currentProgram->FindUniform(descriptor->id);
        if (!value || !uniform) continue;
        switch (value->GetType()) {
        case v::ShaderParameterType::Sampler: {
            // Up to the stage's limit of texture units take part.
            if (samplers >= limit) break;
            ++samplers;
            v::Texture* texture = value->GetTexture();
            if (!texture) break;
            PdrTexture* glTexture = pdrDevice->GetTexture(texture);
            if (!glTexture) break;
            const v::SamplerState& st = texture->samplerState;
            const uint64_t hash = v::HashCombine5(st.minFilter, st.magFilter, st.wrapS, st.wrapT, st.compareFunction);
            auto key = std::make_pair(glTexture, hash);
            auto it = groups.find(key);
            if (it == groups.end()) it = groups.emplace(key, SamplerGroup{glTexture, texture, {}}).first;
            it->second.uniforms.push_back(uniform);
            break;
        }
        case v::ShaderParameterType::Image: {
#if V_GL_ES3 || V_GL_GL3
            if (!images || !capabilities.TEXTURE_SHADER_STORE) break;
            v::Texture* texture = value->GetTexture();
            if (!texture) break;
            PdrTexture* glTexture = pdrDevice->GetTexture(texture);
            if (!glTexture) break;
            EnsureTexture(glTexture);
            static const GLenum kAccess[3] = {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE};
            const GLenum access = Lookup(kAccess, texture->imageAccess);
            GL.glBindImageTexture(static_cast<GLuint>(imageUnit), glTexture->name, texture->imageLevel, GL_FALSE, 0,
                                  access, GetPixelFormatGL(texture->pixelFormat).internalFormat);
#if V_GL_GL3
            uniform->SetTextureUnit(imageUnit);
            currentProgram->UploadUniform(uniform);
#endif
            ++imageUnit;
#else
            (void)images;
            (void)imageUnit;
#endif
            break;
        }
        default:
            uniform->Apply(value);
            currentProgram->UploadUniform(uniform);
            break;
        }
    }
}

void PdrRenderContext::BindSamplerGroups(SamplerGroups& groups) {
    int unit = 0;
    for (auto& kv : groups) {
        SamplerGroup& group = kv.second;
        if (unit >= static_cast<int>(unitTextures.size())) break;
        SelectUnit(unit);
        PdrTexture* glTexture = group.glTexture;
        if (glTexture->dirty || unitTextures[static_cast<std::size_t>(unit)] != glTexture) {
            unitTextures[static_cast<std::size_t>(unit)] = glTexture;
            glTexture->Bind();
        }
        bool first = true;
        for (PdrUniform* uniform : group.uniforms) {
            uniform->SetTextureUnit(unit);
            currentProgram->UploadUniform(uniform);
            if (!first) continue;
            first = false;
            glTexture->ApplySamplerSettings(group.texture);
            if (capabilities.TEXTURE_SAMPLER) {
                const v::SamplerState& st = group.texture->samplerState;
                PdrSampler* sampler =
                    pdrDevice->GetSampler(st.minFilter, st.magFilter, st.wrapS, st.wrapT, st.compareFunction);
                if (unitSamplers[static_cast<std::size_t>(unit)] != sampler) {
                    unitSamplers[static_cast<std::size_t>(unit)] = sampler;
                    sampler->Bind(unit);
                }
            }
        }
        glTexture->dirty = false;
        ++unit;
    }
}

void PdrRenderContext::ApplyShaderStages(const v::PipelineState* state) {
    PdrShader* stages[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (state->shaders[i]) stages[i] = pdrDevice->GetShader(state->shaders[i]->GetShaderResource());
    }
    PdrProgram* program = pdrDevice->GetProgram(stages);
    if (program != currentProgram) {
        currentProgram = program;
        GL.glUseProgram(program ? program->name : 0);
    }
    const int* limits = StageTextureLimits(capabilities);
    SamplerGroups groups;
    for (int i = 0; i < 6; ++i) {
        if (state->shaders[i]) CollectParameters(state->shaders[i], limits[i], groups, false);
    }
    BindSamplerGroups(groups);
}

void PdrRenderContext::ApplyVertexInput(const v::PipelineState* state) {
    if (state->indexBuffer) {
        PdrBuffer* buffer = pdrDevice->GetBuffer(state->indexBuffer);
        BindElementBuffer(buffer);
        buffer->Upload(state->indexBuffer, GL_ELEMENT_ARRAY_BUFFER);
    } else if (boundElementBuffer) {
        BindElementBuffer(nullptr);
    }

    std::vector<bool> wanted(enabledAttributes.size(), false);
    v::VertexFormat* format = state->vertexFormat;
    const int count = format ? format->GetAttributeCount() : 0;
    for (int i = 0; i < count; ++i) {
        const v::VertexAttribute* attribute = format->GetAttribute(i);
        const int location = currentProgram ? currentProgram->GetAttribLocation(attribute->name) : -1;
        if (location < 0) continue;
        if (static_cast<std::size_t>(location) < wanted.size()) wanted[static_cast<std::size_t>(location)] = true;
        v::VertexBuffer* vertices =
            attribute->stream >= 0 && attribute->stream < 8 ? state->vertexBuffers[attribute->stream] : nullptr;
        if (!vertices) continue;
        PdrBuffer* buffer = pdrDevice->GetBuffer(vertices);
        BindArrayBuffer(buffer);
        buffer->Upload(vertices, GL_ARRAY_BUFFER);
        AttributePointer pointer;
        pointer.buffer = buffer;
        pointer.size = attribute->componentCount;
        pointer.type = AttributeType(attribute->type);
        pointer.normalized = attribute->normalized;
        pointer.stride = vertices->stride;
        pointer.offset = attribute->offset;
        if (static_cast<std::size_t>(location) < attributePointers.size()) {
            AttributePointer& sent = attributePointers[static_cast<std::size_t>(location)];
            if (sent.buffer == pointer.buffer && sent.size == pointer.size && sent.type == pointer.type &&
                sent.normalized == pointer.normalized && sent.stride == pointer.stride &&
                sent.offset == pointer.offset) {
                continue;
            }
            sent = pointer;
        }
        GL.glVertexAttribPointer(static_cast<GLuint>(location), pointer.size, pointer.type, B(pointer.normalized),
                                 pointer.stride,
                                 reinterpret_cast<const void*>(static_cast<std::uintptr_t>(pointer.offset)));
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i] == enabledAttributes[i]) continue;
        enabledAttributes[i] = wanted[i];
        if (wanted[i]) {
            GL.glEnableVertexAttribArray(static_cast<GLuint>(i));
        } else {
            GL.glDisableVertexAttribArray(static_cast<GLuint>(i));
        }
    }
}

void PdrRenderContext::Draw(int32_t primitiveType, int first, int count, const v::PipelineState* state,
                            int instanceCount) {
    if (!state->shaders[0] || !state->shaders[4]) {
        V_LOG_DEBUG(*logger, "Draw: No vertex/fragment shader set. Bailing!");
        return;
    }
    ApplyViewport();
    ApplyRenderTarget();
    ApplyPipelineState(state);
    ApplyShaderStages(state);
    ApplyVertexInput(state);

    const GLenum mode = Lookup(kPrimitiveTypes, primitiveType);
    v::IndexBuffer* indices = state->indexBuffer;
    if (!indices || indices->indexCount == 0) {
#if V_GL_ES2 || V_GL_GL2
        if (capabilities.INSTANCING_DRAW) {
            GL.glDrawArraysInstanced(mode, first, count, instanceCount);
        } else {
            GL.glDrawArrays(mode, first, count);
        }
#else
        GL.glDrawArraysInstanced(mode, first, count, instanceCount);
#endif
    } else {
        GLenum type = 0;
        std::uintptr_t offset = 0;
        switch (indices->elementSize) {
        case 2: type = GL_UNSIGNED_SHORT; offset = static_cast<std::uintptr_t>(first) * 2; break;
        case 4: type = GL_UNSIGNED_INT; offset = static_cast<std::uintptr_t>(first) * 4; break;
        case 1: type = GL_UNSIGNED_BYTE; offset = static_cast<std::uintptr_t>(first); break;
        default:
            V_LOG_ERROR(*logger, "Index buffer elements of unsupported size!");
            return;
        }
        const void* pointer = reinterpret_cast<const void*>(offset);
#if V_GL_ES2 || V_GL_GL2
        if (capabilities.INSTANCING_DRAW) {
            GL.glDrawElementsInstanced(mode, count, type, pointer, instanceCount);
        } else {
            GL.glDrawElements(mode, count, type, pointer);
        }
#else
        GL.glDrawElementsInstanced(mode, count, type, pointer, instanceCount);
#endif
    }
    vertexCounter += static_cast<uint64_t>(count);
    drawCallCounter += 1;
}

void PdrRenderContext::ApplyClearState(const v::ClearState* s) {
    ApplyScissor(s->scissorTestEnabled, s->scissorRect);
    if (s->colorWriteMask[0] != colorMask[0] || s->colorWriteMask[1] != colorMask[1] ||
        s->colorWriteMask[2] != colorMask[2] || s->colorWriteMask[3] != colorMask[3]) {
        for (int i = 0; i < 4; ++i) colorMask[i] = s->colorWriteMask[i];
        GL.glColorMask(B(colorMask[0]), B(colorMask[1]), B(colorMask[2]), B(colorMask[3]));
    }
    if (s->depthWriteEnabled != depthWrite) {
        depthWrite = s->depthWriteEnabled;
        GL.glDepthMask(B(depthWrite));
    }
    if (s->clearColor[0] != clearColor[0] || s->clearColor[1] != clearColor[1] ||
        s->clearColor[2] != clearColor[2] || s->clearColor[3] != clearColor[3]) {
        for (int i = 0; i < 4; ++i) clearColor[i] = s->clearColor[i];
        GL.glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    }
    if (s->clearDepth != clearDepth) {
        clearDepth = s->clearDepth;
#if V_GL_ES2 || V_GL_ES3
        GL.glClearDepthf(static_cast<float>(clearDepth));
#else
        GL.glClearDepth(clearDepth);
#endif
    }
    if (s->clearStencil != clearStencil) {
        clearStencil = s->clearStencil;
        GL.glClearStencil(clearStencil);
    }
}

void PdrRenderContext::Clear(const v::ClearState* state) {
    ApplyViewport();
    ApplyRenderTarget();
    ApplyClearState(state);
    GLbitfield mask = 0;
    if (state->clearMask & 1) mask |= GL_COLOR_BUFFER_BIT;
    if (state->clearMask & 2) mask |= GL_DEPTH_BUFFER_BIT;
    if (state->clearMask & 4) mask |= GL_STENCIL_BUFFER_BIT;
    GL.glClear(mask);
    drawCallCounter += 1;
}

void PdrRenderContext::UploadVertexBuffer(v::VertexBuffer* buffer) {
    PdrBuffer* gpu = pdrDevice->GetBuffer(buffer);
    BindArrayBuffer(gpu);
    gpu->Upload(buffer, GL_ARRAY_BUFFER);
}

void PdrRenderContext::UploadIndexBuffer(v::IndexBuffer* buffer) {
    PdrBuffer* gpu = pdrDevice->GetBuffer(buffer);
    BindElementBuffer(gpu);
    gpu->Upload(buffer, GL_ELEMENT_ARRAY_BUFFER);
}

PdrBuffer::PdrBuffer(PdrRenderDevice* owner, v::Buffer* buffer) : device(owner), size(buffer->size) {
    GL.glGenBuffers(1, &name);
}

PdrBuffer::~PdrBuffer() {
    if (name != 0) GL.glDeleteBuffers(1, &name);
}

void PdrBuffer::Upload(v::Buffer* buffer, unsigned int target) {
    if (!buffer->changed && allocated) return;
    const auto glSize = static_cast<GLsizeiptr>(size);
#if V_GL_GL3
    if (device->capabilities.BUFFER_STORAGE) {
        if (allocated) {
            GL.glInvalidateBufferData(name);
            GL.glBufferSubData(target, 0, glSize, buffer->data);
        } else {
            GL.glBufferStorage(target, glSize, buffer->data,
                               buffer->usage == v::BufferUsage::Dynamic ? GL_DYNAMIC_STORAGE_BIT : 0);
        }
    } else
#endif
    {
        const GLenum usage = buffer->usage == v::BufferUsage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
        GL.glBufferData(target, glSize, nullptr, usage);
        GL.glBufferData(target, glSize, buffer->data, usage);
    }
    allocated = true;
    buffer->changed = false;
}

void PdrRenderContext::MakeCurrent() {
    SetCurrent(this);
    nativeContext->MakeCurrent();
#if V_GL_GL2 || V_GL_GL3
    if (capabilities.TIMER_QUERY && gpuTimingEnabled) GL.glBeginQuery(GL_TIME_ELAPSED, queries[currentQuery ^ 1]);
#endif
}

void PdrRenderContext::Present() {
    // The frame goes to the rasteriser now: a swap that first waits for the display's refresh would
    // otherwise start it only after that wait.
    GL.glFlush();
    nativeContext->SwapBuffers();
}

void PdrRenderContext::ReleaseAll() {
    V_LOG_DEBUG(*logger, "ReleaseAll...");
    enabledAttributes.assign(static_cast<std::size_t>(std::max(capabilities.MAX_VERTEX_ATTRIBUTES, 0)), false);
    for (std::size_t i = 0; i < enabledAttributes.size(); ++i) GL.glDisableVertexAttribArray(static_cast<GLuint>(i));
    attributePointers.assign(enabledAttributes.size(), AttributePointer());
    if (boundArrayBuffer) BindArrayBuffer(nullptr);
    if (boundElementBuffer) BindElementBuffer(nullptr);
    if (currentProgram) {
        currentProgram = nullptr;
        GL.glUseProgram(0);
    }
    for (std::size_t unit = 0; unit < unitTextures.size(); ++unit) {
        unitTextures[unit] = nullptr;
        unitSamplers[unit] = nullptr;
        SelectUnit(static_cast<int>(unit));
        GL.glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (boundFramebuffer) {
        boundFramebuffer = nullptr;
        GL.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(defaultFramebuffer));
    }
    for (auto& kv : framebuffers) delete kv.second;
    framebuffers.clear();
    V_LOG_DEBUG(*logger, "ReleaseAll... DONE!");
}

void PdrRenderContext::OnBufferReleased(PdrBuffer* buffer) {
    for (AttributePointer& pointer : attributePointers) {
        if (pointer.buffer == buffer) pointer = AttributePointer();
    }
    if (boundArrayBuffer == buffer) BindArrayBuffer(nullptr);
    if (boundElementBuffer == buffer) BindElementBuffer(nullptr);
}

void PdrRenderContext::OnProgramReleased(PdrProgram* program) {
    if (currentProgram != program) return;
    currentProgram = nullptr;
    GL.glUseProgram(0);
}

void PdrRenderContext::OnTextureReleased(PdrTexture* texture) {
    for (std::size_t unit = 0; unit < unitTextures.size(); ++unit) {
        if (unitTextures[unit] != texture) continue;
        SelectUnit(static_cast<int>(unit));
        GL.glBindTexture(GL_TEXTURE_2D, 0);
        unitTextures[unit] = nullptr;
        return;
    }
}

// Render targets, texture transfer, timing and compute.

PdrFramebuffer::PdrFramebuffer(int slots)
    : colorSlots(slots), colorTextures(static_cast<std::size_t>(std::max(slots, 0)), nullptr) {
    GL.glGenFramebuffers(1, &name);
}

PdrFramebuffer::~PdrFramebuffer() {
    if (name != 0) GL.glDeleteFramebuffers(1, &name);
}

void PdrRenderContext::EnsureTexture(PdrTexture* texture) {
    if (texture->initialised || unitTextures.empty()) return;
    const int last = static_cast<int>(unitTextures.size()) - 1;
    SelectUnit(last);
    texture->Bind();
    unitTextures[static_cast<std::size_t>(last)] = texture;
}

int PdrRenderContext::SelectTransferUnit(PdrTexture* texture) {
    for (std::size_t unit = 0; unit < unitTextures.size(); ++unit) {
        if (unitTextures[unit] == texture) {
            SelectUnit(static_cast<int>(unit));
            return static_cast<int>(unit);
        }
    }
    const int last = static_cast<int>(unitTextures.size()) - 1;
    SelectUnit(last);
    texture->Bind();
    unitTextures[static_cast<std::size_t>(last)] = texture;
    return last;
}

void PdrRenderContext::ApplyRenderTarget() {
#if V_GL_GL2 || V_GL_GL3
    GL.glDisable(GL_FRAMEBUFFER_SRGB);
#endif
    if (!currentRenderTarget) {
        if (boundFramebuffer) {
            boundFramebuffer = nullptr;
            GL.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(defaultFramebuffer));
        }
        return;
    }
    v::RenderTarget* target = currentRenderTarget;
    PdrFramebuffer*& record = framebuffers[target];
    if (!record) record = new PdrFramebuffer(pdrDevice->capabilities.MAX_DRAW_BUFFERS);
    PdrFramebuffer* fb = record;
    if (fb != boundFramebuffer) {
        boundFramebuffer = fb;
        GL.glBindFramebuffer(GL_FRAMEBUFFER, fb->name);
    }
    std::vector<GLenum> drawBuffers;
    const int slots = std::min(capabilities.MAX_DRAW_BUFFERS, fb->colorSlots);
    for (int i = 0; i < slots && i < v::RenderTarget::kMaxAttachments; ++i) {
        const auto si = static_cast<std::size_t>(i);
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        v::Texture2D* color = target->GetColorAttachment(i);
        v::TextureResource* resource = color ? color->GetResource() : nullptr;
        if (!resource) {
            if (fb->colorTextures[si]) {
                fb->colorTextures[si] = nullptr;
                GL.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            }
            continue;
        }
        PdrTexture2D* glTexture = pdrDevice->GetTexture2D(resource);
        if (target->IsDrawBufferEnabled(i)) drawBuffers.push_back(attachment);
        EnsureTexture(glTexture);
        if (glTexture->dirty || fb->colorTextures[si] != glTexture) {
            fb->colorTextures[si] = glTexture;
            GL.glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, glTexture->target, glTexture->name, 0);
        }
#if V_GL_GL2 || V_GL_GL3
        if (resource->GetPixelFormat() == v::PixelFormat::SRGB8A8) GL.glEnable(GL_FRAMEBUFFER_SRGB);
#endif
    }
#if V_GL_GL2 || V_GL_GL3
    if (fb->colorSlots < 1 || drawBuffers.empty()) {
        GL.glDrawBuffer(GL_NONE);
    } else {
        GL.glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    }
    GL.glReadBuffer(GL_NONE);
#elif V_GL_ES3
    GL.glDrawBuffers(static_cast<GLsizei>(drawBuffers.size()), drawBuffers.data());
    GL.glReadBuffer(GL_NONE);
#endif
    v::Texture2D* depth = target->GetDepthAttachment();
    v::TextureResource* depthResource = depth ? depth->GetResource() : nullptr;
    if (!depthResource) {
        if (fb->depthTexture) {
            fb->depthTexture = nullptr;
            GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        return;
    }
    if (!pdrDevice->capabilities.TEXTURE_DEPTH) return;
    PdrTexture2D* glDepth = pdrDevice->GetTexture2D(depthResource);
    EnsureTexture(glDepth);
    if (glDepth->dirty || fb->depthTexture != glDepth) {
        fb->depthTexture = glDepth;
        GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, glDepth->target, glDepth->name, 0);
    }
}

void PdrRenderContext::BindRenderTarget() {
    ApplyRenderTarget();
#if V_GL_GL2 || V_GL_GL3
    if (capabilities.TIMER_QUERY && gpuTimingEnabled) {
        GL.glEndQuery(GL_TIME_ELAPSED);
        GLuint64 result = 0;
        GL.glGetQueryObjectui64v(queries[currentQuery], GL_QUERY_RESULT, &result);
        currentQuery ^= 1;
        gpuFrameTime = static_cast<double>(result) * 0.000001;
    }
#endif
}

void PdrRenderContext::OnRenderTargetReleased(v::RenderTarget* target) {
    auto it = framebuffers.find(target);
    if (it == framebuffers.end()) return;
    if (it->second == boundFramebuffer) {
        boundFramebuffer = nullptr;
        GL.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(defaultFramebuffer));
    }
    delete it->second;
    framebuffers.erase(it);
}

void PdrRenderContext::UpdateTexture2D(v::TextureResource* resource, int level, int x, int y, int width, int height,
                                       int32_t pixelFormat, const uint8_t* pixels) {
    PdrTexture2D* texture = pdrDevice->GetTexture2D(resource);
    if (texture->kind != v::TextureType::Texture2D) {
        V_LOG_ERROR(*logger, "Trying to update texture of wrong type!");
        return;
    }
    SelectTransferUnit(texture);
    const PixelFormatGL format = GetPixelFormatGL(pixelFormat);
    GL.glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format.format, format.type, pixels);
}

void PdrRenderContext::UpdateTexture2DRegion(v::TextureResource* resource, int level, int x, int y, int width,
                                             int height, int32_t pixelFormat, const uint8_t* pixels) {
    PdrTexture2D* texture = pdrDevice->GetTexture2D(resource);
    if (texture->kind != v::TextureType::Texture2D) {
        V_LOG_ERROR(*logger, "Trying to update texture of wrong type!");
        return;
    }
    SelectTransferUnit(texture);
    const PixelFormatGL format = GetPixelFormatGL(pixelFormat);
#if V_GL_GL2 || V_GL_GL3
    GL.glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
    GL.glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
    GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, resource->GetWidth());
    GL.glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format.format, format.type, pixels);
    GL.glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    GL.glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    GL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
#else
    const std::size_t bpp = static_cast<std::size_t>(v::GetPixelFormatBytesPerPixel(resource->GetPixelFormat()));
    const std::size_t rowWidth = static_cast<std::size_t>(resource->GetWidth());
    for (int r = y; r < y + height; ++r) {
        const uint8_t* row = pixels + (static_cast<std::size_t>(r) * rowWidth + static_cast<std::size_t>(x)) * bpp;
        GL.glTexSubImage2D(GL_TEXTURE_2D, level, x, r, width, 1, format.format, format.type, row);
    }
#endif
}

v::TextureData* PdrRenderContext::ReadTexture2D(v::TextureResource* resource) {
#if V_GL_GL2 || V_GL_GL3
    PdrTexture2D* texture = pdrDevice->GetTexture2D(resource);
    if (texture->kind != v::TextureType::Texture2D) {
        V_LOG_ERROR(*logger, "Trying to update texture of wrong type!");
        return nullptr;
    }
    // GL writes one byte per component of the format it is asked for, whatever the texture's
    // own bytes per pixel; compressed and depth-stencil data cannot be read that way.
    const std::size_t components = ReadBackComponents(resource->GetPixelFormat());
    if (components == 0) return nullptr;
    SelectTransferUnit(texture);
    const std::size_t rowSize = static_cast<std::size_t>(std::max(resource->GetWidth(), 0)) * components;
    const std::size_t height = static_cast<std::size_t>(std::max(resource->GetHeight(), 0));
    std::vector<uint8_t> temporary(rowSize * height);
    if (temporary.empty()) return nullptr;
    GL.glGetTexImage(GL_TEXTURE_2D, 0, GetPixelFormatGL(resource->GetPixelFormat()).format, GL_UNSIGNED_BYTE,
                     temporary.data());
    auto* result = new v::TextureData();
    result->size = rowSize * height;
    result->pixels = new uint8_t[rowSize * height];
    for (std::size_t r = 0; r < height; ++r) {
        std::memcpy(result->pixels + r * rowSize, temporary.data() + (height - 1 - r) * rowSize, rowSize);
    }
    return result;
#else
    return v::RenderContext::ReadTexture2D(resource);
#endif
}

void PdrRenderContext::DispatchCompute(const v::ComputeState* state) {
#if V_GL_ES3 || V_GL_GL3
    if (!capabilities.SHADER_COMPUTE || !state->shader) return;
    PdrShader* stages[6] = {};
    stages[5] = pdrDevice->GetShader(state->shader->GetShaderResource());
    PdrProgram* program = pdrDevice->GetProgram(stages);
    if (program != currentProgram) {
        currentProgram = program;
        GL.glUseProgram(program->name);
    }
    SamplerGroups groups;
    CollectParameters(state->shader, StageTextureLimits(capabilities)[5], groups, true);
    BindSamplerGroups(groups);
    if (capabilities.BUFFER_SHADER_STORE) {
        for (int i = 0; i < 8; ++i) {
            v::Buffer* buffer = state->buffers[i];
            if (!buffer) continue;
            PdrBuffer* gpu = pdrDevice->GetBuffer(buffer);
            BindArrayBuffer(gpu);
            gpu->Upload(buffer, GL_ARRAY_BUFFER);
            GL.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, static_cast<GLuint>(i), gpu->name);
        }
    }
    GL.glDispatchCompute(static_cast<GLuint>(state->groupsX), static_cast<GLuint>(state->groupsY),
                         static_cast<GLuint>(state->groupsZ));
#else
    (void)state;
#endif
}

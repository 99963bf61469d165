/*
 * Keeps the current values of one shader's parameters, one ShaderParameterValue per parameter id,
 * built from the shader resource's descriptors. Non-texture values hold a zero-filled byte buffer
 * sized by element count and type, while sampler and image values hold only a texture link. Every
 * setter ends in the private Store or in SetTexture. These write only when the type matches, and
 * they raise changed when the content differs. The ShaderParameters setters first look the value
 * up by id and type, and their result tells whether one was found.
 */
#include "v/v_ShaderParameters.h"

#include "v/v_Texture.h"

#include <cstring>

namespace v {

namespace {

bool IsTextureType(int32_t type) {
    return type == ShaderParameterType::Sampler || type == ShaderParameterType::Image;
}

} // namespace

ShaderParameterValue::ShaderParameterValue(int32_t type, const std::string& id, int32_t elementCount)
    : type(type), id(id), elementCount(elementCount) {
    // Texture types and non-positive counts keep data empty, which turns every byte Store on them
    // into a no-op. For example, with a type size of 16, an element count of 3 gives 48 zero
    // bytes.
    if (!IsTextureType(type) && elementCount > 0) {
        data.assign(static_cast<std::size_t>(elementCount) *
                        static_cast<std::size_t>(GetShaderParameterTypeSize(type)),
                    0);
    }
}

ShaderParameterValue::~ShaderParameterValue() {
    data.clear();
    texture.SetTarget(nullptr);
}

void ShaderParameterValue::Store(const void* bytes, std::size_t size) {
    // Clamping to the buffer keeps the copy in bounds, so a longer write is cut to the buffer's
    // size.
    if (size > data.size()) {
        size = data.size();
    }
    if (size == 0 || bytes == nullptr) {
        return;
    }
    // The compare runs only while changed is false, so an identical write on an unchanged value
    // leaves it false.
    if (!changed && std::memcmp(data.data(), bytes, size) == 0) {
        return;
    }
    std::memcpy(data.data(), bytes, size);
    changed = true;
}

void ShaderParameterValue::Store(int32_t requiredType, const void* bytes, std::size_t size) {
    if (type != requiredType) {
        return;
    }
    Store(bytes, size);
}

// Passes the size of one int, so for an array parameter only the first element's bytes are
// written.
void ShaderParameterValue::SetInt1(int32_t value) {
    Store(ShaderParameterType::Int1, &value, sizeof(value));
}

void ShaderParameterValue::SetInt2(const int32_t* values) {
    // Reads data.size() bytes from values, so the caller must supply element count times type size
    // bytes.
    Store(ShaderParameterType::Int2, values, data.size());
}

void ShaderParameterValue::SetInt3(const int32_t* values) {
    Store(ShaderParameterType::Int3, values, data.size());
}

void ShaderParameterValue::SetInt4(const int32_t* values) {
    Store(ShaderParameterType::Int4, values, data.size());
}

void ShaderParameterValue::SetFloat1(float value) {
    Store(ShaderParameterType::Float1, &value, sizeof(value));
}

void ShaderParameterValue::SetFloat2(const float* values) {
    Store(ShaderParameterType::Float2, values, data.size());
}

void ShaderParameterValue::SetFloat3(const float* values) {
    Store(ShaderParameterType::Float3, values, data.size());
}

void ShaderParameterValue::SetFloat4(const float* values) {
    Store(ShaderParameterType::Float4, values, data.size());
}

void ShaderParameterValue::SetFloatMat22(const float* values) {
    Store(ShaderParameterType::FloatMat22, values, data.size());
}

void ShaderParameterValue::SetFloatMat33(const float* values) {
    Store(ShaderParameterType::FloatMat33, values, data.size());
}

void ShaderParameterValue::SetFloatMat44(const float* values) {
    Store(ShaderParameterType::FloatMat44, values, data.size());
}

// Skips the type check, so raw bytes can fill any non-texture value; texture values have no data
// and ignore it.
void ShaderParameterValue::SetData(const void* bytes) {
    Store(bytes, data.size());
}

void ShaderParameterValue::SetTexture(Texture* t) {
    // Relinking the texture already linked is not a change, so changed keeps its state.
    if (!IsTextureType(type) || t == texture.GetTarget()) {
        return;
    }
    texture.SetTarget(t);
    changed = true;
}

// Texture values copy the link, and byte values copy the other's whole buffer, clamped by Store to
// this one's size.
void ShaderParameterValue::CopyFrom(const ShaderParameterValue& other) {
    if (other.type != type) {
        return;
    }
    if (IsTextureType(type)) {
        SetTexture(other.GetTexture());
    } else {
        Store(other.data.data(), other.data.size());
    }
}

ShaderParameters::ShaderParameters(ShaderResource* shader) : shader(shader) {
    if (!shader) {
        return;
    }
    for (int i = 0; i < shader->GetParameterCount(); ++i) {
        const ShaderParameterDescriptor* d = shader->GetParameter(i);
        // Keyed by descriptor id; if two descriptors share an id, reset replaces the earlier value
        // with the later one.
        values[d->id].reset(new ShaderParameterValue(d->type, d->id, d->elementCount));
    }
}

ShaderParameters::~ShaderParameters() {
    values.clear();
}

ShaderParameterValue* ShaderParameters::Find(const std::string& id, int32_t type) const {
    auto it = values.find(id);
    if (it == values.end() || it->second->GetType() != type) {
        return nullptr;
    }
    return it->second.get();
}

ShaderParameterValue* ShaderParameters::FindValue(const ShaderParameterDescriptor* descriptor) const {
    if (!descriptor) {
        return nullptr;
    }
    auto it = values.find(descriptor->id);
    return it == values.end() ? nullptr : it->second.get();
}

// Each generated wrapper finds the value by id and by the setter's own type, then forwards to the
// same-named value setter. A result of true means only that the value was found, not that its
// content changed.
#define V_SHADER_PARAMETERS_SETTER(Name, Type, Arg)                  \
    bool ShaderParameters::Name(const std::string& id, Arg value) {  \
        ShaderParameterValue* v = Find(id, ShaderParameterType::Type); \
        if (!v) {                                                     \
            return false;                                             \
        }                                                             \
        v->Name(value);                                               \
        return true;                                                  \
    }

V_SHADER_PARAMETERS_SETTER(SetInt1, Int1, int32_t)
V_SHADER_PARAMETERS_SETTER(SetInt2, Int2, const int32_t*)
V_SHADER_PARAMETERS_SETTER(SetInt3, Int3, const int32_t*)
V_SHADER_PARAMETERS_SETTER(SetInt4, Int4, const int32_t*)
V_SHADER_PARAMETERS_SETTER(SetFloat1, Float1, float)
V_SHADER_PARAMETERS_SETTER(SetFloat2, Float2, const float*)
V_SHADER_PARAMETERS_SETTER(SetFloat3, Float3, const float*)
V_SHADER_PARAMETERS_SETTER(SetFloat4, Float4, const float*)
V_SHADER_PARAMETERS_SETTER(SetFloatMat22, FloatMat22, const float*)
V_SHADER_PARAMETERS_SETTER(SetFloatMat33, FloatMat33, const float*)
V_SHADER_PARAMETERS_SETTER(SetFloatMat44, FloatMat44, const float*)

#undef V_SHADER_PARAMETERS_SETTER

bool ShaderParameters::SetTexture(const std::string& id, Texture* texture) {
    // A sampler of that id is preferred, and an image is tried only when no sampler matches.
    ShaderParameterValue* v = Find(id, ShaderParameterType::Sampler);
    if (!v) {
        v = Find(id, ShaderParameterType::Image);
    }
    if (!v) {
        return false;
    }
    v->SetTexture(texture);
    return true;
}

bool ShaderParameters::SetValue(const ShaderParameterValue* value) {
    if (!value) {
        return false;
    }
    // Matches on id and type only, so a value from another ShaderParameters is accepted when both
    // agree.
    ShaderParameterValue* v = Find(value->GetId(), value->GetType());
    if (!v) {
        return false;
    }
    v->CopyFrom(*value);
    return true;
}

} // namespace v

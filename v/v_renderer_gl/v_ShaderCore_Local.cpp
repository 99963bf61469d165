/*
 * Per-shader parameter storage: ShaderParameters builds, owns and finds by id one
 * ShaderParameterValue per descriptor of a ShaderResource, each holding raw bytes or a texture
 * link; GetShaderSourceForBackend looks up stored shader text by back-end key.
 */
#include "v_renderer_gl/v_ShaderCore_Local.h"

#include <cstring>

namespace v {

ShaderParameterValue::ShaderParameterValue(int32_t valueType, const std::string& valueId, int32_t count)
    : type(valueType), id(valueId), elementCount(count) {
    if (type != ShaderParameterType::Sampler && type != ShaderParameterType::Image) {
        // The buffer is zero-filled and is count times the type's size in bytes, so 3 elements of
        // size 16 give 48 bytes. Samplers and images keep an empty buffer and use the texture link
        // instead.
        data.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(GetShaderParameterTypeSize(type)), 0);
    }
}

void ShaderParameterValue::SetData(const void* bytes) {
    // Copies exactly data.size() bytes, so bytes must point at that many. It is a no-op for
    // samplers, images and zero elements.
    if (!data.empty()) std::memcpy(data.data(), bytes, data.size());
}

ShaderParameters::ShaderParameters(ShaderResource* resource) : shader(resource) {
    for (int i = 0; i < shader->GetParameterCount(); ++i) {
        const ShaderParameterDescriptor* d = shader->GetParameter(i);
        values[d->id] = new ShaderParameterValue(d->type, d->id, d->elementCount);
    }
}

ShaderParameters::~ShaderParameters() {
    // The values are owned here, so pointers returned by Find or FindValue dangle once this object
    // is destroyed.
    for (auto& kv : values) delete kv.second;
}

ShaderParameterValue* ShaderParameters::FindValue(const ShaderParameterDescriptor* descriptor) const {
    return Find(descriptor->id);
}

ShaderParameterValue* ShaderParameters::Find(const std::string& id) const {
    auto it = values.find(id);
    return it == values.end() ? nullptr : it->second;
}

std::string GetShaderSourceForBackend(const ShaderResource* shader, const std::string& key, int version) {
    auto& sources = Resources::GetInstance().sources;
    auto entry = sources.find(shader->GetId());
    if (entry == sources.end()) return std::string();
    auto text = entry->second.find(key);
    // An exact key wins over the versioned one: key "GL2" with version 120 tries "GL2", then
    // "GL2-120". An empty string comes back when neither is stored or the shader has no entry at
    // all.
    if (text != entry->second.end()) return text->second;
    text = entry->second.find(key + "-" + std::to_string(version));
    return text != entry->second.end() ? text->second : std::string();
}

} // namespace v

#pragma once

// Local declarations of shader parameter sets and of the source lookup, used by the GL back-ends
// until the shader resources are merged.

#include "v/v_List.h"
#include "v/v_Resource.h"
#include "v/v_Texture.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class ShaderParameterValue {
public:
    ShaderParameterValue(int32_t type, const std::string& id, int32_t elementCount);

    int32_t GetType() const { return type; }
    const uint8_t* GetData() const { return data.data(); }
    Texture* GetTexture() const { return texture.GetTarget(); }
    void SetData(const void* bytes);
    void SetTexture(Texture* t) { texture.SetTarget(t); }

    int32_t type;
    std::string id;
    int32_t elementCount;
    std::vector<uint8_t> data;
    Link<Texture> texture;
};

class ShaderParameters {
public:
    explicit ShaderParameters(ShaderResource* shader);
    ~ShaderParameters();

    ShaderParameters(const ShaderParameters&) = delete;
    ShaderParameters& operator=(const ShaderParameters&) = delete;

    ShaderResource* GetShaderResource() const { return shader; }
    ShaderParameterValue* FindValue(const ShaderParameterDescriptor* descriptor) const;
    ShaderParameterValue* Find(const std::string& id) const;

private:
    ShaderResource* shader;
    std::unordered_map<std::string, ShaderParameterValue*> values;
};

// The source stored for the shader under the back-end's key, else under "<key>-<version>".
std::string GetShaderSourceForBackend(const ShaderResource* shader, const std::string& key, int version);

} // namespace v

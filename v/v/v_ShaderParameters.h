#pragma once

#include "v/v_List.h"
#include "v/v_Resource.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class Texture;

// The value of one shader parameter: data bytes, or a weak link to a texture for "SAMPLER" and
// "IMAGE". Every store that writes sets changed; nothing here clears it.
class ShaderParameterValue {
public:
    ShaderParameterValue(int32_t type, const std::string& id, int32_t elementCount);
    ~ShaderParameterValue();

    ShaderParameterValue(const ShaderParameterValue&) = delete;
    ShaderParameterValue& operator=(const ShaderParameterValue&) = delete;

    int32_t GetType() const { return type; }
    const std::string& GetId() const { return id; }
    int32_t GetElementCount() const { return elementCount; }
    // Element count x bytes per element; none for textures.
    const uint8_t* GetData() const { return data.data(); }
    std::size_t GetDataSize() const { return data.size(); }
    // Null when none is linked or the linked texture was destroyed.
    Texture* GetTexture() const { return texture.GetTarget(); }

    // Each does nothing unless the value has the setter's type. The one-value setters write
    // element 0; the others element count x the type's size.
    void SetInt1(int32_t value);
    void SetInt2(const int32_t* values);
    void SetInt3(const int32_t* values);
    void SetInt4(const int32_t* values);
    void SetFloat1(float value);
    void SetFloat2(const float* values);
    void SetFloat3(const float* values);
    void SetFloat4(const float* values);
    void SetFloatMat22(const float* values);
    void SetFloatMat33(const float* values);
    void SetFloatMat44(const float* values);

    // Element count x bytes per element bytes, whatever the type.
    void SetData(const void* bytes);
    // "SAMPLER" and "IMAGE" only; null unlinks.
    void SetTexture(Texture* texture);
    // Nothing unless both have the same type.
    void CopyFrom(const ShaderParameterValue& other);

    bool changed = true;

private:
    void Store(int32_t requiredType, const void* bytes, std::size_t size);
    void Store(const void* bytes, std::size_t size);

    int32_t type;
    std::string id;
    int32_t elementCount;
    std::vector<uint8_t> data;
    Link<Texture> texture;
};

// One value per parameter of a shader, set by parameter id. Holds no reference on the shader
// resource, which must outlive it.
class ShaderParameters {
public:
    explicit ShaderParameters(ShaderResource* shader);
    ~ShaderParameters();

    ShaderParameters(const ShaderParameters&) = delete;
    ShaderParameters& operator=(const ShaderParameters&) = delete;

    ShaderResource* GetShaderResource() const { return shader; }

    // Null when there is no value of that id or its type differs.
    ShaderParameterValue* Find(const std::string& id, int32_t type) const;
    // The value under the descriptor's id, without a type check.
    ShaderParameterValue* FindValue(const ShaderParameterDescriptor* descriptor) const;

    // False when no value of the id and type exists.
    bool SetInt1(const std::string& id, int32_t value);
    bool SetInt2(const std::string& id, const int32_t* values);
    bool SetInt3(const std::string& id, const int32_t* values);
    bool SetInt4(const std::string& id, const int32_t* values);
    bool SetFloat1(const std::string& id, float value);
    bool SetFloat2(const std::string& id, const float* values);
    bool SetFloat3(const std::string& id, const float* values);
    bool SetFloat4(const std::string& id, const float* values);
    bool SetFloatMat22(const std::string& id, const float* values);
    bool SetFloatMat33(const std::string& id, const float* values);
    bool SetFloatMat44(const std::string& id, const float* values);
    // A "SAMPLER" of that id, else an "IMAGE".
    bool SetTexture(const std::string& id, Texture* texture);
    // Takes the texture or data of the value with the other's id and type.
    bool SetValue(const ShaderParameterValue* value);

    std::unordered_map<std::string, std::unique_ptr<ShaderParameterValue>> values;

private:
    ShaderResource* shader;
};

} // namespace v

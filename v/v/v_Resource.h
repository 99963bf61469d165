#pragma once

#include "v/v_RefCounted.h"

#include <Poco/Logger.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Poco {
namespace XML {
class Document;
class Element;
} // namespace XML
} // namespace Poco

namespace v {

class Texture2D;
class TextureCube;
class TextureResource;
class ShaderParameters;

struct ResourceType {
    enum Value : int32_t { Shader = 2, Texture = 3 };
};

// Base of the named rendering resources. Created with one reference, which belongs to the
// resource manager's table.
class Resource : public RefCounted {
public:
    Resource(const std::string& id, int32_t resourceType);

    const std::string& GetId() const { return id; }
    int32_t GetResourceType() const { return resourceType; }

protected:
    ~Resource() override;

    std::string id;
    int32_t resourceType;
};

struct ShaderType {
    enum Value : int32_t { Unknown = 0, Vertex, TessControl, TessEval, Geometry, Fragment, Compute };
};

struct ShaderParameterType {
    enum Value : int32_t {
        None = 0,
        Int1, Int2, Int3, Int4,
        Float1, Float2, Float3, Float4,
        FloatMat22, FloatMat33, FloatMat44,
        Sampler, Image
    };
};

// Keywords of the "type" attributes, indexed by code.
extern const char* const ShaderTypeNames[7];
extern const char* const ShaderParameterTypeNames[14];

// Exact, case-sensitive; anything else gives 0.
int32_t ShaderTypeFromName(const std::string& name);
int32_t ShaderParameterTypeFromName(const std::string& name);

// Bytes per element of a parameter type; 0 for an unknown code.
int32_t GetShaderParameterTypeSize(int32_t type);

// One parameter of a shader.
struct ShaderParameterDescriptor {
    // The parameter's path in the shader's uniform data, such as "vs_pcs.mvp".
    std::string id;
    // A readable label.
    std::string name;
    int32_t type = ShaderParameterType::None;
    int32_t elementCount = 1;
};

class ShaderResource : public Resource {
public:
    ShaderResource(const std::string& id, int32_t shaderType);

    int32_t GetShaderType() const { return shaderType; }
    int GetParameterCount() const { return static_cast<int>(parameters.size()); }
    // Null when the index is not below the count.
    const ShaderParameterDescriptor* GetParameter(int index) const;
    const ShaderParameterDescriptor* FindParameter(const std::string& id) const;

    // Each change of the list makes the back-end rebuild the shader on next use.
    void AddParameter(const std::string& id, const std::string& name, int32_t type, int32_t elementCount);
    void RemoveParameter(const std::string& id);
    void ClearParameters();

protected:
    ~ShaderResource() override;

private:
    friend class Resources;
    void ReleaseGPUShader();

    int32_t shaderType;
    std::vector<std::unique_ptr<ShaderParameterDescriptor>> parameters;
};

// Source texts of one shader, by profile ("V", "SPV", "GL3", "GL3-150", ...).
using ShaderSourceMap = std::unordered_map<std::string, std::string>;

// The process-wide registry of named rendering resources. Main thread only.
class Resources {
public:
    static Resources& GetInstance();

    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    bool HasResource(const std::string& id) const;
    // No reference is added.
    Resource* GetResource(const std::string& id) const;
    ShaderResource* GetShaderResource(const std::string& id) const;

    void CreateShaderResource(const std::string& id, int32_t shaderType);
    void CopyShaderResource(const std::string& sourceId, const std::string& newId);
    void RemoveResource(const std::string& id);
    void ReleaseAll();

    // Resource packs: XML shader descriptions, optionally zlib-compressed (first byte 0x78).
    void LoadResourcesFromMemory(const void* data, std::size_t size);
    void LoadResourcesFromText(const std::string& text);
    void LoadResourcesFromFile(const std::string& path);
    void ReadShaderDocument(Poco::XML::Document* document);
    void ReadShaderNode(Poco::XML::Element* element);

    // One shader as XML; empty when the id is absent or not a shader.
    std::string WriteShaderXML(const std::string& id) const;

    // Texture resources.
    TextureResource* GetTextureResource(const std::string& path);
    // A new handle on the resource, or on a 2 x 2 placeholder; the caller owns it.
    Texture2D* GetTexture2D(const std::string& id);
    // Faces +X, -X, +Y, -Y, +Z, -Z; null when any cannot be had.
    TextureCube* GetTextureCube(const std::string (&ids)[6]);
    void CreateTextureResource(const std::string& id, int32_t pixelFormat, int width, int height,
                               int channelCount, bool keepCPUCopy, int32_t flags);
    void CreateRenderTargetTexture(const std::string& id, int32_t pixelFormat, int width, int height,
                                   int channelCount);

    // Shader sources by profile: hand-written, cached, or generated from "SPV" (compiled from "V"
    // when there is none) and cached under "<profile>-<shading version>". Empty when none.
    std::string GetShaderSourceForProfile(const std::string& shaderId, const std::string& profile);
    static std::string GetShaderSource(const ShaderResource* shader, const std::string& profile);
    // Stores under the profile (empty: the default device's name; "ES2" is stored as "GL2"). A new
    // "SPV" or "V" drops the sources generated from the old one.
    void SetShaderSourceById(const std::string& shaderId, const std::string& text, const std::string& profile);
    // The same, then the device rebuilds the shader on next use.
    static void SetShaderSource(ShaderResource* shader, const std::string& text, const std::string& profile);
    std::vector<std::string> GetShaderSourceProfiles(const std::string& shaderId) const;
    // Owned by the caller; null when the id is absent or not a shader.
    ShaderParameters* CreateShaderParameters(const std::string& shaderId) const;

    // Every entry owns one reference.
    std::unordered_map<std::string, Resource*> resources;
    // Shader id to its sources; not tied to the life of the shader resource.
    std::unordered_map<std::string, ShaderSourceMap> sources;
    // The entries of sources that source generation wrote, with the text it wrote.
    std::unordered_map<std::string, ShaderSourceMap> generatedSources;
    Poco::Logger& logger;

private:
    Resources();
    ~Resources();

    void ParseAndRead(const char* data, std::size_t size);
    void Put(const std::string& id, Resource* resource);
};

} // namespace v

/*
 * Holds named rendering resources in one process-wide table of reference-counted pointers, plus
 * shader source texts kept per shader id and profile. Resource packs arrive as memory, text or a
 * file; a zlib-compressed pack is inflated first. The pack is then parsed with the Poco DOM, and
 * each shader element creates or reloads a ShaderResource, its parameters and its sources.
 * WriteShaderXML turns one shader back into that XML form. Changes to a shader's parameter list,
 * or removal of a resource, tell the current render device to drop its GPU objects; the device is
 * never created by this code.
 */
#include "v/v_Resource.h"

#include "v/v_Codec.h"
#include "v/v_File.h"
#include "v/v_Log.h"
#include "v/v_RenderDevice.h"
#include "v/v_TextureResource.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Mutex.h>
#include <Poco/XML/XMLException.h>

#include <algorithm>
#include <cstring>

namespace v {

const char* const ShaderTypeNames[7] = {"UNKNOWN", "VERTEX", "TESS_CONTROL", "TESS_EVAL",
                                        "GEOMETRY", "FRAGMENT", "COMPUTE"};

const char* const ShaderParameterTypeNames[14] = {"",       "INT1",        "INT2",        "INT3",       "INT4",
                                                  "FLOAT1", "FLOAT2",      "FLOAT3",      "FLOAT4",     "FLOAT_MAT22",
                                                  "FLOAT_MAT33", "FLOAT_MAT44", "SAMPLER", "IMAGE"};

namespace {

// Indexed by the same codes as ShaderParameterTypeNames;
// GetShaderParameterTypeSize(ShaderParameterType::FloatMat44), code 11, reads 64 here.
const int32_t kShaderParameterTypeSizes[14] = {0, 4, 8, 12, 16, 4, 8, 12, 16, 16, 36, 64, 4, 4};

// A pack whose first byte equals this is treated as zlib-compressed, as the header states.
const unsigned char kZlibFirstByte = 0x78;

// Linear, exact comparison. "FRAGMENT" gives 5, while "fragment" or an empty name gives 0, the
// Unknown/None code.
template <size_t N>
int32_t CodeFromName(const char* const (&names)[N], const std::string& name) {
    if (name.empty()) return 0;
    for (size_t i = 0; i < N; ++i) {
        if (name == names[i]) return static_cast<int32_t>(i);
    }
    return 0;
}

// Passes create=false. With no device yet, every GPU release in this file is skipped instead of
// building a device just to release nothing.
RenderDevice* CurrentDevice() { return RenderDevice::GetDefaultRenderDevice(false); }

std::string TrimLeft(const std::string& text) {
    // Text that is entirely whitespace becomes empty.
    size_t start = text.find_first_not_of(" \t\n\v\f\r");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Attribute values are written between single quotes.
std::string EscapeAttribute(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        // Tab, line feed and carriage return go out as character references, because XML
        // attribute-value normalization would turn the raw characters into spaces on reading.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// The text as CDATA that reads back unchanged: a "]]>" is split over two sections, and carriage
// returns (which a parser would fold into line feeds) go between sections as references.
std::string ToCDATA(const std::string& text) {
    // For "a]]>b" the loop emits "a", then "]]]]><![CDATA[>", with i += 2 skipping the rest of the
    // marker, then "b". Reading back joins "a]]" and ">b" into "a]]>b".
    std::string out = "<![CDATA[";
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "]]>&#13;<![CDATA[";
        } else if (c == ']' && text.compare(i, 3, "]]>") == 0) {
            out += "]]]]><![CDATA[>";
            i += 2;
        } else {
            out += c;
        }
    }
    out += "]]>";
    return out;
}

} // namespace

int32_t ShaderTypeFromName(const std::string& name) { return CodeFromName(ShaderTypeNames, name); }

int32_t ShaderParameterTypeFromName(const std::string& name) {
    return CodeFromName(ShaderParameterTypeNames, name);
}

int32_t GetShaderParameterTypeSize(int32_t type) {
    // Codes outside None..Image give 0 instead of reading past the table.
    if (type < 0 || type > ShaderParameterType::Image) return 0;
    return kShaderParameterTypeSizes[type];
}

// Resource

Resource::Resource(const std::string& id_, int32_t resourceType_) : id(id_), resourceType(resourceType_) {}

Resource::~Resource() = default;

// ShaderResource

ShaderResource::ShaderResource(const std::string& id_, int32_t shaderType_)
    : Resource(id_, ResourceType::Shader), shaderType(shaderType_) {}

ShaderResource::~ShaderResource() = default;

const ShaderParameterDescriptor* ShaderResource::GetParameter(int index) const {
    if (index < 0 || index >= GetParameterCount()) return nullptr;
    return parameters[static_cast<size_t>(index)].get();
}

const ShaderParameterDescriptor* ShaderResource::FindParameter(const std::string& parameterId) const {
    for (const auto& p : parameters) {
        if (p->id == parameterId) return p.get();
    }
    return nullptr;
}

void ShaderResource::AddParameter(const std::string& parameterId, const std::string& name, int32_t type,
                                  int32_t elementCount) {
    // A duplicate id is ignored, and the device shader is then left alone.
    if (FindParameter(parameterId)) return;
    auto p = std::make_unique<ShaderParameterDescriptor>();
    p->id = parameterId;
    p->name = name;
    p->type = type;
    p->elementCount = elementCount;
    parameters.push_back(std::move(p));
    // Each change to the list drops the device's compiled shader, so the back-end rebuilds it with
    // the new parameters on next use.
    ReleaseGPUShader();
}

void ShaderResource::RemoveParameter(const std::string& parameterId) {
    auto it = std::find_if(parameters.begin(), parameters.end(),
                           [&](const std::unique_ptr<ShaderParameterDescriptor>& p) { return p->id == parameterId; });
    if (it == parameters.end()) return;
    parameters.erase(it);
    ReleaseGPUShader();
}

void ShaderResource::ClearParameters() {
    parameters.clear();
    ReleaseGPUShader();
}

void ShaderResource::ReleaseGPUShader() {
    if (RenderDevice* device = CurrentDevice()) device->ReleaseShader(this);
}

// Resources

Resources::Resources() : logger(GetLogger("v.Resources")) {}

// Never runs: the manager lives until the process ends.
Resources::~Resources() = default;

// The mutex and the instance are heap objects that are never deleted, so they outlive static
// destruction; the lock lets only one thread construct the instance.
Resources& Resources::GetInstance() {
    static Poco::Mutex* mutex = new Poco::Mutex();
    static Resources* instance = nullptr;
    Poco::ScopedLock<Poco::Mutex> lock(*mutex);
    if (!instance) instance = new Resources();
    return *instance;
}

bool Resources::HasResource(const std::string& id) const { return resources.count(id) != 0; }

Resource* Resources::GetResource(const std::string& id) const {
    auto it = resources.find(id);
    return it == resources.end() ? nullptr : it->second;
}

ShaderResource* Resources::GetShaderResource(const std::string& id) const {
    Resource* resource = GetResource(id);
    if (!resource || resource->GetResourceType() != ResourceType::Shader) return nullptr;
    return static_cast<ShaderResource*>(resource);
}

// Overwrites any pointer under id without releasing it. CreateShaderResource checks the id first,
// and ReadShaderNode either writes back the same pointer or has already released the old entry.
void Resources::Put(const std::string& id, Resource* resource) { resources[id] = resource; }

void Resources::CreateShaderResource(const std::string& id, int32_t shaderType) {
    // An id held by any resource, shader or texture, is left unchanged.
    if (HasResource(id)) return;
    Put(id, new ShaderResource(id, shaderType));
}

void Resources::CopyShaderResource(const std::string& sourceId, const std::string& newId) {
    ShaderResource* source = GetShaderResource(sourceId);
    if (!source) return;
    // When newId is already a shader it is reused; its type stays as it was, and its parameters
    // and sources are replaced below.
    CreateShaderResource(newId, source->GetShaderType());
    ShaderResource* target = GetShaderResource(newId);
    // The id is held by a texture: there is no shader to copy into.
    if (!target) return;

    std::vector<std::unique_ptr<ShaderParameterDescriptor>> copies;
    // Each descriptor is copied by value, so the two shaders never share descriptor objects.
    for (const auto& p : source->parameters) copies.push_back(std::make_unique<ShaderParameterDescriptor>(*p));
    target->parameters = std::move(copies);

    ShaderSourceMap copied;
    auto it = sources.find(sourceId);
    if (it != sources.end()) copied = it->second;
    // A source shader without sources gives newId an empty map, which erases whatever sources
    // newId had before.
    sources[newId] = std::move(copied);
}

void Resources::RemoveResource(const std::string& id) {
    auto it = resources.find(id);
    if (it == resources.end()) return;
    Resource* resource = it->second;
    RenderDevice* device = CurrentDevice();
    // The device releases its GPU objects while the resource is still alive; the table entry and
    // its reference go afterwards. A shader also loses its source texts; a resource of any other
    // type is only removed from the table.
    if (resource->GetResourceType() == ResourceType::Shader) {
        sources.erase(id);
        if (device) device->ReleaseShader(static_cast<ShaderResource*>(resource));
    } else if (resource->GetResourceType() == ResourceType::Texture) {
        if (device) device->ReleaseTexture(static_cast<TextureResource*>(resource));
    }
    resources.erase(it);
    resource->release();
}

void Resources::ReleaseAll() {
    V_LOG_DEBUG(logger, "ReleaseAll...");
    // The device frees every GPU object first. The table is then swapped into a local map, so it
    // is already empty while the references are released.
    if (RenderDevice* device = CurrentDevice()) device->ReleaseAll();
    std::unordered_map<std::string, Resource*> held;
    held.swap(resources);
    for (auto& entry : held) entry.second->release();
    V_LOG_DEBUG(logger, "ReleaseAll... DONE!");
}

void Resources::LoadResourcesFromMemory(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The first byte is read only when size is non-zero. Inflated text goes through
    // LoadResourcesFromText, which inflates again for as long as the first byte still matches.
    if (size > 0 && bytes[0] == kZlibFirstByte) {
        LoadResourcesFromText(InflateBuffer(data, size));
        return;
    }
    ParseAndRead(static_cast<const char*>(data), size);
}

void Resources::LoadResourcesFromText(const std::string& text) {
    if (!text.empty() && static_cast<unsigned char>(text[0]) == kZlibFirstByte) {
        LoadResourcesFromText(InflateString(text));
        return;
    }
    ParseAndRead(text.data(), text.size());
}

void Resources::LoadResourcesFromFile(const std::string& path) {
    Poco::File file(path);
    // A missing, non-regular or empty path is logged and loads nothing.
    if (path.empty() || !file.exists() || !file.isFile()) {
        V_LOG_ERROR(logger, Poco::format("Can't find file: '%s'", path));
        return;
    }
    if (!file.canRead()) {
        V_LOG_ERROR(logger, Poco::format("Can't read file: '%s'", path));
        return;
    }
    std::string content = ReadFile(path);
    // After this inflation, LoadResourcesFromText checks the first byte once more, so a doubly
    // compressed file is unwrapped as well.
    if (!content.empty() && static_cast<unsigned char>(content[0]) == kZlibFirstByte) {
        content = InflateString(content);
    }
    LoadResourcesFromText(content);
}

void Resources::ParseAndRead(const char* data, std::size_t size) {
    Poco::AutoPtr<Poco::XML::Document> document;
    try {
        Poco::XML::DOMParser parser;
        document = parser.parseMemory(data, size);
    } catch (const Poco::XML::XMLException& e) {
        V_LOG_ERROR(logger, Poco::format("Error parsing XML: '%s'", e.message()));
        return;
    }
    ReadShaderDocument(document);
}

void Resources::ReadShaderDocument(Poco::XML::Document* document) {
    if (!document) return;
    // Matches every descendant named shader at any depth, not just children of the root.
    Poco::AutoPtr<Poco::XML::NodeList> shaders = document->getElementsByTagName("shader");
    // Collected first: reading does not change the document, but the live list is walked once.
    std::vector<Poco::XML::Element*> elements;
    for (unsigned long i = 0; i < shaders->length(); ++i) {
        if (auto* element = dynamic_cast<Poco::XML::Element*>(shaders->item(i))) elements.push_back(element);
    }
    for (Poco::XML::Element* element : elements) ReadShaderNode(element);
}

void Resources::ReadShaderNode(Poco::XML::Element* element) {
    // An element without an id attribute is skipped. A missing or unknown type gives code 0.
    if (!element || !element->hasAttribute("id")) return;
    const std::string id = element->getAttribute("id");
    const int32_t shaderType = ShaderTypeFromName(element->getAttribute("type"));

    ShaderResource* shader = nullptr;
    Resource* existing = GetResource(id);
    if (existing && existing->GetResourceType() == ResourceType::Shader) {
        shader = static_cast<ShaderResource*>(existing);
        // A reload may not change a shader's type; the existing resource keeps its parameters and
        // sources.
        if (shader->GetShaderType() != shaderType) {
            V_LOG_ERROR(logger, "ReadShaderNode: Shader type differs from existing resource! Bailing reload!");
            return;
        }
        // A reload of the same type keeps the same object, so holders of the pointer see the new
        // content. The GPU shader, the parameters and the sources are all cleared before the new
        // ones are read.
        shader->ReleaseGPUShader();
        shader->ClearParameters();
        sources[id].clear();
    } else {
        if (existing) {
            // A texture gives up its id to the shader.
            resources.erase(id);
            if (RenderDevice* device = CurrentDevice()) {
                device->ReleaseTexture(static_cast<TextureResource*>(existing));
            }
            existing->release();
        }
        shader = new ShaderResource(id, shaderType);
    }

    Poco::AutoPtr<Poco::XML::NodeList> sourceNodes = element->getElementsByTagName("source");
    for (unsigned long i = 0; i < sourceNodes->length(); ++i) {
        auto* source = dynamic_cast<Poco::XML::Element*>(sourceNodes->item(i));
        if (!source || !source->hasAttribute("profile")) continue;
        const std::string profile = source->getAttribute("profile");
        std::string text = TrimLeft(source->innerText());
        // SPV text is always Base64-decoded, and MTL text only when it starts with that prefix;
        // any other profile is kept as trimmed text. A later source with the same profile replaces
        // an earlier one.
        if (profile == "SPV" || (profile == "MTL" && text.compare(0, 4, "TVRM") == 0)) {
            text = Base64Decode(text);
        }
        sources[id][profile] = std::move(text);
    }

    Poco::AutoPtr<Poco::XML::NodeList> parameterNodes = element->getElementsByTagName("parameter");
    for (unsigned long i = 0; i < parameterNodes->length(); ++i) {
        auto* parameter = dynamic_cast<Poco::XML::Element*>(parameterNodes->item(i));
        if (!parameter || !parameter->hasAttribute("id")) continue;
        // Each parameter gets an element count of 1, and a repeated id is ignored by AddParameter.
        shader->AddParameter(parameter->getAttribute("id"), parameter->getAttribute("name"),
                             ShaderParameterTypeFromName(parameter->getAttribute("type")), 1);
    }

    // A new shader hands its single construction reference to the table; a reloaded one writes
    // back the pointer already stored.
    Put(id, shader);
}

// Produces a shader element with one parameter element per descriptor, then one source element per
// profile. Element counts are not written, and reading sets them back to 1. Sources come out in
// the map's iteration order.
std::string Resources::WriteShaderXML(const std::string& id) const {
    const ShaderResource* shader = GetShaderResource(id);
    if (!shader) return std::string();

    const int32_t shaderType = shader->GetShaderType();
    std::string xml = "\n<shader id='";
    xml += EscapeAttribute(id);
    xml += "' type='";
    // A type code outside Unknown..Compute is written as an empty keyword, which reads back as 0.
    xml += EscapeAttribute(shaderType >= 0 && shaderType <= ShaderType::Compute ? ShaderTypeNames[shaderType] : "");
    xml += "'>\n";

    for (const auto& p : shader->parameters) {
        const bool known = p->type >= 0 && p->type <= ShaderParameterType::Image;
        xml += "<parameter id='";
        xml += EscapeAttribute(p->id);
        xml += "' type='";
        xml += EscapeAttribute(known ? ShaderParameterTypeNames[p->type] : "");
        xml += "' name='";
        xml += EscapeAttribute(p->name);
        xml += "'/>\n";
    }

    auto it = sources.find(id);
    if (it != sources.end()) {
        for (const auto& entry : it->second) {
            xml += "<source profile='";
            xml += EscapeAttribute(entry.first);
            xml += "'>";
            // SPV text is Base64-encoded again, mirroring the decoding on read; every text is
            // wrapped by ToCDATA so it reads back unchanged.
            xml += ToCDATA(entry.first == "SPV" ? Base64Encode(entry.second) : entry.second);
            xml += "</source>\n";
        }
    }

    xml += "</shader>\n";
    return xml;
}

} // namespace v

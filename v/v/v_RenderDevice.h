#pragma once

#include "v/v_Factory.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace v {

class Config;
class RenderContext;
class RenderTarget;
class VertexBuffer;
class IndexBuffer;
class VertexFormat;
class TextureResource;
class ShaderResource;

// Options and published facts of devices and contexts.
using RenderOptions = std::unordered_map<std::string, Poco::Dynamic::Var>;

// Limits and features of the driver; all zero and false until the back-end fills them.
struct RenderDeviceCaps {
    int32_t MAX_VIEWPORT_DIMS[2] = {0, 0};
    int32_t MAX_TEXTURE_SIZE = 0;
    int32_t MAX_CUBE_MAP_TEXTURE_SIZE = 0;
    int32_t MAX_TEXTURE_UNITS = 0;
    int32_t MAX_TEXTURE_UNITS_VERTEX = 0;
    int32_t MAX_TEXTURE_UNITS_TESS_CONTROL = 0;
    int32_t MAX_TEXTURE_UNITS_TESS_EVAL = 0;
    int32_t MAX_TEXTURE_UNITS_GEOMETRY = 0;
    int32_t MAX_TEXTURE_UNITS_FRAGMENT = 0;
    int32_t MAX_TEXTURE_UNITS_COMPUTE = 0;
    int32_t MAX_VERTEX_ATTRIBUTES = 0;
    bool FRAMEBUFFER_OBJECT = false;
    int32_t MAX_SAMPLES = 0;
    int32_t MAX_DRAW_BUFFERS = 0;
    int32_t MAX_RENDERBUFFER_SIZE = 0;
    bool TEXTURE_DEPTH = false;
    bool TEXTURE_ARRAY = false;
    int32_t TEXTURE_ARRAY_MAX_LAYERS = 0;
    bool TEXTURE_SWIZZLE = false;
    bool TEXTURE_SAMPLER = false;
    bool TEXTURE_STORAGE = false;
    bool TEXTURE_SHADER_STORE = false;
    bool BUFFER_STORAGE = false;
    bool BUFFER_SHADER_STORE = false;
    bool INSTANCING_DRAW = false;
    bool SHADER_GEOMETRY = false;
    bool SHADER_TESSELLATION = false;
    bool SHADER_COMPUTE = false;
    bool SHADER_SPIRV = false;
    bool TIMER_QUERY = false;
    bool DEBUG_MARKER = false;
    bool DEBUG_LABEL = false;
    bool DEBUG_OUTPUT = false;
};

// One connection to a graphics API. At most one device exists per process: the current one,
// reached through GetDefaultRenderDevice. Only back-ends construct devices.
class RenderDevice {
public:
    explicit RenderDevice(const std::string& name);
    virtual ~RenderDevice();

    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // A new render context for one window.
    virtual RenderContext* CreateRenderContext(const RenderOptions& options) = 0;
    // Frees every GPU object of the device.
    virtual void ReleaseAll() = 0;
    // Free the GPU objects behind one framework object, after every context dropped its bindings.
    virtual void ReleaseVertexBuffer(VertexBuffer* buffer) = 0;
    virtual void ReleaseIndexBuffer(IndexBuffer* buffer) = 0;
    virtual void ReleaseTexture(TextureResource* texture) = 0;
    virtual void ReleaseShader(ShaderResource* shader) = 0;
    virtual void ReleaseRenderTarget(RenderTarget* target) = 0;
    virtual void ReleaseVertexFormat(VertexFormat* format) = 0;
    // Compile (and link) with the driver and return its logs.
    virtual bool ValidateShaderStage(int stage, const std::string& source, std::string& log) = 0;
    virtual bool ValidateShaderProgram(const std::array<std::string, 6>& sources,
                                       std::array<std::string, 6>& logs, std::string& linkLog) = 0;
    virtual void BeginFrame() {}
    virtual void EndFrame() {}

    // The current device; with create and none yet, tries the preference list, then every
    // registered back-end. Null when nothing could be created.
    static RenderDevice* GetDefaultRenderDevice(bool create);
    // Creates the current device with the factory registered under name, when there is none yet.
    static RenderDevice* CreateDefaultRenderDevice(const std::string& name);
    // Deletes the current device.
    static void ReleaseDefaultRenderDevice();
    // Writes the capability record, one line per field at priority 5.
    static void LogCapabilities(RenderDevice* device, Poco::Logger& logger);

    // Every back-end's CreateRenderContext starts from a copy of these.
    static RenderOptions DefaultContextOptions;

    RenderDeviceCaps capabilities;
    // Descriptive driver facts.
    std::unordered_map<std::string, std::string> info;
    // Machine-readable facts: "api", "window", "majorversion", "minorversion", "shadingversion".
    RenderOptions properties;
    // The living contexts of this device; each enters at construction and leaves at destruction.
    std::vector<RenderContext*> contexts;
    // The back-end key, also the shader profile.
    std::string name;
    // 1 at construction; the application adds 1 at the start of each frame.
    int32_t frameCounter = 1;
};

// The back-end registry: key to factory. The factories are never destroyed.
using RenderDeviceFactoryMap = std::unordered_map<std::string, FactoryBase<RenderDevice>*>;

// The process-wide registry, created empty on first use (under its own mutex).
RenderDeviceFactoryMap& GetRenderDeviceFactoryMap();

// Back-end keys tried in order when the current device is first created.
extern std::vector<std::string> RenderDevicePreferenceList;

// Sets the preference list: the configured renderer name first when one is set, then "GL3",
// "GL2", "ES3", "ES2".
void SetRenderDevicePreferenceList(const std::string& configuredName);
// The same with the configured name read from "general.renderer" (empty when absent).
void SetRenderDevicePreferenceList(Config& config);

} // namespace v

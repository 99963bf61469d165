/*
 * Keeps one process-wide current render device and a registry of back-end factories keyed by name.
 * GetDefaultRenderDevice builds the current device from the registry, first through
 * RenderDevicePreferenceList (filled by SetRenderDevicePreferenceList) and then through every
 * registered key. CreateDefaultRenderDevice builds it from one given key, and
 * ReleaseDefaultRenderDevice deletes it. One mutex guards the device pointer and another guards
 * the registry's creation; when both are held, the device mutex is taken first. LogCapabilities
 * writes a device's capability record to a logger.
 */
#include "v/v_RenderDevice.h"

#include "v/v_Config.h"
#include "v/v_Log.h"

#include <Poco/Format.h>
#include <Poco/Mutex.h>

namespace v {

RenderOptions RenderDevice::DefaultContextOptions;
// Empty until SetRenderDevicePreferenceList runs; while it is empty, GetDefaultRenderDevice goes
// straight to trying every registered key.
std::vector<std::string> RenderDevicePreferenceList;

namespace {

// Both live until the process ends, so late users at exit never see them destroyed.
Poco::Mutex& DeviceMutex() {
    static Poco::Mutex* m = new Poco::Mutex();
    return *m;
}

Poco::Mutex& RegistryMutex() {
    static Poco::Mutex* m = new Poco::Mutex();
    return *m;
}

// Make both mutexes exist before main() so that their first use is never racy.
struct MutexInit {
    MutexInit() {
        DeviceMutex();
        RegistryMutex();
    }
} g_mutexInit;

// Created by the first call of GetRenderDeviceFactoryMap and never freed, so registered factories
// stay reachable until exit.
RenderDeviceFactoryMap* g_registry = nullptr;
// Read and written only while DeviceMutex is held; this file owns the object, and
// ReleaseDefaultRenderDevice deletes it.
RenderDevice* g_current = nullptr;

// Looks key up and, when registered, stores what its factory creates as the current device.
void TryCreate(RenderDeviceFactoryMap& registry, const std::string& key) {
    auto it = registry.find(key);
    // An unknown key or a null factory leaves no current device, and so does a factory whose
    // Create returns null; callers check g_current after each try to decide whether to move on to
    // the next key.
    if (it == registry.end() || !it->second) {
        g_current = nullptr;
        return;
    }
    g_current = it->second->Create();
}

} // namespace

RenderDevice::RenderDevice(const std::string& name_) : name(name_) {}

RenderDevice::~RenderDevice() = default;

RenderDeviceFactoryMap& GetRenderDeviceFactoryMap() {
    Poco::ScopedLock<Poco::Mutex> lock(RegistryMutex());
    // The lock covers only this lazy creation; callers use the returned reference after the lock
    // is released.
    if (!g_registry) g_registry = new RenderDeviceFactoryMap();
    return *g_registry;
}

void SetRenderDevicePreferenceList(const std::string& configuredName) {
    std::vector<std::string> list;
    // With "VK" configured the list becomes VK, GL3, GL2, ES3, ES2; with an empty name it holds
    // only the four built-in keys. Configuring a built-in key such as "GL2" puts it in the list
    // twice.
    if (!configuredName.empty()) list.push_back(configuredName);
    for (const char* key : {"GL3", "GL2", "ES3", "ES2"}) list.emplace_back(key);
    // The list is replaced whole, so a name configured by an earlier call does not remain.
    RenderDevicePreferenceList = list;
}

void SetRenderDevicePreferenceList(Config& config) {
    SetRenderDevicePreferenceList(config.Get<std::string>("general.renderer", std::string()));
}

RenderDevice* RenderDevice::GetDefaultRenderDevice(bool create) {
    Poco::ScopedLock<Poco::Mutex> lock(DeviceMutex());
    // An existing device is returned whether or not create is set, and create=false never builds
    // one. Resource code uses that form to reach the device without creating it.
    if (g_current || !create) return g_current;

    RenderDeviceFactoryMap& registry = GetRenderDeviceFactoryMap();
    for (const std::string& key : RenderDevicePreferenceList) {
        TryCreate(registry, key);
        if (g_current) return g_current;
    }

    std::vector<std::string> keys;
    keys.reserve(registry.size());
    // The keys are copied before this fallback pass, so no map iterator is held while a factory's
    // Create runs. The pass follows the map's iteration order, not a ranking, and it tries again
    // keys that already failed above.
    for (const auto& entry : registry) keys.push_back(entry.first);
    for (const std::string& key : keys) {
        TryCreate(registry, key);
        if (g_current) break;
    }
    return g_current;
}

RenderDevice* RenderDevice::CreateDefaultRenderDevice(const std::string& name) {
    Poco::ScopedLock<Poco::Mutex> lock(DeviceMutex());
    // When any device already exists, even one from another back-end, it is returned unchanged and
    // name is ignored.
    if (!g_current) TryCreate(GetRenderDeviceFactoryMap(), name);
    return g_current;
}

void RenderDevice::ReleaseDefaultRenderDevice() {
    Poco::ScopedLock<Poco::Mutex> lock(DeviceMutex());
    if (g_current) {
        // The global is cleared before delete. Destructor code on this thread that asks for the
        // current device therefore gets null, and because Poco::Mutex is recursive, that re-entry
        // does not deadlock.
        RenderDevice* device = g_current;
        g_current = nullptr;
        delete device;
    }
}

void RenderDevice::LogCapabilities(RenderDevice* device, Poco::Logger& logger) {
    // A null device, or a logger that would drop notice messages, returns before any line is
    // formatted.
    if (!device || !logger.notice()) return;
    const RenderDeviceCaps& c = device->capabilities;
    V_LOG_NOTICE(logger, Poco::format("MAX_VIEWPORT_DIMS              : %ix%i", c.MAX_VIEWPORT_DIMS[0],
                                      c.MAX_VIEWPORT_DIMS[1]));
    V_LOG_NOTICE(logger, Poco::format("MAX_RENDERBUFFER_SIZE          : %i", c.MAX_RENDERBUFFER_SIZE));
    V_LOG_NOTICE(logger, Poco::format("MAX_TEXTURE_SIZE               : %i", c.MAX_TEXTURE_SIZE));
    V_LOG_NOTICE(logger, Poco::format("MAX_CUBE_MAP_TEXTURE_SIZE      : %i", c.MAX_CUBE_MAP_TEXTURE_SIZE));
    V_LOG_NOTICE(logger, Poco::format("MAX_TEXTURE_UNITS              : %i", c.MAX_TEXTURE_UNITS));
    V_LOG_NOTICE(logger, Poco::format("MAX_TEXTURE_UNITS_VERTEX       : %i", c.MAX_TEXTURE_UNITS_VERTEX));
    V_LOG_NOTICE(logger, Poco::format("MAX_TEXTURE_UNITS_TESS_CONTROL : %i", c.MAX_TEXTURE_UNITS_TESS_CONTROL));
    V_LOG_NOTICE(logger, Poco::format("MAX_TEXTURE_UNITS_TESS_EVAL    : %i", c.MAX_TEXTURE_UNITS_TESS_EVAL));
    V_LOG_NOTICE(logger, Poco::format("MAX_TEXTURE_UNITS_GEOMETRY     : %i", c.MAX_TEXTURE_UNITS_GEOMETRY));
    V_LOG_NOTICE(logger, Poco::format("MAX_TEXTURE_UNITS_FRAGMENT     : %i", c.MAX_TEXTURE_UNITS_FRAGMENT));
    V_LOG_NOTICE(logger, Poco::format("MAX_TEXTURE_UNITS_COMPUTE      : %i", c.MAX_TEXTURE_UNITS_COMPUTE));
    V_LOG_NOTICE(logger, Poco::format("MAX_VERTEX_ATTRIBUTES          : %i", c.MAX_VERTEX_ATTRIBUTES));
    V_LOG_NOTICE(logger, Poco::format("MAX_DRAW_BUFFERS               : %i", c.MAX_DRAW_BUFFERS));
    V_LOG_NOTICE(logger, Poco::format("MAX_SAMPLES                    : %i", c.MAX_SAMPLES));
    V_LOG_NOTICE(logger, Poco::format("TEXTURE_DEPTH                  : %b", c.TEXTURE_DEPTH));
    V_LOG_NOTICE(logger, Poco::format("TEXTURE_ARRAY                  : %b", c.TEXTURE_ARRAY));
    V_LOG_NOTICE(logger, Poco::format("TEXTURE_ARRAY_MAX_LAYERS       : %i", c.TEXTURE_ARRAY_MAX_LAYERS));
    V_LOG_NOTICE(logger, Poco::format("TEXTURE_SWIZZLE                : %b", c.TEXTURE_SWIZZLE));
    V_LOG_NOTICE(logger, Poco::format("TEXTURE_SAMPLER                : %b", c.TEXTURE_SAMPLER));
    V_LOG_NOTICE(logger, Poco::format("TEXTURE_STORAGE                : %b", c.TEXTURE_STORAGE));
    V_LOG_NOTICE(logger, Poco::format("TEXTURE_SHADER_STORE           : %b", c.TEXTURE_SHADER_STORE));
    V_LOG_NOTICE(logger, Poco::format("BUFFER_STORAGE                 : %b", c.BUFFER_STORAGE));
    V_LOG_NOTICE(logger, Poco::format("BUFFER_SHADER_STORE            : %b", c.BUFFER_SHADER_STORE));
    V_LOG_NOTICE(logger, Poco::format("INSTANCING_DRAW                : %b", c.INSTANCING_DRAW));
    V_LOG_NOTICE(logger, Poco::format("SHADER_GEOMETRY                : %b", c.SHADER_GEOMETRY));
    V_LOG_NOTICE(logger, Poco::format("SHADER_TESSELLATION            : %b", c.SHADER_TESSELLATION));
    V_LOG_NOTICE(logger, Poco::format("SHADER_COMPUTE                 : %b", c.SHADER_COMPUTE));
    V_LOG_NOTICE(logger, Poco::format("SHADER_SPIRV                   : %b", c.SHADER_SPIRV));
    V_LOG_NOTICE(logger, Poco::format("TIMER_QUERY                    : %b", c.TIMER_QUERY));
    V_LOG_NOTICE(logger, Poco::format("DEBUG_MARKER                   : %b", c.DEBUG_MARKER));
    V_LOG_NOTICE(logger, Poco::format("DEBUG_LABEL                    : %b", c.DEBUG_LABEL));
    V_LOG_NOTICE(logger, Poco::format("DEBUG_OUTPUT                   : %b", c.DEBUG_OUTPUT));
}

} // namespace v

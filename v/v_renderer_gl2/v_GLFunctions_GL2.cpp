/*
 * Loads the GL2 entry-point table, then records the context's version and which of the known
 * extensions it reports, for the getters to return later. LoadFunctions must run with a context
 * current; the getters read what it stored.
 */
#include "v_renderer_gl2/v_GLFunctions_GL2.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/NumberParser.h>

#include <cstring>
#include <string>

namespace v {
namespace gl2 {

// Makes the shared definitions expand over the GL2 list of entry points.
#define V_GL_ENTRY_POINTS V_GL2_ENTRY_POINTS
#include "v_renderer_gl/v_GLFunctions.inl"
#undef V_GL_ENTRY_POINTS

namespace sys {

namespace {

int g_major = 0;
int g_minor = 0;
Extensions g_extensions;

struct ExtensionName {
    const char* name;
    bool Extensions::*flag;
};

// Each full extension name is paired with the Extensions flag it sets; names not listed here are
// ignored.
const ExtensionName kExtensionNames[] = {
    {"GL_EXT_framebuffer_object", &Extensions::EXT_framebuffer_object},
    {"GL_EXT_texture_array", &Extensions::EXT_texture_array},
    {"GL_EXT_texture_swizzle", &Extensions::EXT_texture_swizzle},
    {"GL_ARB_sampler_objects", &Extensions::ARB_sampler_objects},
    {"GL_ARB_texture_storage", &Extensions::ARB_texture_storage},
    {"GL_ARB_draw_instanced", &Extensions::ARB_draw_instanced},
    {"GL_EXT_timer_query", &Extensions::EXT_timer_query},
    {"GL_EXT_debug_marker", &Extensions::EXT_debug_marker},
    {"GL_EXT_debug_label", &Extensions::EXT_debug_label},
    {"GL_KHR_debug", &Extensions::KHR_debug},
};

int ParseNumber(const std::string& text) {
    int value = 0;
    // Any text that is not a plain integer reads as 0.
    return Poco::NumberParser::tryParse(text, value) ? value : 0;
}

} // namespace

bool LoadFunctions() {
    if (!LoadTable()) return false;

    // "2.1 Mesa 22.3.6": the numbers before and after the first dot.
    const GLubyte* versionText = GL.glGetString(GL_VERSION);
    const std::string version = versionText ? reinterpret_cast<const char*>(versionText) : "";
    // Reset first so that a version string without a dot reports 0.0 rather than the numbers of an
    // earlier context.
    g_major = 0;
    g_minor = 0;
    const std::size_t dot = version.find('.');
    if (dot != std::string::npos) {
        // For "2.1 Mesa 22.3.6" the dot is at 1 and end stops at the space at 3, so major parses
        // "2" and minor parses "1".
        std::size_t end = dot + 1;
        while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
        g_major = ParseNumber(version.substr(0, dot));
        g_minor = ParseNumber(version.substr(dot + 1, end - dot - 1));
    }

    // Cleared so that flags from an earlier context do not survive this load.
    g_extensions = Extensions();
    const GLubyte* list = GL.glGetString(GL_EXTENSIONS);
    const std::string extensions = list ? reinterpret_cast<const char*>(list) : "";
    std::size_t start = 0;
    while (start < extensions.size()) {
        // Names are separated by single spaces. Two spaces in a row yield an empty name that
        // matches nothing, and a trailing space ends the loop because start then passes the end.
        std::size_t end = extensions.find(' ', start);
        if (end == std::string::npos) end = extensions.size();
        const std::string name = extensions.substr(start, end - start);
        for (const ExtensionName& e : kExtensionNames) {
            // Sets the member that the pointer-to-member names.
            if (name == e.name) g_extensions.*(e.flag) = true;
        }
        start = end + 1;
    }
    return true;
}

int GetMajorVersion() { return g_major; }
int GetMinorVersion() { return g_minor; }
const Extensions& GetExtensions() { return g_extensions; }

} // namespace sys

} // namespace gl2
} // namespace v

/*
 * Holds the GL3 entry-point table and its name list, and fills the table through GLFW's procedure
 * lookup. It then records the context's version and the known extensions it reports. LoadFunctions
 * needs a current context; the sys getters return what its last successful run stored.
 */
#include "v_renderer_gl3/v_GLFunctions_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstring>

namespace v {
namespace gl3 {

GLEntryPoints GL;

// Stringified from the same macro list as the table, so the index kGL_x names the entry x.
const char* const kGLEntryPointNames[kGLEntryPointCount] = {
#define V_GL3_NAME(type, name) #name,
    V_GL3_ENTRY_POINTS(V_GL3_NAME)
#undef V_GL3_NAME
};

namespace sys {

namespace {

int g_major = 0;
int g_minor = 0;
Extensions g_extensions;

struct ExtensionName {
    const char* name;
    bool Extensions::*flag;
};

const ExtensionName kExtensionNames[] = {
    {"GL_ARB_texture_swizzle", &Extensions::ARB_texture_swizzle},
    {"GL_ARB_sampler_objects", &Extensions::ARB_sampler_objects},
    {"GL_ARB_texture_storage", &Extensions::ARB_texture_storage},
    {"GL_ARB_shader_image_load_store", &Extensions::ARB_shader_image_load_store},
    {"GL_ARB_buffer_storage", &Extensions::ARB_buffer_storage},
    {"GL_ARB_invalidate_subdata", &Extensions::ARB_invalidate_subdata},
    {"GL_ARB_shader_storage_buffer_object", &Extensions::ARB_shader_storage_buffer_object},
    {"GL_ARB_tessellation_shader", &Extensions::ARB_tessellation_shader},
    {"GL_ARB_compute_shader", &Extensions::ARB_compute_shader},
    {"GL_ARB_gl_spirv", &Extensions::ARB_gl_spirv},
    {"GL_ARB_timer_query", &Extensions::ARB_timer_query},
    {"GL_EXT_debug_marker", &Extensions::EXT_debug_marker},
    {"GL_EXT_debug_label", &Extensions::EXT_debug_label},
    {"GL_KHR_debug", &Extensions::KHR_debug},
};

template <class T>
void Resolve(T& slot, const char* name) {
    // Stores the looked-up address cast to the slot's pointer type; a function the driver does not
    // expose leaves the slot null.
    slot = reinterpret_cast<T>(glfwGetProcAddress(name));
}

} // namespace

bool LoadFunctions() {
    // Filled as a local copy so that GL changes only once loading is known to work.
    GLEntryPoints loaded;
    // The basic queries first: without them (no current context) nothing else is looked up.
    Resolve(loaded.glGetString, "glGetString");
    Resolve(loaded.glGetStringi, "glGetStringi");
    Resolve(loaded.glGetIntegerv, "glGetIntegerv");
    if (!loaded.glGetString || !loaded.glGetStringi || !loaded.glGetIntegerv) {
        // On failure the shared table is emptied, but the version and extensions from any earlier
        // run are kept.
        GL = GLEntryPoints();
        return false;
    }
#define V_GL3_LOAD(type, name) Resolve(loaded.name, #name);
    // Resolves every entry, including the three queries again. Entries that are missing stay null
    // and are not treated as a failure.
    V_GL3_ENTRY_POINTS(V_GL3_LOAD)
#undef V_GL3_LOAD
    GL = loaded;

    GLint major = 0;
    GLint minor = 0;
    // These version enums are answered only by 3.0 and later contexts.
    GL.glGetIntegerv(GL_MAJOR_VERSION, &major);
    GL.glGetIntegerv(GL_MINOR_VERSION, &minor);
    g_major = major;
    g_minor = minor;

    g_extensions = Extensions();
    GLint count = 0;
    GL.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // Each extension is fetched by index. A null name is skipped, and only exact full-name matches
    // set a flag.
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(GL.glGetStringi(GL_EXTENSIONS, i));
        if (!name) continue;
        for (const ExtensionName& e : kExtensionNames) {
            if (std::strcmp(name, e.name) == 0) g_extensions.*(e.flag) = true;
        }
    }
    return true;
}

int GetMajorVersion() { return g_major; }
int GetMinorVersion() { return g_minor; }
const Extensions& GetExtensions() { return g_extensions; }

} // namespace sys

} // namespace gl3
} // namespace v

/*
 * Each GL3 entry point gets its own Shim instantiation, keyed by its index, whose Call adds one to
 * that index's slot in a shared counter array and forwards to the pointer it replaced. The
 * constructor swaps the loaded pointers for these shims and the destructor copies the whole saved
 * table back. The counts and the replaced pointers are statics, so every instance shares them.
 */
#include "gl_call_counter.h"

namespace gltest {

namespace {

// One counter per entry-point index, zeroed by Reset.
int g_counts[v::gl3::kGLEntryPointCount] = {};

template <int I, class F>
struct Shim;

template <int I, class R, class... A>
struct Shim<I, R(KHRONOS_APIENTRY*)(A...)> {
    static R(KHRONOS_APIENTRY* original)(A...);
    static R KHRONOS_APIENTRY Call(A... args) {
        ++g_counts[I];
        return original(args...);
    }
};

template <int I, class R, class... A>
R(KHRONOS_APIENTRY* Shim<I, R(KHRONOS_APIENTRY*)(A...)>::original)(A...) = nullptr;

} // namespace

GL3CallCounter::GL3CallCounter() : saved_(v::gl3::GL) {
    Reset();
// An entry point that was never loaded stays null, and its shim's original stays nullptr.
#define MQ_INSTALL(type, name)                                                   \
    if (v::gl3::GL.name) {                                                       \
        Shim<v::gl3::kGL_##name, type>::original = v::gl3::GL.name;              \
        v::gl3::GL.name = &Shim<v::gl3::kGL_##name, type>::Call;                 \
    }
    V_GL3_ENTRY_POINTS(MQ_INSTALL)
#undef MQ_INSTALL
}

GL3CallCounter::~GL3CallCounter() { v::gl3::GL = saved_; }

void GL3CallCounter::Reset() {
    for (int& c : g_counts) c = 0;
}

int GL3CallCounter::Count(v::gl3::GLEntryPointIndex index) const { return g_counts[index]; }

std::map<std::string, int> GL3CallCounter::Calls() const {
    std::map<std::string, int> calls;
    for (int i = 0; i < v::gl3::kGLEntryPointCount; ++i) {
        // Only entry points called at least once appear, keyed by their names.
        if (g_counts[i] > 0) calls[v::gl3::kGLEntryPointNames[i]] = g_counts[i];
    }
    return calls;
}

} // namespace gltest

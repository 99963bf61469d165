// Loading of a back-end's entry-point table (see v_GLFunctions_Decl.inl). Included inside the
// back-end's namespace by its loader source.

GLEntryPoints GL;

const char* const kGLEntryPointNames[kGLEntryPointCount] = {
#define V_GL_NAME(type, name, lookup) lookup,
    V_GL_ENTRY_POINTS(V_GL_NAME)
#undef V_GL_NAME
};

namespace {

template <class T>
void Resolve(T& slot, const char* name) {
    slot = reinterpret_cast<T>(glfwGetProcAddress(name));
}

// Resolves every entry for the current context; false (and an empty table) when the basic
// queries cannot be found.
bool LoadTable() {
    GLEntryPoints loaded;
    Resolve(loaded.glGetString, "glGetString");
    Resolve(loaded.glGetIntegerv, "glGetIntegerv");
    if (!glfwGetCurrentContext() || !loaded.glGetString || !loaded.glGetIntegerv) {
        GL = GLEntryPoints();
        return false;
    }
#define V_GL_LOAD(type, name, lookup) Resolve(loaded.name, lookup);
    V_GL_ENTRY_POINTS(V_GL_LOAD)
#undef V_GL_LOAD
    GL = loaded;
    return true;
}

} // namespace

// The entry-point table of a back-end whose list names, per entry, the table member and the name
// looked up through the window system (an extension's entry point can stand in for a core one
// with the same signature). Included inside the back-end's namespace by its header after
// defining V_GL_ENTRY_POINTS(X) with X(pointer type, member, looked-up name).

// The table of entry points; null until loaded.
struct GLEntryPoints {
#define V_GL_MEMBER(type, name, lookup) type name = nullptr;
    V_GL_ENTRY_POINTS(V_GL_MEMBER)
#undef V_GL_MEMBER
};

enum GLEntryPointIndex {
#define V_GL_INDEX(type, name, lookup) kGL_##name,
    V_GL_ENTRY_POINTS(V_GL_INDEX)
#undef V_GL_INDEX
    kGLEntryPointCount
};

// The process-wide table that every GL call of this back-end uses.
extern GLEntryPoints GL;

// The looked-up names of the entries, by index.
extern const char* const kGLEntryPointNames[kGLEntryPointCount];

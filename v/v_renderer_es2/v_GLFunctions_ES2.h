#pragma once

// The OpenGL ES 2.0 entry points (with GL_EXT_draw_instanced), loaded at run time through the
// window system's procedure lookup. Every GL call of the ES2 back-end goes through the table
// `v::es2::GL`.

#include "v_renderer_gl/v_GLFunctions_Common.h"

#define V_ES2_ENTRY_POINTS(X)  \
    V_GL_COMMON_ENTRY_POINTS(X) \
    X(PFNGLDEPTHRANGEFPROC, glDepthRangef, "glDepthRangef")                                    \
    X(PFNGLCLEARDEPTHFPROC, glClearDepthf, "glClearDepthf")                                    \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced, "glDrawArraysInstancedEXT")         \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced, "glDrawElementsInstancedEXT")   \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap, "glGenerateMipmap")                           \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, "glGenFramebuffers")                        \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, "glDeleteFramebuffers")               \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, "glBindFramebuffer")                        \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, "glFramebufferTexture2D")

namespace v {
namespace es2 {

#define V_GL_ENTRY_POINTS V_ES2_ENTRY_POINTS
#include "v_renderer_gl/v_GLFunctions_Decl.inl"
#undef V_GL_ENTRY_POINTS

namespace sys {

// Loads every entry point for the context current on the calling thread. False when the basic
// query functions cannot be found (for instance without a current context); the table is then
// left empty. The device reads the extension string itself.
bool LoadFunctions();
} // namespace sys

} // namespace es2
} // namespace v

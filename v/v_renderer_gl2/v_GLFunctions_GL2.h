#pragma once

// The OpenGL 2.1 entry points (with the EXT framebuffer-object, GL_ARB_draw_instanced and
// GL_EXT_timer_query ones), loaded at run time through the window system's procedure lookup. Every
// GL call of the GL2 back-end goes through the table `v::gl2::GL`.

#include "v_renderer_gl/v_GLFunctions_Common.h"

#define V_GL2_ENTRY_POINTS(X)  \
    V_GL_COMMON_ENTRY_POINTS(X) \
    X(PFNGLDEPTHRANGEPROC, glDepthRange, "glDepthRange")                                       \
    X(PFNGLCLEARDEPTHPROC, glClearDepth, "glClearDepth")                                       \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced, "glDrawArraysInstancedARB")         \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced, "glDrawElementsInstancedARB")   \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmapEXT, "glGenerateMipmapEXT")                     \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, "glGenFramebuffersEXT")                     \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, "glDeleteFramebuffersEXT")            \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, "glBindFramebufferEXT")                     \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, "glFramebufferTexture2DEXT")      \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers, "glDrawBuffers")                                    \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer, "glDrawBuffer")                                       \
    X(PFNGLREADBUFFERPROC, glReadBuffer, "glReadBuffer")                                       \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D, "glTexImage3D")                                       \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D, "glTexSubImage3D")                              \
    X(PFNGLGETTEXIMAGEPROC, glGetTexImage, "glGetTexImage")                                    \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers, "glGenSamplers")                                    \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers, "glDeleteSamplers")                           \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri, "glSamplerParameteri")                  \
    X(PFNGLBINDSAMPLERPROC, glBindSampler, "glBindSampler")                                    \
    X(PFNGLGENQUERIESPROC, glGenQueries, "glGenQueries")                                       \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries, "glDeleteQueries")                              \
    X(PFNGLBEGINQUERYPROC, glBeginQuery, "glBeginQuery")                                       \
    X(PFNGLENDQUERYPROC, glEndQuery, "glEndQuery")                                             \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v, "glGetQueryObjectui64vEXT")

namespace v {
namespace gl2 {

#define V_GL_ENTRY_POINTS V_GL2_ENTRY_POINTS
#include "v_renderer_gl/v_GLFunctions_Decl.inl"
#undef V_GL_ENTRY_POINTS

namespace sys {

// The extensions the device's capability table looks at.
struct Extensions {
    bool EXT_framebuffer_object = false;
    bool EXT_texture_array = false;
    bool EXT_texture_swizzle = false;
    bool ARB_sampler_objects = false;
    bool ARB_texture_storage = false;
    bool ARB_draw_instanced = false;
    bool EXT_timer_query = false;
    bool EXT_debug_marker = false;
    bool EXT_debug_label = false;
    bool KHR_debug = false;
};

// Loads every entry point for the context current on the calling thread, then reads the
// version (the numbers around the first dot of GL_VERSION) and the GL_EXTENSIONS string. False
// when the basic query functions cannot be found (for instance without a current context); the
// table is then left empty.
bool LoadFunctions();

// The results of the last successful LoadFunctions.
int GetMajorVersion();
int GetMinorVersion();
const Extensions& GetExtensions();
} // namespace sys

} // namespace gl2
} // namespace v

#pragma once

// The OpenGL ES 3.0 entry points (and the 3.1 ones for compute), loaded at run time through the
// window system's procedure lookup. Every GL call of the ES3 back-end goes through the table
// `v::es3::GL`.

#include "v_renderer_gl/v_GLFunctions_Common.h"

#define V_ES3_ENTRY_POINTS(X)  \
    V_GL_COMMON_ENTRY_POINTS(X) \
    X(PFNGLGETSTRINGIPROC, glGetStringi, "glGetStringi")                                       \
    X(PFNGLDEPTHRANGEFPROC, glDepthRangef, "glDepthRangef")                                    \
    X(PFNGLCLEARDEPTHFPROC, glClearDepthf, "glClearDepthf")                                    \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced, "glDrawArraysInstanced")            \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced, "glDrawElementsInstanced")      \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap, "glGenerateMipmap")                           \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, "glGenFramebuffers")                        \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, "glDeleteFramebuffers")               \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, "glBindFramebuffer")                        \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D, "glFramebufferTexture2D")         \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers, "glDrawBuffers")                                    \
    X(PFNGLREADBUFFERPROC, glReadBuffer, "glReadBuffer")                                       \
    X(PFNGLTEXSTORAGE2DPROC, glTexStorage2D, "glTexStorage2D")                                 \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D, "glTexImage3D")                                       \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D, "glTexSubImage3D")                              \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers, "glGenSamplers")                                    \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers, "glDeleteSamplers")                           \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri, "glSamplerParameteri")                  \
    X(PFNGLBINDSAMPLERPROC, glBindSampler, "glBindSampler")                                    \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase, "glBindBufferBase")                           \
    X(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute, "glDispatchCompute")                        \
    X(PFNGLBINDIMAGETEXTUREPROC, glBindImageTexture, "glBindImageTexture")

namespace v {
namespace es3 {

#define V_GL_ENTRY_POINTS V_ES3_ENTRY_POINTS
#include "v_renderer_gl/v_GLFunctions_Decl.inl"
#undef V_GL_ENTRY_POINTS

namespace sys {

// Loads every entry point for the context current on the calling thread (the OpenGL ES 3.1
// ones for compute, images and storage buffers too). False when the basic query functions
// cannot be found (for instance without a current context); the table is then left empty. The
// device reads the extension string itself.
bool LoadFunctions();
} // namespace sys

} // namespace es3
} // namespace v

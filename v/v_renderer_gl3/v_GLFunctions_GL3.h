/*
 * Declares the GL3 back-end's table of GL function pointers, generated from one X-macro list that
 * also yields an index enum and a name array, so member, index and name stay in step.
 * LoadFunctions in sys fills the process-wide table from the current context and records the
 * version and an Extensions set, which GetMajorVersion, GetMinorVersion and GetExtensions then
 * report. Adding a function takes one new X line with its pointer type; the member, index, count
 * and name follow from it.
 */
#pragma once

// The OpenGL 3.2+ core entry points, loaded at run time through the window system's procedure
// lookup. Every GL call of the GL3 back-end goes through the table `v::gl3::GL`, so a test can
// swap entries (for instance to count calls).

#include <GL/glcorearb.h>

#include <cstddef>

namespace v {
namespace gl3 {

// X(pointer type, GL name)
#define V_GL3_ENTRY_POINTS(X)                                          \
    X(PFNGLGETSTRINGPROC, glGetString)                                 \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                               \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                             \
    X(PFNGLGETFLOATVPROC, glGetFloatv)                                 \
    X(PFNGLGETERRORPROC, glGetError)                                   \
    X(PFNGLENABLEPROC, glEnable)                                       \
    X(PFNGLDISABLEPROC, glDisable)                                     \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                 \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)         \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                 \
    X(PFNGLCULLFACEPROC, glCullFace)                                   \
    X(PFNGLSCISSORPROC, glScissor)                                     \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                         \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                 \
    X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)             \
    X(PFNGLCOLORMASKPROC, glColorMask)                                 \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                 \
    X(PFNGLDEPTHRANGEPROC, glDepthRange)                               \
    X(PFNGLVIEWPORTPROC, glViewport)                                   \
    X(PFNGLCLEARCOLORPROC, glClearColor)                               \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                               \
    X(PFNGLCLEARSTENCILPROC, glClearStencil)                           \
    X(PFNGLCLEARPROC, glClear)                                         \
    X(PFNGLFLUSHPROC, glFlush)                                         \
    X(PFNGLFINISHPROC, glFinish)                                       \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                             \
    X(PFNGLREADPIXELSPROC, glReadPixels)                               \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                               \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                         \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                               \
    X(PFNGLBUFFERDATAPROC, glBufferData)                               \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                         \
    X(PFNGLBUFFERSTORAGEPROC, glBufferStorage)                         \
    X(PFNGLINVALIDATEBUFFERDATAPROC, glInvalidateBufferData)           \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase)                       \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                     \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)               \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                     \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)             \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)     \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray)   \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)             \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)         \
    X(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute)                     \
    X(PFNGLGENQUERIESPROC, glGenQueries)                               \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                         \
    X(PFNGLBEGINQUERYPROC, glBeginQuery)                               \
    X(PFNGLENDQUERYPROC, glEndQuery)                                   \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)             \
    X(PFNGLCREATESHADERPROC, glCreateShader)                           \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                           \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                         \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                             \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                   \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                           \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                         \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                           \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                             \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram)                     \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                           \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                 \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                               \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                   \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)               \
    X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib)                     \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation)                 \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv)                               \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv)                               \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv)                               \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv)                               \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                               \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv)                               \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                               \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv)                               \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv)                   \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv)                   \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                   \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                         \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                             \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                       \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                             \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                         \
    X(PFNGLTEXPARAMETERIVPROC, glTexParameteriv)                       \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                               \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                         \
    X(PFNGLTEXSTORAGE2DPROC, glTexStorage2D)                           \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D)                               \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D)                         \
    X(PFNGLGETTEXIMAGEPROC, glGetTexImage)                             \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                       \
    X(PFNGLBINDIMAGETEXTUREPROC, glBindImageTexture)                   \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                             \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                       \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                 \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                             \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                     \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)               \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                     \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)           \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)     \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                   \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)             \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                   \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)             \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                             \
    X(PFNGLDRAWBUFFERPROC, glDrawBuffer)                               \
    X(PFNGLREADBUFFERPROC, glReadBuffer)

// The table of entry points; null until loaded.
struct GLEntryPoints {
// Every slot starts null, so an entry the loader could not resolve is null rather than garbage.
#define V_GL3_MEMBER(type, name) type name = nullptr;
    // Produces one pointer member per X entry, named after the GL function, in list order.
    V_GL3_ENTRY_POINTS(V_GL3_MEMBER)
#undef V_GL3_MEMBER
};

// Index of each entry point in the order of the list above.
enum GLEntryPointIndex {
// Each enumerator is kGL_ plus the GL name, numbered in list order: kGL_glGetString is 0 and
// kGL_glGetStringi is 1.
#define V_GL3_INDEX(type, name) kGL_##name,
    // The enumerator after the last entry equals the number of entries, and it sizes
    // kGLEntryPointNames.
    V_GL3_ENTRY_POINTS(V_GL3_INDEX)
#undef V_GL3_INDEX
    kGLEntryPointCount
};

// The process-wide table that every GL call of this back-end uses.
extern GLEntryPoints GL;

// The GL names of the entries, by index.
extern const char* const kGLEntryPointNames[kGLEntryPointCount];

namespace sys {

// The extensions the device's capability table looks at.
struct Extensions {
    // True when the context lists GL_ARB_texture_swizzle. All flags start false, and each
    // successful LoadFunctions resets them before it reads the list.
    bool ARB_texture_swizzle = false;
    // True when GL_ARB_sampler_objects is listed. The sampler entry points are resolved whether or
    // not this flag is set.
    bool ARB_sampler_objects = false;
    // True when GL_ARB_texture_storage is listed. glTexStorage2D is resolved regardless of this
    // flag and may still be null.
    bool ARB_texture_storage = false;
    // True when GL_ARB_shader_image_load_store is listed; that extension provides
    // glBindImageTexture.
    bool ARB_shader_image_load_store = false;
    // True when GL_ARB_buffer_storage is listed; that extension provides glBufferStorage, whose
    // slot is null when the driver does not expose it.
    bool ARB_buffer_storage = false;
    // True when GL_ARB_invalidate_subdata is listed; that extension provides
    // glInvalidateBufferData.
    bool ARB_invalidate_subdata = false;
    // True when GL_ARB_shader_storage_buffer_object is listed.
    bool ARB_shader_storage_buffer_object = false;
    // True when GL_ARB_tessellation_shader is listed.
    bool ARB_tessellation_shader = false;
    // True when GL_ARB_compute_shader is listed; that extension provides glDispatchCompute.
    bool ARB_compute_shader = false;
    // True when GL_ARB_gl_spirv is listed.
    bool ARB_gl_spirv = false;
    // True when GL_ARB_timer_query is listed; that extension provides glGetQueryObjectui64v.
    bool ARB_timer_query = false;
    // True when GL_EXT_debug_marker is listed.
    bool EXT_debug_marker = false;
    // True when GL_EXT_debug_label is listed.
    bool EXT_debug_label = false;
    // True when GL_KHR_debug is listed.
    bool KHR_debug = false;
};

// Loads every entry point for the context current on the calling thread, then reads the
// context's version and extension list. False when the basic query functions cannot be found
// (for instance without a current context); the table is then left empty.
bool LoadFunctions();

// The results of the last successful LoadFunctions.
int GetMajorVersion();
// Returns 0, like the major version, before any load has succeeded.
int GetMinorVersion();
// Returns an all-false set before any load has succeeded.
const Extensions& GetExtensions();

} // namespace sys

} // namespace gl3
} // namespace v

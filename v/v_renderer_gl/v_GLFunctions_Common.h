/*
 * Lists, as an X-macro, the entry points shared by the named-lookup back-ends. Each back-end's own
 * list, such as V_ES2_ENTRY_POINTS or V_ES3_ENTRY_POINTS, expands this one first and then appends
 * its own entries. A back-end defines V_GL_ENTRY_POINTS as its list before it includes the shared
 * declaration and loader files, which expand it. The member name is what the back-end's code calls
 * through its table, and the looked-up name is what the window system is asked for. The pointer
 * types come from glcorearb.h, reached through v_GLEnums.h.
 */
#pragma once

// The entry points every back-end with a named-lookup table loads (OpenGL ES 2.0 and
// OpenGL 2.1 have them all under these names). X(pointer type, member, looked-up name).

#include "v_renderer_gl/v_GLEnums.h"

// An entry added here reaches every back-end that expands this list, so its looked-up name has to
// exist under that exact name in all of them. Functions whose names differ go into the back-end
// lists instead. glDepthRangef and glClearDepthf exist in OpenGL ES, but OpenGL 2.1 has only the
// double-precision glDepthRange and glClearDepth. The ES2 list maps the member
// glDrawArraysInstanced to the looked-up glDrawArraysInstancedEXT, and the ES3 list maps it to the
// core name, so shared code calls one member name either way. Every entry but the last needs a
// trailing backslash.
#define V_GL_COMMON_ENTRY_POINTS(X)                                                  \
    X(PFNGLGETSTRINGPROC, glGetString, "glGetString")                                \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv, "glGetIntegerv")                          \
    X(PFNGLGETFLOATVPROC, glGetFloatv, "glGetFloatv")                                \
    X(PFNGLGETERRORPROC, glGetError, "glGetError")                                   \
    X(PFNGLENABLEPROC, glEnable, "glEnable")                                         \
    X(PFNGLDISABLEPROC, glDisable, "glDisable")                                      \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate, "glBlendFuncSeparate")        \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate, "glBlendEquationSeparate") \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc, "glDepthFunc")                                \
    X(PFNGLCULLFACEPROC, glCullFace, "glCullFace")                                   \
    X(PFNGLSCISSORPROC, glScissor, "glScissor")                                      \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset, "glPolygonOffset")                    \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate, "glStencilOpSeparate")        \
    X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate, "glStencilFuncSeparate")  \
    X(PFNGLCOLORMASKPROC, glColorMask, "glColorMask")                                \
    X(PFNGLDEPTHMASKPROC, glDepthMask, "glDepthMask")                                \
    X(PFNGLVIEWPORTPROC, glViewport, "glViewport")                                   \
    X(PFNGLCLEARCOLORPROC, glClearColor, "glClearColor")                             \
    X(PFNGLCLEARSTENCILPROC, glClearStencil, "glClearStencil")                       \
    X(PFNGLCLEARPROC, glClear, "glClear")                                            \
    X(PFNGLFLUSHPROC, glFlush, "glFlush")                                            \
    X(PFNGLFINISHPROC, glFinish, "glFinish")                                         \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei, "glPixelStorei")                          \
    X(PFNGLREADPIXELSPROC, glReadPixels, "glReadPixels")                             \
    X(PFNGLGENBUFFERSPROC, glGenBuffers, "glGenBuffers")                             \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers, "glDeleteBuffers")                    \
    X(PFNGLBINDBUFFERPROC, glBindBuffer, "glBindBuffer")                             \
    X(PFNGLBUFFERDATAPROC, glBufferData, "glBufferData")                             \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData, "glBufferSubData")                    \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer, "glVertexAttribPointer")  \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray, "glEnableVertexAttribArray") \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray, "glDisableVertexAttribArray") \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays, "glDrawArrays")                             \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements, "glDrawElements")                       \
    X(PFNGLCREATESHADERPROC, glCreateShader, "glCreateShader")                       \
    X(PFNGLSHADERSOURCEPROC, glShaderSource, "glShaderSource")                       \
    X(PFNGLCOMPILESHADERPROC, glCompileShader, "glCompileShader")                    \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv, "glGetShaderiv")                          \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog, "glGetShaderInfoLog")           \
    X(PFNGLDELETESHADERPROC, glDeleteShader, "glDeleteShader")                       \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram, "glCreateProgram")                    \
    X(PFNGLATTACHSHADERPROC, glAttachShader, "glAttachShader")                       \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram, "glLinkProgram")                          \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram, "glValidateProgram")              \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv, "glGetProgramiv")                       \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog, "glGetProgramInfoLog")        \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, "glDeleteProgram")                    \
    X(PFNGLUSEPROGRAMPROC, glUseProgram, "glUseProgram")                             \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform, "glGetActiveUniform")           \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation, "glGetUniformLocation")     \
    X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib, "glGetActiveAttrib")              \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation, "glGetAttribLocation")        \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv, "glUniform1iv")                             \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv, "glUniform2iv")                             \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv, "glUniform3iv")                             \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv, "glUniform4iv")                             \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv, "glUniform1fv")                             \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv, "glUniform2fv")                             \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv, "glUniform3fv")                             \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv, "glUniform4fv")                             \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv, "glUniformMatrix2fv")           \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv, "glUniformMatrix3fv")           \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv, "glUniformMatrix4fv")           \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture, "glActiveTexture")                    \
    X(PFNGLGENTEXTURESPROC, glGenTextures, "glGenTextures")                          \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures, "glDeleteTextures")                 \
    X(PFNGLBINDTEXTUREPROC, glBindTexture, "glBindTexture")                          \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri, "glTexParameteri")                    \
    X(PFNGLTEXPARAMETERIVPROC, glTexParameteriv, "glTexParameteriv")                 \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D, "glTexImage2D")                             \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D, "glTexSubImage2D")

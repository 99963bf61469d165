#pragma once

// What the shared GL sources need to know about the GL3 back-end. Included only by the GL3
// back-end's own sources.

#include "v_renderer_gl3/v_GLFunctions_GL3.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define V_GL_ES2 0
#define V_GL_ES3 0
#define V_GL_GL2 0
#define V_GL_GL3 1

namespace v {
namespace gl3 {
namespace backend {
const char* const kWord = "gl3";
const char* const kKey = "GL3";
const char* const kApi = "GL";
const char* const kLoaderFailure = "gl::sys::LoadFunctions failed";
} // namespace backend
} // namespace gl3
} // namespace v

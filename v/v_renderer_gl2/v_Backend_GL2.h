#pragma once

// What the shared GL sources need to know about the GL2 back-end. Included only by the GL2
// back-end's own sources.

#include "v_renderer_gl2/v_GLFunctions_GL2.h"
#include "v_renderer_gl2/v_RenderDevice_GL2.h"

#define V_GL_ES2 0
#define V_GL_ES3 0
#define V_GL_GL2 1
#define V_GL_GL3 0

namespace v {
namespace gl2 {
namespace backend {
const char* const kWord = "gl2";
const char* const kKey = "GL2";
const char* const kApi = "GL";
const char* const kLoaderFailure = "gl::sys::LoadFunctions failed";
} // namespace backend
} // namespace gl2
} // namespace v

#pragma once

// What the shared GL sources need to know about the ES2 back-end. Included only by the ES2
// back-end's own sources.

#include "v_renderer_es2/v_GLFunctions_ES2.h"
#include "v_renderer_es2/v_RenderDevice_ES2.h"

#define V_GL_ES2 1
#define V_GL_ES3 0
#define V_GL_GL2 0
#define V_GL_GL3 0

namespace v {
namespace es2 {
namespace backend {
const char* const kWord = "es2";
const char* const kKey = "ES2";
const char* const kApi = "ES";
const char* const kLoaderFailure = "LoadFunctions failed";
} // namespace backend
} // namespace es2
} // namespace v

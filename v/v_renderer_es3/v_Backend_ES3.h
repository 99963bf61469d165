#pragma once

// What the shared GL sources need to know about the ES3 back-end. Included only by the ES3
// back-end's own sources.

#include "v_renderer_es3/v_GLFunctions_ES3.h"
#include "v_renderer_es3/v_RenderDevice_ES3.h"

#define V_GL_ES2 0
#define V_GL_ES3 1
#define V_GL_GL2 0
#define V_GL_GL3 0

namespace v {
namespace es3 {
namespace backend {
const char* const kWord = "es3";
const char* const kKey = "ES3";
const char* const kApi = "ES";
const char* const kLoaderFailure = "LoadFunctions failed";
} // namespace backend
} // namespace es3
} // namespace v

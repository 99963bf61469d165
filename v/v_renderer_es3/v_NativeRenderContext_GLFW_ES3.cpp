/*
 * Supplies the constants read by the shared GLFW context code included below: the logger name, the
 * OpenGL ES client API, profile -1 and a version list.
 */
#include "v_renderer_es3/v_NativeRenderContext_GLFW_ES3.h"

#include "v/v_Log.h"
#include "v_renderer_gl/v_Common_GL.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/Format.h>

#include <cstdint>

namespace v {
namespace es3 {

namespace {
const char* const kNativeLoggerName = "v.es3.PdrNativeRenderContext";
const int kClientApi = GLFW_OPENGL_ES_API;
const int kProfile = -1;
// A single {major, minor} pair, 3.0.
const int kVersions[][2] = {{3, 0}};
} // namespace

#include "v_renderer_gl/v_NativeRenderContext_GLFW.inl"

} // namespace es3
} // namespace v

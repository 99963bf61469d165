/*
 * Supplies the GL2 settings that the shared GLFW native render context body is compiled with:
 * logger name, client API, profile and context versions.
 */
#include "v_renderer_gl2/v_NativeRenderContext_GLFW_GL2.h"

#include "v/v_Log.h"
#include "v_renderer_gl/v_Common_GL.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/Format.h>

#include <cstdint>

namespace v {
namespace gl2 {

namespace {
const char* const kNativeLoggerName = "v.gl2.PdrNativeRenderContext";
const int kClientApi = GLFW_OPENGL_API;
// GLFW accepts only the any-profile hint for versions below 3.2.
const int kProfile = GLFW_OPENGL_ANY_PROFILE;
// Pairs of major and minor version; only 2.1 is listed for this back-end.
const int kVersions[][2] = {{2, 1}};
} // namespace

#include "v_renderer_gl/v_NativeRenderContext_GLFW.inl"

} // namespace gl2
} // namespace v

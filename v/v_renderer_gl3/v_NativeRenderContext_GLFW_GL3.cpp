/*
 * Supplies the GL3 settings that the shared GLFW native render context body is compiled with:
 * logger name, client API, core profile and context versions.
 */
#include "v_renderer_gl3/v_NativeRenderContext_GLFW_GL3.h"

#include "v/v_Log.h"
#include "v_renderer_gl/v_Common_GL.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/Format.h>

#include <cstdint>

namespace v {
namespace gl3 {

namespace {
const char* const kNativeLoggerName = "v.gl3.PdrNativeRenderContext";
const int kClientApi = GLFW_OPENGL_API;
// GLFW accepts the core profile hint only for versions 3.2 and later.
const int kProfile = GLFW_OPENGL_CORE_PROFILE;
// Listed newest first, from 4.6 down to 3.2; 3.0 and 3.1 are not included.
const int kVersions[][2] = {{4, 6}, {4, 5}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {3, 3}, {3, 2}};
} // namespace

#include "v_renderer_gl/v_NativeRenderContext_GLFW.inl"

} // namespace gl3
} // namespace v

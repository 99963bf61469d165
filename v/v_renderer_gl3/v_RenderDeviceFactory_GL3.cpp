/*
 * Defines the GL3 factory and, through the shared registration body, its probe and its
 * registration, using the constants below.
 */
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include "v/v_Log.h"
#include "v_renderer_gl3/v_RenderDevice_GL3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>

namespace v {
namespace gl3 {

namespace {
const char* const kWord = "gl3";
const char* const kKey = "GL3";
// The probe asks for a 3.2 core context, the lowest version the GL3 context file lists.
const int kProbeProfile = GLFW_OPENGL_CORE_PROFILE;
const int kProbeClientApi = GLFW_OPENGL_API;
const int kProbeMajor = 3;
const int kProbeMinor = 2;
using Factory = RenderDeviceFactoryGL3;
} // namespace

// Each call allocates a new device.
RenderDevice* RenderDeviceFactoryGL3::Create() { return new PdrRenderDevice(); }

#include "v_renderer_gl/v_Register_GL.inl"

} // namespace gl3
} // namespace v

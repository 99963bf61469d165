/*
 * Defines the GL2 factory and, through the shared registration body, its probe and its
 * registration, using the constants below.
 */
#include "v_renderer_gl2/v_RenderDeviceFactory_GL2.h"

#include "v/v_Log.h"
#include "v_renderer_gl2/v_RenderDevice_GL2.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>

namespace v {
namespace gl2 {

namespace {
const char* const kWord = "gl2";
const char* const kKey = "GL2";
// The probe asks for a 2.1 context with any profile, the same settings the GL2 context file uses.
const int kProbeProfile = GLFW_OPENGL_ANY_PROFILE;
const int kProbeClientApi = GLFW_OPENGL_API;
const int kProbeMajor = 2;
const int kProbeMinor = 1;
using Factory = RenderDeviceFactoryGL2;
} // namespace

// Each call allocates a new device.
RenderDevice* RenderDeviceFactoryGL2::Create() { return new PdrRenderDevice(); }

#include "v_renderer_gl/v_Register_GL.inl"

} // namespace gl2
} // namespace v

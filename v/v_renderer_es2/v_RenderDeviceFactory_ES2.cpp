/*
 * Supplies the constants read by the shared registration code included below, using key "ES2" and
 * a probe for an OpenGL ES 2.0 client API context, and defines the factory's Create.
 */
#include "v_renderer_es2/v_RenderDeviceFactory_ES2.h"

#include "v/v_Log.h"
#include "v_renderer_es2/v_RenderDevice_ES2.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>

namespace v {
namespace es2 {

namespace {
const char* const kWord = "es2";
const char* const kKey = "ES2";
const int kProbeProfile = -1;
const int kProbeClientApi = GLFW_OPENGL_ES_API;
const int kProbeMajor = 2;
const int kProbeMinor = 0;
using Factory = RenderDeviceFactoryES2;
} // namespace

// Each call allocates a new device and hands it to the caller.
RenderDevice* RenderDeviceFactoryES2::Create() { return new PdrRenderDevice(); }

#include "v_renderer_gl/v_Register_GL.inl"

} // namespace es2
} // namespace v

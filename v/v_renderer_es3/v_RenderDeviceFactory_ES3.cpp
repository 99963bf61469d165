/*
 * Supplies the constants read by the shared registration code included below, using key "ES3" and
 * a probe for an OpenGL ES 3.0 client API context, and defines the factory's Create.
 */
#include "v_renderer_es3/v_RenderDeviceFactory_ES3.h"

#include "v/v_Log.h"
#include "v_renderer_es3/v_RenderDevice_ES3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>

namespace v {
namespace es3 {

namespace {
const char* const kWord = "es3";
const char* const kKey = "ES3";
const int kProbeProfile = -1;
const int kProbeClientApi = GLFW_OPENGL_ES_API;
const int kProbeMajor = 3;
const int kProbeMinor = 0;
using Factory = RenderDeviceFactoryES3;
} // namespace

// Each call allocates a new device and hands it to the caller.
RenderDevice* RenderDeviceFactoryES3::Create() { return new PdrRenderDevice(); }

#include "v_renderer_gl/v_Register_GL.inl"

} // namespace es3
} // namespace v

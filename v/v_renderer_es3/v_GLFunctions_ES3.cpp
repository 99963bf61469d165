/*
 * Expands the shared table definition and loader over the ES3 entry-point list; LoadFunctions only
 * forwards to LoadTable.
 */
#include "v_renderer_es3/v_GLFunctions_ES3.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace v {
namespace es3 {

#define V_GL_ENTRY_POINTS V_ES3_ENTRY_POINTS
#include "v_renderer_gl/v_GLFunctions.inl"
#undef V_GL_ENTRY_POINTS

namespace sys {

bool LoadFunctions() { return LoadTable(); }

} // namespace sys

} // namespace es3
} // namespace v

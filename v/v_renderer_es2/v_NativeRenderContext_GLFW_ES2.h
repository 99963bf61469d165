/*
 * Declares the ES2 native GLFW render context by expanding the shared declaration inside v::es2.
 */
#pragma once

#include <Poco/Dynamic/Var.h>
#include <Poco/Logger.h>

#include <string>
#include <unordered_map>

struct GLFWwindow;

namespace v {
namespace es2 {

#include "v_renderer_gl/v_NativeRenderContext_GLFW_Decl.inl"

} // namespace es2
} // namespace v

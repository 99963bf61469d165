#include "v_renderer_gl2/v_Backend_GL2.h"

#include "v_renderer_gl/v_Source_GL.h"

namespace v {
namespace gl2 {

#include "v_renderer_gl/v_Shader_GL.inl"

} // namespace gl2
} // namespace v

#include "v_renderer_gl3/v_Backend_GL3.h"

#include "v_renderer_gl/v_Source_GL.h"

namespace v {
namespace gl3 {

#include "v_renderer_gl/v_RenderDevice_GL.inl"

} // namespace gl3
} // namespace v

#include "v_renderer_es2/v_Backend_ES2.h"

#include "v_renderer_gl/v_Source_GL.h"

namespace v {
namespace es2 {

#include "v_renderer_gl/v_RenderDevice_GL.inl"

} // namespace es2
} // namespace v

#include "v_renderer_es3/v_Backend_ES3.h"

#include "v_renderer_gl/v_Source_GL.h"

namespace v {
namespace es3 {

#include "v_renderer_gl/v_RenderContext_GL.inl"

} // namespace es3
} // namespace v

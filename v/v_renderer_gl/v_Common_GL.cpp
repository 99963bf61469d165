#include "v_renderer_gl/v_Common_GL.h"

namespace v {
namespace gl {

std::string GetApplicationName() { return std::string(); }

} // namespace gl
} // namespace v

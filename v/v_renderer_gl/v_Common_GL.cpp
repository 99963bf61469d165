#include "v_renderer_gl/v_Common_GL.h"

#include "v/v_App.h"

namespace v {
namespace gl {

std::string GetApplicationName() {
    App* app = App::GetInstance();
    return app ? app->GetAppName() : std::string();
}

} // namespace gl
} // namespace v

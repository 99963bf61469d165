#pragma once

#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v/v_ShaderParameters.h"
#include "v/v_Texture.h"
#include "v/v_TextureResource.h"
#include "v/v_Buffer.h"
#include "v/v_List.h"
#include "v_renderer_gl2/v_NativeRenderContext_GLFW_GL2.h"

#include <Poco/Logger.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace v {
namespace gl2 {

#include "v_renderer_gl/v_RenderDevice_GL_Decl.inl"

} // namespace gl2
} // namespace v

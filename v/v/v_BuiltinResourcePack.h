#pragma once

#include <cstddef>

namespace v {

// The built-in resource pack: zlib-compressed shader descriptions, made by the build from the
// sources in v/v/shaders. Read it with Resources::LoadResourcesFromMemory.
const unsigned char* GetBuiltinResourcePack();
std::size_t GetBuiltinResourcePackSize();

} // namespace v

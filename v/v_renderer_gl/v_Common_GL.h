#pragma once

#include <string>

namespace v {
namespace gl {

// The window title of every native window: the application's name, empty without one.
std::string GetApplicationName();

} // namespace gl
} // namespace v

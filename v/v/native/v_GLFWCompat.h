#pragma once

// Standard cursor names of newer GLFW releases, mapped onto the shapes this GLFW has. A value of
// 0 means the release has no such shape: the window then shows the default cursor.

#include <GLFW/glfw3.h>

#ifndef GLFW_POINTING_HAND_CURSOR
#define GLFW_POINTING_HAND_CURSOR GLFW_HAND_CURSOR
#endif
#ifndef GLFW_RESIZE_EW_CURSOR
#define GLFW_RESIZE_EW_CURSOR GLFW_HRESIZE_CURSOR
#endif
#ifndef GLFW_RESIZE_NS_CURSOR
#define GLFW_RESIZE_NS_CURSOR GLFW_VRESIZE_CURSOR
#endif
#ifndef GLFW_RESIZE_NWSE_CURSOR
#define GLFW_RESIZE_NWSE_CURSOR 0
#endif
#ifndef GLFW_RESIZE_NESW_CURSOR
#define GLFW_RESIZE_NESW_CURSOR 0
#endif

#pragma once

// What every source of a GL back-end includes before its shared body.

#include "v/v_Display.h"
#include "v/v_Log.h"
#include "v/v_TextFile.h"
#include "v_renderer_gl/v_GLEnums.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/Format.h>
#include <Poco/NumberParser.h>
#include <Poco/Types.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

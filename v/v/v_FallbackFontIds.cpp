#include "v/v_FallbackFontIds.h"

namespace v {

std::vector<int> FallbackFontIds;

} // namespace v

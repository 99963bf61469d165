// The fuzz targets link the file helpers, and with them the call that opens a written file in
// the desktop's viewer. No target writes such a file: the call only has to link, and it stops
// the run should it ever be reached.
#include "v/v_Platform.h"

#include <cstdlib>

namespace v {

void OpenURL(const std::string&) { std::abort(); }

} // namespace v

#pragma once

#include <string>

namespace v {

// Opens a URL or a file with the desktop's opener ("xdg-open", else "sensible-browser"),
// passed as a single argument; waits for the opener to return.
void OpenURL(const std::string& url);

} // namespace v

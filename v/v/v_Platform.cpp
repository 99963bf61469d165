#include "v/v_Platform.h"

#include "v/v_Log.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/Process.h>

#include <vector>

namespace v {

namespace {

// Starts the program found on PATH with the one argument; false when it cannot be started.
bool RunOpener(const std::string& program, const std::string& argument) {
    Poco::Path found;
    const std::string searchPath = Poco::Environment::get("PATH", "");
    if (!Poco::Path::find(searchPath, program, found)) return false;
    try {
        Poco::ProcessHandle handle = Poco::Process::launch(found.toString(), {argument});
        handle.wait();
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

void OpenURL(const std::string& url) {
    if (RunOpener("xdg-open", url)) return;
    if (RunOpener("sensible-browser", url)) return;
    V_LOG_ERROR(GetFrameworkLogger(),
                Poco::format("Cannot open web-browser for URL '%s'", url));
}

} // namespace v

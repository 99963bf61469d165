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

#include "v/v_TextFile.h"

#include <GLFW/glfw3.h>

#include <Poco/File.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/AutoPtr.h>
#include <Poco/String.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <cctype>
#include <clocale>
#include <iterator>
#include <locale>
#include <sys/utsname.h>
#include <unistd.h>

namespace v {

namespace {

std::string FromLsbRelease() {
    const std::string path = "/usr/bin/lsb_release";
    Poco::File file(path);
    if (!file.exists() || !file.isFile() || !file.canExecute()) return std::string();
    Poco::Pipe out;
    Poco::ProcessHandle handle = Poco::Process::launch(path, {"-d", "-s"}, nullptr, &out, nullptr);
    Poco::PipeInputStream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    handle.wait();
    return text;
}

std::string FromOSRelease() {
    const std::string path = "/etc/os-release";
    Poco::File file(path);
    if (!file.exists() || !file.isFile() || !file.canRead()) return std::string();
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config(new Poco::Util::PropertyFileConfiguration(path));
    return config->getString("PRETTY_NAME", "");
}

std::string FromRedhatRelease() {
    const std::string path = "/etc/redhat-release";
    Poco::File file(path);
    if (!file.exists() || !file.isFile() || !file.canRead()) return std::string();
    return ReadFileText(path);
}

std::string KernelRelease() {
    struct utsname names;
    if (uname(&names) != 0) return std::string();
    return names.release;
}

template <typename F>
std::string Try(F source) {
    try {
        return source();
    } catch (...) {
        return std::string();
    }
}

} // namespace

std::string GetOSName() { return "Linux"; }

std::string GetOSVersion() {
    std::string text = Try(FromLsbRelease);
    if (text.empty()) text = Try(FromOSRelease);
    if (text.empty()) text = Try(FromRedhatRelease);
    if (text.empty()) text = Try(KernelRelease);
    if (text.empty()) text = "Unknown";
    return Poco::trim(text);
}

std::string GetOSArchitecture() {
    struct utsname names;
    if (uname(&names) != 0) return std::string();
    return names.machine;
}

int GetArchitectureBits() { return static_cast<int>(sizeof(void*) * 8); }

std::string GetOSLanguage() {
    std::string name;
    for (const char* variable : {"LANG", "LANGUAGE", "LC_CTYPE"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    if (name.empty()) {
        try {
            name = std::locale("").name();
        } catch (const std::exception&) {
            name = "C";
        }
    }
    name = name.substr(0, 2);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void ShowMessageBox(const std::string& title, const std::string& message) {
    Poco::Logger& logger = GetFrameworkLogger();
    V_LOG_INFO(logger, title);
    V_LOG_INFO(logger, message);
    // The dialog program is started with an argument vector; without a display or without the
    // program, the two log lines are all that is shown.
    if (Poco::Environment::get("DISPLAY", "").empty()) return;
    Poco::Path zenity;
    if (!Poco::Path::find(Poco::Environment::get("PATH", ""), "zenity", zenity)) return;
    try {
        Poco::ProcessHandle handle = Poco::Process::launch(
            zenity.toString(), {"--info", "--title=" + title, "--text=" + message, "--no-markup", "--ok-label=ok"});
        handle.wait();
    } catch (const Poco::Exception&) {
    }
}

std::string ShowSaveFileDialog(const FileDialogOptions& options) {
    Poco::Path zenity;
    if (Poco::Environment::get("DISPLAY", "").empty() ||
        !Poco::Path::find(Poco::Environment::get("PATH", ""), "zenity", zenity))
        return std::string();
    std::string path = options.directory.empty()
                           ? options.fileName
                           : Poco::Path(Poco::Path::forDirectory(options.directory), options.fileName).toString();
    std::vector<std::string> args = {"--file-selection", "--save", "--title=Save File", "--filename=" + path};
    if (!options.allowOverwrite) args.push_back("--confirm-overwrite");
    try {
        Poco::Pipe out;
        Poco::ProcessHandle handle = Poco::Process::launch(zenity.toString(), args, nullptr, &out, nullptr);
        Poco::PipeInputStream in(out);
        std::string chosen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (handle.wait() != 0) return std::string();
        while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
        return chosen;
    } catch (const Poco::Exception&) {
        return std::string();
    }
}

bool SetClipboardText(const std::string& text) {
    glfwSetClipboardString(nullptr, text.c_str());
    return true;
}

} // namespace v

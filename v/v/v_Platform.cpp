#include "v/v_Platform.h"

#include "v/v_Log.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/Process.h>

#include <cctype>
#include <cerrno>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace v {

namespace {

// A scheme (a letter, then letters, digits, "+", "-" or ".", then ":") or "/" begins every
// address that may reach an opener: anything else could be taken for one of its options.
bool IsOpenableAddress(const std::string& url) {
    if (url.empty()) return false;
    if (url[0] == '/') return true;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (c == ':') return true;
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// Starts the program found on PATH with the one argument, never through a shell, in a session of
// its own, and returns at once: a thread of its own reaps it whenever it ends. False when it
// cannot be found or started.
bool StartOpener(const std::string& program, const std::string& argument) {
    Poco::Path found;
    if (!Poco::Path::find(Poco::Environment::get("PATH", ""), program, found)) return false;
    const std::string path = found.toString();
    std::vector<char*> argv = {const_cast<char*>(path.c_str()), const_cast<char*>(argument.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the standard three descriptors go to the opener.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        V_LOG_WARNING(GetFrameworkLogger(), Poco::format("Cannot start '%s': %s", path,
                                                         std::error_code(rc, std::generic_category()).message()));
        return false;
    }
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait with: the opener stays a zombie once it ends, and nothing else.
    }
    return true;
}

} // namespace

void OpenURL(const std::string& url) {
    if (!IsOpenableAddress(url)) {
        V_LOG_ERROR(GetFrameworkLogger(),
                    Poco::format("Refusing to open '%s': it begins with neither a scheme nor '/'.", url));
        return;
    }
    if (StartOpener("xdg-open", url)) return;
    if (StartOpener("sensible-browser", url)) return;
    ShowMessageBox("Error", "Cannot open web-browser for URL '" + url + "'");
}

} // namespace v

#include "v/v_TextFile.h"
#include "v/v_File.h"
#include "v/v_RenderContext.h"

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
    // The C and POSIX locales name no language.
    if (name == "C" || name == "POSIX" || name.compare(0, 2, "C.") == 0 || name.compare(0, 6, "POSIX.") == 0)
        return "C";
    name = name.substr(0, 2);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

namespace {

// The dialog program on PATH; empty without a display or without the program.
std::string FindDialogProgram() {
    if (Poco::Environment::get("DISPLAY", "").empty()) return std::string();
    Poco::Path found;
    if (!Poco::Path::find(Poco::Environment::get("PATH", ""), "zenity", found)) return std::string();
    return found.toString();
}

// Runs the dialog program with an argument vector and returns its first output line; empty
// when it ends with a non-zero status (cancelled) or cannot be started.
std::string RunDialog(const std::vector<std::string>& args) {
    const std::string program = FindDialogProgram();
    if (program.empty()) return std::string();
    try {
        Poco::Pipe out;
        Poco::ProcessHandle handle = Poco::Process::launch(program, args, nullptr, &out, nullptr);
        Poco::PipeInputStream in(out);
        std::string chosen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (handle.wait() != 0) return std::string();
        const std::string::size_type end = chosen.find_first_of("\r\n");
        if (end != std::string::npos) chosen.erase(end);
        return chosen;
    } catch (const Poco::Exception&) {
        return std::string();
    }
}

std::string ShowFileDialog(const FileDialogOptions& options, bool save) {
    std::string path = options.directory;
    if (!options.fileName.empty()) path = JoinPath(path, options.fileName);
    std::vector<std::string> args = {"--file-selection"};
    if (save) args.push_back("--save");
    args.push_back(save ? "--title=Save File" : "--title=Open File");
    if (!path.empty()) args.push_back("--filename=" + path);
    std::string patterns;
    for (const FileDialogFilter& filter : options.filters) {
        if (!patterns.empty()) patterns += " ";
        patterns += "*." + filter.extension;
    }
    if (!patterns.empty()) args.push_back("--file-filter=" + patterns);
    return RunDialog(args);
}

GLFWwindow* CurrentWindow() {
    RenderContext* context = RenderContext::GetCurrent();
    if (!context) return nullptr;
    auto it = context->properties.find("window");
    if (it == context->properties.end() || it->second.isEmpty()) return nullptr;
    try {
        return reinterpret_cast<GLFWwindow*>(static_cast<std::intptr_t>(it->second.convert<Poco::Int64>()));
    } catch (const Poco::Exception&) {
        return nullptr;
    }
}

} // namespace

int GetPlatformType() { return 5; }

void ShowMessageBox(const std::string& title, const std::string& message) {
    Poco::Logger& logger = GetFrameworkLogger();
    V_LOG_INFO(logger, title);
    V_LOG_INFO(logger, message);
    // Without a display or without the dialog program the two log lines are all that is shown.
    // An "Error" box shows the error icon.
    RunDialog({title == "Error" ? "--error" : "--info", "--title=" + title, "--text=" + message, "--no-markup",
               "--ok-label=ok"});
}

std::string ShowSaveFileDialog(const FileDialogOptions& options) { return ShowFileDialog(options, true); }

std::string ShowOpenFileDialog(const FileDialogOptions& options) { return ShowFileDialog(options, false); }

bool GetClipboardText(std::string& text) {
    const char* clipboard = glfwGetClipboardString(CurrentWindow());
    if (!clipboard) return false;
    text = ConvertLineEndingsToLF(clipboard);
    return true;
}

bool SetClipboardText(const std::string& text) {
    glfwSetClipboardString(CurrentWindow(), ConvertLineEndingsToNative(text).c_str());
    return true;
}

void SetPreventSleep(bool enable) {
    if (enable) V_LOG_INFO(GetFrameworkLogger(), "WARNING: 'SetPreventSleep': Function not implemented on platform!");
}

void PromptForReview() { V_LOG_DEBUG(GetFrameworkLogger(), "PromptForReview"); }

void Vibrate() { V_LOG_DEBUG(GetFrameworkLogger(), "Vibrate"); }

bool PlatformQueryTrue() { return true; }

bool PlatformQueryFalse() { return false; }

void PlatformHookNoOp() {}

} // namespace v

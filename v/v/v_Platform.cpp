#include "v/v_Platform.h"

#include "v/v_Log.h"
#include "v/native/v_Clipboard_X11.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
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

// Starts the program at this path with these arguments (the first names the program), never
// through a shell, in a process group of its own (it outlives this process, and a signal to its
// group reaches only it and its children), with no descriptor of ours beyond the standard three.
// Not in a session of its own: the scheduler gives each session a group of its own, and on a busy
// machine such a group went without a core for many seconds.
// `output`, when not -1, becomes its standard output; `quiet` gives it /dev/null for all three
// instead of ours. Its id, or -1 (logged) when it cannot be started.
pid_t StartProgram(const std::string& path, const std::vector<std::string>& args, int output, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != -1) posix_spawn_file_actions_adddup2(&actions, output, 1);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        V_LOG_WARNING(GetFrameworkLogger(), Poco::format("Cannot start '%s': %s", path,
                                                         std::error_code(rc, std::generic_category()).message()));
        return -1;
    }
    return pid;
}

// Reaps the child on a thread of its own whenever it ends; `ended`, when given, then receives
// its wait status on that thread.
void ReapDetached(pid_t pid, std::function<void(int)> ended = nullptr) {
    try {
        std::thread([pid, ended] {
            int status = 0;
            pid_t reaped = -1;
            do {
                reaped = ::waitpid(pid, &status, 0);
            } while (reaped < 0 && errno == EINTR);
            if (reaped == pid && ended) ended(status);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to wait with: the child stays a zombie once it ends, and nothing else.
    }
}

// Set once the process has begun to exit: a reaper that wakes then reports nothing.
std::atomic<bool> g_exiting{false};

void MarkExiting() { g_exiting = true; }

void ShowOpenerFailure(const std::string& url) {
    ShowMessageBox("Error", "Cannot open web-browser for URL '" + url + "'");
}

// What the wait status says, for the log: "status N" or "signal N".
std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return Poco::format("status %d", WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return Poco::format("signal %d", WTERMSIG(status));
    return Poco::format("wait status %d", status);
}

// Starts the program found on PATH with the one argument and returns at once. False when it
// cannot be found or started. Once it has ended, a non-zero status or a signal is logged and
// shown in the same box as a failed start, from the reaping thread.
bool StartOpener(const std::string& program, const std::string& argument) {
    Poco::Path found;
    if (!Poco::Path::find(Poco::Environment::get("PATH", ""), program, found)) return false;
    const std::string path = found.toString();
    static const bool markAtExit = std::atexit(MarkExiting) == 0;
    (void)markAtExit;
    const pid_t pid = StartProgram(path, {path, argument}, -1, false);
    if (pid < 0) return false;
    ReapDetached(pid, [path, argument](int status) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        if (g_exiting) return;
        V_LOG_ERROR(GetFrameworkLogger(),
                    Poco::format("'%s' failed to open '%s': it ended with %s.", path, argument, DescribeStatus(status)));
        ShowOpenerFailure(argument);
    });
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
    ShowOpenerFailure(url);
}

} // namespace v

#include "v/v_TextFile.h"
#include "v/v_File.h"

#include <Poco/File.h>
#include <Poco/AutoPtr.h>
#include <Poco/String.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <locale>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/utsname.h>
#include <unistd.h>

namespace v {

namespace {

// Reads the descriptor to its end into text; with a limit (milliseconds, not -1), gives up and
// gives false once that has passed.
bool ReadToEnd(int fd, std::string& text, int limit) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit);
    char buffer[4096];
    for (;;) {
        if (limit >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd ready{fd, POLLIN, 0};
            const int rc = ::poll(&ready, 1, static_cast<int>(left));
            if (rc < 0 && errno != EINTR) return false;
            if (rc <= 0) continue;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            return true;
        else if (errno != EINTR)
            return false;
    }
}

// What "lsb_release -d -s" prints; one that has not ended within the limit is killed with its
// children and gives nothing.
std::string FromLsbRelease(const std::string& path, int limit) {
    Poco::File file(path);
    if (!file.exists() || !file.isFile() || !file.canExecute()) return std::string();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string();
    const pid_t pid = StartProgram(path, {path, "-d", "-s"}, fds[1], false);
    ::close(fds[1]);
    std::string text;
    const bool ended = pid >= 0 && ReadToEnd(fds[0], text, limit);
    ::close(fds[0]);
    if (pid < 0) return std::string();
    if (!ended) {
        ::kill(-pid, SIGKILL);
        V_LOG_WARNING(GetFrameworkLogger(), Poco::format("'%s' did not answer in time.", path));
        text.clear();
    }
    ReapDetached(pid);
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

std::string ReadOSVersion(const std::string& lsbRelease, int limitMilliseconds) {
    std::string text = Try([&] { return FromLsbRelease(lsbRelease, limitMilliseconds); });
    if (text.empty()) text = Try(FromOSRelease);
    if (text.empty()) text = Try(FromRedhatRelease);
    if (text.empty()) text = Try(KernelRelease);
    if (text.empty()) text = "Unknown";
    return Poco::trim(text);
}

std::string GetOSVersion() {
    static const std::string version = ReadOSVersion("/usr/bin/lsb_release", 2000);
    return version;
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

// The dialog programs whose answer a thread waits for, closed when the process exits; and
// whether a save dialog without a waiting caller is open. Never destroyed: dialog threads may
// still run while the process ends.
struct DialogState {
    std::mutex mutex;
    std::set<pid_t> open;
    bool exiting = false;
    bool closeAtExit = false;
    bool saveOpen = false;
};

DialogState& Dialogs() {
    static DialogState* state = new DialogState();
    return *state;
}

void CloseOpenDialogs() {
    DialogState& dialogs = Dialogs();
    std::lock_guard<std::mutex> lock(dialogs.mutex);
    dialogs.exiting = true;
    for (pid_t pid : dialogs.open) ::kill(-pid, SIGTERM);
}

// Runs the dialog program with an argument vector and returns its first output line; empty
// when it ends with a non-zero status (cancelled) or cannot be started. The calling thread waits.
std::string RunDialog(const std::vector<std::string>& args) {
    const std::string program = FindDialogProgram();
    if (program.empty()) return std::string();
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string();
    DialogState& dialogs = Dialogs();
    pid_t pid = -1;
    {
        std::lock_guard<std::mutex> lock(dialogs.mutex);
        if (!dialogs.exiting) pid = StartProgram(program, argv, fds[1], false);
        if (pid >= 0) {
            dialogs.open.insert(pid);
            if (!dialogs.closeAtExit) dialogs.closeAtExit = std::atexit(CloseOpenDialogs) == 0;
        }
    }
    ::close(fds[1]);
    std::string chosen;
    if (pid >= 0) ReadToEnd(fds[0], chosen, -1);
    ::close(fds[0]);
    if (pid < 0) return std::string();
    // Waited for without reaping first, so that its id cannot be reused while it is in the set.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> lock(dialogs.mutex);
        dialogs.open.erase(pid);
    }
    int status = 0;
    pid_t reaped = -1;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::string();
    const std::string::size_type end = chosen.find_first_of("\r\n");
    if (end != std::string::npos) chosen.erase(end);
    return chosen;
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

// How long GetClipboardText waits for the clipboard's owner.
constexpr std::chrono::seconds kClipboardWait{10};

// The clipboard's connection, made at first use; null when there is no X server. Callers keep
// their own reference, so that a close at exit never pulls it from under another thread.
std::mutex g_clipboardMutex;
std::shared_ptr<x11::Clipboard> g_clipboard;
bool g_clipboardTried = false;

std::shared_ptr<x11::Clipboard> TheClipboard() {
    std::lock_guard<std::mutex> lock(g_clipboardMutex);
    if (!g_clipboardTried) {
        g_clipboardTried = true;
        g_clipboard = x11::Clipboard::Open("", kClipboardReadLimit);
    }
    return g_clipboard;
}

ClipboardContent ToContent(x11::ClipboardRead&& read) {
    ClipboardContent content;
    switch (read.status) {
    case x11::ClipboardRead::Text:
        content.status = ClipboardContent::Text;
        content.text = std::move(read.text);
        ConvertLineEndingsToLFInPlace(content.text);
        break;
    case x11::ClipboardRead::NoText: content.status = ClipboardContent::NoText; break;
    case x11::ClipboardRead::TooLarge: content.status = ClipboardContent::TooLarge; break;
    case x11::ClipboardRead::NoAnswer: content.status = ClipboardContent::NoAnswer; break;
    case x11::ClipboardRead::NoMemory: content.status = ClipboardContent::NoMemory; break;
    }
    return content;
}

} // namespace

int GetPlatformType() { return 5; }

void ShowMessageBox(const std::string& title, const std::string& message) {
    Poco::Logger& logger = GetFrameworkLogger();
    V_LOG_INFO(logger, title);
    V_LOG_INFO(logger, message);
    // Without a display or without the dialog program the two log lines are all that is shown.
    // An "Error" box shows the error icon. The box answers nothing: it runs on its own, with
    // none of our streams, and stays after this process has ended.
    const std::string program = FindDialogProgram();
    if (program.empty()) return;
    const pid_t pid = StartProgram(program,
                                   {program, title == "Error" ? "--error" : "--info", "--title=" + title,
                                    "--text=" + message, "--no-markup", "--ok-label=ok"},
                                   -1, true);
    if (pid >= 0) ReapDetached(pid);
}

std::string ShowSaveFileDialog(const FileDialogOptions& options) { return ShowFileDialog(options, true); }

bool ShowSaveFileDialogAsync(const FileDialogOptions& options, std::function<void(const std::string&)> answer) {
    DialogState& dialogs = Dialogs();
    {
        std::lock_guard<std::mutex> lock(dialogs.mutex);
        if (dialogs.saveOpen) {
            V_LOG_INFO(GetFrameworkLogger(), "A save dialog is already open.");
            return false;
        }
        dialogs.saveOpen = true;
    }
    try {
        std::thread([options, answer] {
            const std::string path = ShowSaveFileDialog(options);
            DialogState& dialogs = Dialogs();
            bool exiting = false;
            {
                std::lock_guard<std::mutex> lock(dialogs.mutex);
                exiting = dialogs.exiting;
                dialogs.saveOpen = false;
            }
            if (exiting || !answer) return;
            try {
                answer(path);
            } catch (const std::exception& e) {
                V_LOG_ERROR(GetFrameworkLogger(), e.what());
            } catch (...) {
            }
        }).detach();
    } catch (const std::system_error& e) {
        V_LOG_WARNING(GetFrameworkLogger(), Poco::format("Cannot show the save dialog: %s", std::string(e.what())));
        std::lock_guard<std::mutex> lock(dialogs.mutex);
        dialogs.saveOpen = false;
        return false;
    }
    return true;
}

std::string ShowOpenFileDialog(const FileDialogOptions& options) { return ShowFileDialog(options, false); }

bool GetClipboardText(std::string& text) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        ClipboardContent content;
    };
    auto wait = std::make_shared<Wait>();
    const bool asked = ReadClipboardTextAsync([wait](ClipboardContent&& content) {
        std::lock_guard<std::mutex> lock(wait->mutex);
        wait->content = std::move(content);
        wait->answered = true;
        wait->done.notify_all();
    });
    if (!asked) return false;
    std::unique_lock<std::mutex> lock(wait->mutex);
    if (!wait->done.wait_for(lock, kClipboardWait, [&] { return wait->answered; })) return false;
    if (wait->content.status != ClipboardContent::Text) return false;
    text = std::move(wait->content.text);
    return true;
}

bool ReadClipboardTextAsync(std::function<void(ClipboardContent&&)> done, std::chrono::milliseconds limit) {
    const std::shared_ptr<x11::Clipboard> clipboard = TheClipboard();
    if (!clipboard || !done) return false;
    return clipboard->ReadText([done](x11::ClipboardRead&& read) { done(ToContent(std::move(read))); }, limit);
}

bool SetClipboardText(const std::string& text) { return SetClipboardText(std::string(text)); }

bool SetClipboardText(std::string&& text) {
    if (const std::shared_ptr<x11::Clipboard> clipboard = TheClipboard()) clipboard->SetText(std::move(text));
    return true;
}

void CloseClipboard() {
    std::shared_ptr<x11::Clipboard> clipboard;
    {
        std::lock_guard<std::mutex> lock(g_clipboardMutex);
        clipboard = std::move(g_clipboard);
        g_clipboardTried = true;
    }
    if (clipboard) clipboard->Close();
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

#pragma once

// Programs started by a test from an argument vector (never a shell), with their output in a
// file, stopped and reaped by the test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace mqtest {

// The process environment with the given variables set (an empty value removes one).
inline std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) env[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& c : changes) {
        if (c.second.empty())
            env.erase(c.first);
        else
            env[c.first] = c.second;
    }
    std::vector<std::string> out;
    for (const auto& e : env) out.push_back(e.first + "=" + e.second);
    return out;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // In one copy of the stream's buffer: a character at a time takes seconds for megabytes.
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

// One started program. The destructor stops it (SIGTERM, then SIGKILL) and reaps it.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    // Starts the program; stdout and stderr go to outputPath (or /dev/null when empty).
    bool Start(const std::vector<std::string>& args, const std::string& outputPath = std::string(),
               const std::map<std::string, std::string>& env = {}) {
        output = outputPath;
        argvZero = args.empty() ? std::string() : args[0];
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::vector<std::string> envStrings = EnvironmentWith(env);
        std::vector<char*> envp;
        for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const char* out = outputPath.empty() ? "/dev/null" : outputPath.c_str();
        posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // A busy machine can refuse a new process for a moment; those errors pass, others do not.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            spawnError = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
            if (spawnError != EAGAIN && spawnError != ENOMEM && spawnError != EINTR) break;
            if (std::chrono::steady_clock::now() > end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        posix_spawn_file_actions_destroy(&actions);
        if (spawnError != 0) pid = -1;
        return pid > 0;
    }

    // Why the last Start failed ("" when it did not).
    std::string StartError() const {
        return spawnError == 0 ? std::string() : argvZero + ": " + std::strerror(spawnError);
    }

    // Waits for the program to end by itself; false (still running) after the limit.
    bool Wait(std::chrono::milliseconds limit) {
        if (pid <= 0) return true;
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int st = 0;
            const pid_t r = waitpid(pid, &st, WNOHANG);
            if (r == pid) {
                status = st;
                pid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // SIGTERM, a wait that only catches a hang, then SIGKILL; always reaps.
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        if (Wait(std::chrono::seconds(60))) return;
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
        status = st;
        pid = -1;
    }

    bool Running() const { return pid > 0; }
    // The exit status when the program ended by itself, else -1.
    int ExitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    std::string Output() const { return output.empty() ? std::string() : ReadWholeFile(output); }

private:
    pid_t pid = -1;
    int status = -1;
    int spawnError = 0;
    std::string output;
    std::string argvZero;
};

// Runs a program to its end (killed after the limit) and returns its exit code, -1 when it was
// killed; its output goes to *out.
inline int RunToEnd(const std::vector<std::string>& args, const std::string& outputPath, std::string* out = nullptr,
                    std::chrono::milliseconds limit = std::chrono::seconds(30),
                    const std::map<std::string, std::string>& env = {}) {
    ChildProcess p;
    if (!p.Start(args, outputPath, env)) return -1;
    const bool ended = p.Wait(limit);
    if (!ended) p.Stop();
    if (out) *out = p.Output();
    return ended ? p.ExitCode() : -1;
}

} // namespace mqtest

/*
 * Process-wide helpers for the GL tests: a one-time GLFW start-up whose errors are counted, a way
 * for the test binary to rerun itself under a gtest filter in a child marked by MQ_GL_CHILD=1, and
 * a log channel that keeps each line split into priority, logger and text. The GLFW result, the
 * error count and the capture channel are statics made on first use.
 */
#include "gl_test_support.h"

#include "v/v_Log.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <Poco/Message.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace gltest {

namespace {
std::atomic<int> g_errors{0};

void OnGlfwError(int code, const char* text) {
    ++g_errors;
    // A null message is printed as empty.
    std::fprintf(stderr, "GLFW error 0x%x: %s\n", code, text ? text : "");
}

std::string SelfPath() {
    char buf[PATH_MAX];
    // readlink writes no terminator, so one byte is kept for it; a failure or an empty result
    // gives an empty path.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string();
    buf[n] = '\0';
    return buf;
}
} // namespace

bool InitGlfw() {
    // The lambda runs only on the first call, so a failed glfwInit is remembered and never
    // retried.
    static const bool ok = [] {
        glfwSetErrorCallback(OnGlfwError);
        return glfwInit() == GLFW_TRUE;
    }();
    return ok;
}

int GlfwErrorCount() { return g_errors.load(); }

bool IsChild() {
    const char* value = std::getenv("MQ_GL_CHILD");
    return value && std::string(value) == "1";
}

ChildResult RunChild(const std::string& filter, const std::map<std::string, std::string>& env) {
    Poco::Process::Args args{"--gtest_filter=" + filter};
    Poco::Process::Env childEnv{{"MQ_GL_CHILD", "1"}};
    // Extra variables are applied last, so they can also replace MQ_GL_CHILD.
    for (const auto& kv : env) childEnv[kv.first] = kv.second;
    Poco::Pipe out;
    Poco::ProcessHandle handle =
        Poco::Process::launch(SelfPath(), args, std::string(), nullptr, &out, &out, childEnv);
    ChildResult result;
    Poco::PipeInputStream stream(out);
    // The pipe is read to its end before waiting, so the child is not left blocked on a full pipe.
    Poco::StreamCopier::copyToString(stream, result.output);
    result.status = handle.wait();
    return result;
}

void CaptureChannel::log(const Poco::Message& msg) {
    // The chain formats lines as "[time][P][logger] text".
    const std::string& full = msg.getText();
    LogLine line;
    line.text = full;
    std::size_t p = full.find("][");
    // For "[t][W][ui] hi", p is 2, the priority is 'W' at 4, the logger starts at 7 and ends at
    // the "] " at 9, giving "ui", and the text is "hi". Lines of any other shape keep their full
    // text, priority 0 and an empty logger.
    if (p != std::string::npos && p + 4 < full.size()) {
        line.priority = full[p + 2];
        std::size_t end = full.find("] ", p + 5);
        if (end != std::string::npos) {
            line.logger = full.substr(p + 5, end - (p + 5));
            line.text = full.substr(end + 2);
        }
    }
    Poco::ScopedLock<Poco::Mutex> lock(mutex_);
    lines_.push_back(line);
}

std::vector<LogLine> CaptureChannel::Lines() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex_);
    // Returns a copy, so Matching and OfLogger filter it outside the lock.
    return lines_;
}

void CaptureChannel::Clear() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex_);
    lines_.clear();
}

std::vector<std::string> CaptureChannel::Matching(const std::string& text) {
    std::vector<std::string> result;
    for (const LogLine& line : Lines()) {
        if (line.text.find(text) != std::string::npos) result.push_back(line.text);
    }
    return result;
}

std::vector<LogLine> CaptureChannel::OfLogger(const std::string& logger) {
    std::vector<LogLine> result;
    for (const LogLine& line : Lines()) {
        if (line.logger == logger) result.push_back(line);
    }
    return result;
}

CaptureChannel& Capture() {
    static CaptureChannel* capture = [] {
        auto* c = new CaptureChannel();
        // The extra reference keeps the channel alive regardless of what the log chain releases;
        // it is never deleted.
        c->duplicate();
        v::AddLogChannel(c);
        return c;
    }();
    return *capture;
}

} // namespace gltest

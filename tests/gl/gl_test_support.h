#pragma once

#include <Poco/Channel.h>
#include <Poco/Mutex.h>

#include <map>
#include <string>
#include <vector>

namespace gltest {

// Initialises the window system once per process (with an error callback that counts errors).
// False when it cannot be initialised.
bool InitGlfw();

// Number of window-system errors reported so far.
int GlfwErrorCount();

// True in a child process started by RunChild.
bool IsChild();

// Runs this test binary again with only the tests matching filter, the environment variable
// MQ_GL_CHILD=1 and the given extra variables; returns its exit status and its output.
struct ChildResult {
    int status = -1;
    std::string output;
};
ChildResult RunChild(const std::string& filter, const std::map<std::string, std::string>& env = {});

// One captured log line, taken apart.
struct LogLine {
    char priority = 0; // the pattern's priority letter: F, C, E, W, N, I, D, T
    std::string logger;
    std::string text;
};

// Collects every log line of the process from the first call on.
class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override;
    std::vector<LogLine> Lines();
    void Clear();
    // Texts of the lines that contain text.
    std::vector<std::string> Matching(const std::string& text);
    // Lines of one logger.
    std::vector<LogLine> OfLogger(const std::string& logger);

private:
    Poco::Mutex mutex_;
    std::vector<LogLine> lines_;
};
CaptureChannel& Capture();

} // namespace gltest

// Skips the rest of a test unless it runs in a child process started by RunChild.
#define MQ_CHILD_ONLY()                                            \
    do {                                                           \
        if (!gltest::IsChild()) GTEST_SKIP() << "runs in a child"; \
    } while (0)

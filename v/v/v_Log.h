#pragma once

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace v {

// Writes each formatted line to the standard log stream and flushes it.
class DebugChannel : public Poco::Channel {
public:
    DebugChannel() = default;
    void log(const Poco::Message& msg) override;

protected:
    ~DebugChannel() override = default;
};

// Passes lines on to a log file's channel until the file fails to open, write or rotate: that
// failure is reported once on the standard log stream at priority 3 as coming from the given
// source, and the file gets no further line. Logging never fails because of its file.
class LogFileChannel : public Poco::Channel {
public:
    LogFileChannel(Poco::Channel* file, const std::string& path, const std::string& source);
    void log(const Poco::Message& msg) override;
    bool Failed() const { return failed_.load(); }

protected:
    ~LogFileChannel() override = default;

private:
    // Held, never closed or released: a failed rotation can leave it unusable.
    Poco::Channel* file_;
    std::string path_, source_;
    std::atomic<bool> failed_{false};
    Poco::FastMutex mutex_;
};

// Returns the named logger; the first call in the process builds the shared output chain
// (pattern formatter, splitter, standard-log channel). Every message text and source passes
// through BoundLogText (v_LogText.h) before it is formatted, so a message is one line of bounded
// length whatever outside text it holds.
Poco::Logger& GetLogger(const std::string& name);

// The framework's own logger "v".
Poco::Logger& GetFrameworkLogger();

// Adds a channel to the shared chain. Takes over the caller's reference.
void AddLogChannel(Poco::Channel* channel);

// Ends all logging for the rest of the process, after the lines being written have gone out.
// Called right before the process exits while other threads may still log.
void ShutdownLogging();

// The pattern of every log line.
extern const char* const kLogPattern;

// Counts by kind, kinds in the order of their first count, until taken. Any thread.
class KindTally {
public:
    void Add(const char* kind, uint64_t count);
    // "12 OSC messages, 3 Art-Net packets": each count, a blank and its kind; empty when nothing
    // was counted since the last call.
    std::string Take();

private:
    Poco::FastMutex mutex;
    std::vector<std::pair<std::string, uint64_t>> counts;
};

// Lines about what one input received (malformed datagrams, exceptions built from them): at
// most kLinesPerSecond of them a second are written, the rest are counted as left out under the
// kind ("lines about OSC datagrams") for TakeLeftOutLogLines. Any thread.
class ReceivedDataLog {
public:
    static const int kLinesPerSecond = 10;

    explicit ReceivedDataLog(const char* kind) : kind_(kind) {}
    ReceivedDataLog(const ReceivedDataLog&) = delete;
    ReceivedDataLog& operator=(const ReceivedDataLog&) = delete;

    // True when one more line may be written now; otherwise it is counted as left out.
    bool Allow();

private:
    const char* kind_;
    Poco::FastMutex mutex_;
    std::chrono::steady_clock::time_point windowStart_;
    int written_ = 0;
};

// The lines left out since the last call, as "29990 lines about OSC datagrams"; empty when none
// were. The frame loop logs them at most once a second.
std::string TakeLeftOutLogLines();

// Like AddLogChannel, for the log file: the lines logged before it (bounded, the first ones) are
// written to it first. Only the first such channel gets them.
void AddLogFileChannel(Poco::Channel* channel);

} // namespace v

// Logging with the level tested before the text is built.
#define V_LOG(logger, prio, text)                                                          \
    do {                                                                                   \
        Poco::Logger& v_log_l_ = (logger);                                                 \
        if (v_log_l_.getLevel() >= (prio)) {                                               \
            v_log_l_.log(Poco::Message(v_log_l_.name(), (text),                           \
                                       static_cast<Poco::Message::Priority>(prio),         \
                                       __FILE__, __LINE__));                               \
        }                                                                                  \
    } while (0)

// V_LOG for a line caused by received data, limited by a ReceivedDataLog (a pointer; null limits
// nothing).
#define V_LOG_RECEIVED(limit, logger, prio, text)                                         \
    do {                                                                                  \
        Poco::Logger& v_log_r_ = (logger);                                                \
        v::ReceivedDataLog* v_log_limit_ = (limit);                                       \
        if (v_log_r_.getLevel() >= (prio) && (!v_log_limit_ || v_log_limit_->Allow()))    \
            V_LOG(v_log_r_, prio, text);                                                  \
    } while (0)

#define V_LOG_FATAL(logger, text) V_LOG(logger, Poco::Message::PRIO_FATAL, text)
#define V_LOG_ERROR(logger, text) V_LOG(logger, Poco::Message::PRIO_ERROR, text)
#define V_LOG_WARNING(logger, text) V_LOG(logger, Poco::Message::PRIO_WARNING, text)
#define V_LOG_NOTICE(logger, text) V_LOG(logger, Poco::Message::PRIO_NOTICE, text)
#define V_LOG_INFO(logger, text) V_LOG(logger, Poco::Message::PRIO_INFORMATION, text)
#define V_LOG_DEBUG(logger, text) V_LOG(logger, Poco::Message::PRIO_DEBUG, text)

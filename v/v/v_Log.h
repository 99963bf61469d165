#pragma once

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/SimpleFileChannel.h>

#include <atomic>
#include <chrono>
#include <cstddef>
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

// Passes lines on to the log file until the file fails to open, write or rotate: that failure is
// reported once on the standard log stream at priority 3 as coming from the given source, and the
// file gets no further line. Logging never fails because of its file.
// The lines up to EndStart are the run's start: when the file reaches rotationBytes and the log
// goes on in its other file, that file begins with them again (at most kStartBytes of them, and
// at most three quarters of rotationBytes), so neither file loses the run's start however much
// follows.
class LogFileChannel : public Poco::Channel {
public:
    static constexpr std::size_t kStartBytes = 64 * 1024;

    // rotationBytes: the "rotation" size the file channel was given (0: it never rotates).
    LogFileChannel(Poco::SimpleFileChannel* file, uint64_t rotationBytes, const std::string& path,
                   const std::string& source);
    void log(const Poco::Message& msg) override;
    bool Failed() const { return failed_.load(); }
    // The lines written so far are the run's start.
    void EndStart();

protected:
    ~LogFileChannel() override;

private:
    // Writes the start again; the file rotates at its first line.
    void RepeatStart();

    // Released only while it never failed: a failed rotation can leave it unusable.
    Poco::SimpleFileChannel* file_;
    uint64_t rotationBytes_;
    std::string path_, source_;
    std::atomic<bool> failed_{false};
    Poco::FastMutex mutex_;
    std::vector<Poco::Message> start_;
    std::size_t startBytes_ = 0;
    bool keepingStart_ = true;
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
    // Kinds are plurals made with a final s ("OSC messages"): "1 OSC message, 3 OSC messages".
    KindTally() = default;
    // Kinds follow a noun given in both forms ("line", "lines" and "about X errors"): "1 line
    // about X errors, 3 lines about X errors".
    KindTally(const char* one, const char* many) : one(one), many(many) {}

    void Add(const char* kind, uint64_t count);
    // "12 OSC messages, 1 Art-Net packet": each count and what it counts, singular for one;
    // empty when nothing was counted since the last call.
    std::string Take();

private:
    const char* one = nullptr;
    const char* many = nullptr;
    Poco::FastMutex mutex;
    std::vector<std::pair<std::string, uint64_t>> counts;
};

// Lines about what one input received (malformed datagrams, exceptions built from them): at
// most kLinesPerSecond of them are written in any one second (any span of a second, wherever it
// starts), the rest are counted as left out under the kind ("about OSC datagrams") for
// TakeLeftOutLogLines. Any thread.
class ReceivedDataLog {
public:
    static const int kLinesPerSecond = 10;

    explicit ReceivedDataLog(const char* kind) : kind_(kind) {}
    ReceivedDataLog(const ReceivedDataLog&) = delete;
    ReceivedDataLog& operator=(const ReceivedDataLog&) = delete;

    // True when one more line may be written now; otherwise it is counted as left out.
    bool Allow();
    // The same at the given time; times given must not go back.
    bool Allow(std::chrono::steady_clock::time_point now);

private:
    bool AllowLocked(std::chrono::steady_clock::time_point now);

    const char* kind_;
    Poco::FastMutex mutex_;
    // When the last lines were written; next_ is the oldest once all are used.
    std::chrono::steady_clock::time_point written_[kLinesPerSecond];
    int used_ = 0;
    int next_ = 0;
};

// The lines left out since the last call, as "29990 lines about OSC datagrams, 1 line about X
// errors"; empty when none were. The frame loop logs them at most once a second.
std::string TakeLeftOutLogLines();

// Like AddLogChannel, for the log file: the lines logged before it (bounded, the first ones) are
// written to it first, and lines logged meanwhile by other threads follow them. Only the first
// such channel gets them.
void AddLogFileChannel(Poco::Channel* channel);

// The run's start-up lines end here (LogFileChannel::EndStart of the log file's channel).
void EndLogStart();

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

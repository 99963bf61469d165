#include "v/v_Log.h"

#include "v/v_LogText.h"

#include <Poco/AutoPtr.h>
#include <Poco/Format.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Mutex.h>
#include <Poco/NumberFormatter.h>
#include <Poco/PatternFormatter.h>
#include <Poco/RWLock.h>
#include <Poco/SplitterChannel.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <unordered_map>

namespace v {

const char* const kLogPattern = "[%L%H:%M:%S.%i][%q][%s] %t";

namespace {

// Process-wide and never destroyed: threads may still log while static objects are torn down
// at exit.
Poco::Mutex& SetupMutex() {
    static Poco::Mutex* m = new Poco::Mutex();
    return *m;
}

// Created once; both live until the process ends.
Poco::FormattingChannel* g_formatting = nullptr;
Poco::SplitterChannel* g_splitter = nullptr;

// Make sure the mutex exists before main() so that its first use is never racy.
struct SetupMutexInit {
    SetupMutexInit() { SetupMutex(); }
} g_setupMutexInit;

// Sits in front of the chain and makes each message one bounded line (BoundLogText). Once
// logging is shut down for the end of the process it drops every line, and it lets lines that
// are being written finish first: formatting uses static objects of the library (the time zone)
// that are destroyed when the process exits.
std::atomic<bool> g_closed{false};

Poco::RWLock& CloseLock() {
    static Poco::RWLock* lock = new Poco::RWLock();
    return *lock;
}

class GuardChannel : public Poco::Channel {
public:
    explicit GuardChannel(Poco::Channel* next) : next_(next) {}
    void log(const Poco::Message& msg) override {
        if (g_closed.load()) return;
        Poco::ScopedReadRWLock lock(CloseLock());
        if (g_closed.load()) return;
        // Every message becomes one bounded line, whatever outside text it carries. A single line
        // feed that ends the text is the line's own end (some messages of the program have one)
        // and stays.
        const std::string& text = msg.getText();
        const bool lineEnd = !text.empty() && text.back() == '\n';
        const std::string body = lineEnd ? text.substr(0, text.size() - 1) : std::string();
        const std::string& checked = lineEnd ? body : text;
        if (NeedsLogTextBound(checked) || NeedsLogTextBound(msg.getSource())) {
            Poco::Message bounded(msg);
            bounded.setText(BoundLogText(checked) + (lineEnd ? "\n" : ""));
            bounded.setSource(BoundLogText(msg.getSource()));
            next_->log(bounded);
            return;
        }
        next_->log(msg);
    }

private:
    Poco::Channel* next_;
};

// Keeps the first lines until the log file opens, then hands every line to it.
class EarlyLines : public Poco::Channel {
public:
    static const std::size_t kMaxLines = 256;

    void log(const Poco::Message& msg) override {
        Poco::FastMutex::ScopedLock lock(mutex_);
        if (next_) {
            next_->log(msg);
            return;
        }
        if (lines_.size() < kMaxLines) lines_.push_back(msg);
        else ++more_;
    }

    // Writes the lines kept to next, and says how many more there were; every later line goes
    // to next too. False when a channel was attached before.
    bool Attach(Poco::Channel* next, const std::function<Poco::Message(uint64_t)>& moreLine) {
        Poco::FastMutex::ScopedLock lock(mutex_);
        if (next_) return false;
        for (const Poco::Message& line : lines_) next->log(line);
        if (more_) next->log(moreLine(more_));
        lines_.clear();
        lines_.shrink_to_fit();
        next->duplicate();
        next_ = next;
        return true;
    }

private:
    Poco::FastMutex mutex_;
    std::vector<Poco::Message> lines_;
    uint64_t more_ = 0;
    // Never released: it lives as long as the chain.
    Poco::Channel* next_ = nullptr;
};

EarlyLines* g_early = nullptr;
LogFileChannel* g_logFile = nullptr;

// A line that did not pass through the shared chain, formatted as if it had.
Poco::Message Formatted(const std::string& source, const std::string& text, Poco::Message::Priority priority) {
    Poco::Message message(source, BoundLogText(text), priority);
    std::string line;
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter(kLogPattern));
    formatter->format(message, line);
    message.setText(line);
    return message;
}

KindTally& LeftOutLines() {
    static KindTally* tally = new KindTally("line", "lines");
    return *tally;
}

void BuildChain() {
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter(kLogPattern));
    g_formatting = new Poco::FormattingChannel(formatter);
    g_splitter = new Poco::SplitterChannel();
    g_formatting->setChannel(Poco::Channel::Ptr(g_splitter, true));
    CloseLock();
    Poco::Logger::root().setChannel(Poco::Channel::Ptr(new GuardChannel(g_formatting)));
    g_splitter->addChannel(Poco::Channel::Ptr(new DebugChannel()));
    g_early = new EarlyLines();
    g_splitter->addChannel(Poco::Channel::Ptr(g_early, true));
}

} // namespace

void DebugChannel::log(const Poco::Message& msg) {
    std::clog << msg.getText() << '\n';
    std::clog.flush();
}

LogFileChannel::LogFileChannel(Poco::SimpleFileChannel* file, uint64_t rotationBytes, const std::string& path,
                               const std::string& source)
    : file_(file), rotationBytes_(rotationBytes), path_(path), source_(source) {
    if (file_) file_->duplicate();
}

LogFileChannel::~LogFileChannel() {
    if (file_ && !failed_.load()) file_->release();
}

void LogFileChannel::EndStart() {
    Poco::FastMutex::ScopedLock lock(mutex_);
    keepingStart_ = false;
}

void LogFileChannel::RepeatStart() {
    file_->log(Formatted(source_, "The log goes on in this file; first, the lines this run started with:",
                         Poco::Message::PRIO_NOTICE));
    for (const Poco::Message& line : start_) file_->log(line);
    file_->log(Formatted(source_, "End of the lines this run started with.", Poco::Message::PRIO_NOTICE));
}

void LogFileChannel::log(const Poco::Message& msg) {
    if (failed_.load() || !file_) return;
    Poco::FastMutex::ScopedLock lock(mutex_);
    if (failed_.load()) return;
    std::string error;
    try {
        // The file rotates before the next line once it holds rotationBytes.
        if (rotationBytes_ > 0 && !start_.empty() && file_->size() >= rotationBytes_) RepeatStart();
        file_->log(msg);
        if (keepingStart_) {
            // Kept to at most three quarters of a file, so that the next one has room for more.
            const std::size_t bytes = msg.getText().size() + 1;
            const uint64_t room = rotationBytes_ > 0 ? std::min<uint64_t>(kStartBytes, rotationBytes_ / 4 * 3) : 0;
            if (startBytes_ + bytes <= room) {
                start_.push_back(msg);
                startBytes_ += bytes;
            } else {
                keepingStart_ = false;
            }
        }
        return;
    } catch (const Poco::Exception& e) {
        error = e.displayText();
    } catch (const std::exception& e) {
        error = e.what();
    }
    failed_.store(true);
    // Straight to the console: the shared chain may be busy with this very line.
    std::clog << Formatted(source_, Poco::format("Cannot access log file at '%s': %s", path_, error),
                           Poco::Message::PRIO_ERROR)
                     .getText()
              << '\n';
    std::clog.flush();
}

Poco::Logger& GetLogger(const std::string& name) {
    Poco::ScopedLock<Poco::Mutex> lock(SetupMutex());
    if (!g_formatting) BuildChain();
    // Loggers are cached here with a reference of our own: the library's logger map is torn down
    // by static destruction at exit, while other threads may still hold and use their loggers.
    static auto* cache = new std::unordered_map<std::string, Poco::Logger*>();
    auto it = cache->find(name);
    if (it != cache->end()) return *it->second;
    Poco::Logger& logger = Poco::Logger::get(name);
    logger.duplicate();
    cache->emplace(name, &logger);
    return logger;
}

void ShutdownLogging() {
    if (g_closed.load()) return;
    Poco::ScopedWriteRWLock lock(CloseLock());
    g_closed.store(true);
}

Poco::Logger& GetFrameworkLogger() { return GetLogger("v"); }

void AddLogChannel(Poco::Channel* channel) {
    if (!channel) return;
    GetLogger("v");
    Poco::ScopedLock<Poco::Mutex> lock(SetupMutex());
    g_splitter->addChannel(Poco::Channel::Ptr(channel));
}

void AddLogFileChannel(Poco::Channel* channel) {
    if (!channel) return;
    GetLogger("v");
    const bool attached = g_early->Attach(channel, [](uint64_t more) {
        return Formatted("v", Poco::format("%?d more lines before the log file opened went to the standard log stream only.", more),
                         Poco::Message::PRIO_WARNING);
    });
    if (!attached) {
        AddLogChannel(channel);
        return;
    }
    channel->release();
    Poco::ScopedLock<Poco::Mutex> lock(SetupMutex());
    if (!g_logFile) g_logFile = dynamic_cast<LogFileChannel*>(channel);
}

void EndLogStart() {
    LogFileChannel* file = nullptr;
    {
        Poco::ScopedLock<Poco::Mutex> lock(SetupMutex());
        file = g_logFile;
    }
    if (file) file->EndStart();
}

void KindTally::Add(const char* kind, uint64_t count) {
    if (count == 0) return;
    if (!kind) kind = "values";
    Poco::FastMutex::ScopedLock lock(mutex);
    for (auto& entry : counts) {
        if (entry.first == kind) {
            entry.second += count;
            return;
        }
    }
    counts.emplace_back(kind, count);
}

std::string KindTally::Take() {
    Poco::FastMutex::ScopedLock lock(mutex);
    std::string text;
    for (auto& entry : counts) {
        if (entry.second == 0) continue;
        if (!text.empty()) text += ", ";
        text += Poco::NumberFormatter::format(entry.second);
        text += ' ';
        const bool single = entry.second == 1;
        if (one) {
            text += single ? one : many;
            text += ' ';
            text += entry.first;
        } else if (single && entry.first.size() > 1 && entry.first.back() == 's') {
            text.append(entry.first, 0, entry.first.size() - 1);
        } else {
            text += entry.first;
        }
        entry.second = 0;
    }
    return text;
}

bool ReceivedDataLog::AllowLocked(std::chrono::steady_clock::time_point now) {
    // The line a full set of lines ago must be a second old: no span of a second holds more.
    if (used_ == kLinesPerSecond && now - written_[next_] < std::chrono::seconds(1)) return false;
    written_[next_] = now;
    next_ = (next_ + 1) % kLinesPerSecond;
    if (used_ < kLinesPerSecond) ++used_;
    return true;
}

bool ReceivedDataLog::Allow(std::chrono::steady_clock::time_point now) {
    {
        Poco::FastMutex::ScopedLock lock(mutex_);
        if (AllowLocked(now)) return true;
    }
    LeftOutLines().Add(kind_, 1);
    return false;
}

bool ReceivedDataLog::Allow() {
    {
        Poco::FastMutex::ScopedLock lock(mutex_);
        // Read under the lock, so that the times of all callers are in order.
        if (AllowLocked(std::chrono::steady_clock::now())) return true;
    }
    LeftOutLines().Add(kind_, 1);
    return false;
}

std::string TakeLeftOutLogLines() { return LeftOutLines().Take(); }

} // namespace v

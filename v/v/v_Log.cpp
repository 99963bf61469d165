#include "v/v_Log.h"

#include "v/v_LogText.h"

#include <Poco/AutoPtr.h>
#include <Poco/Format.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Mutex.h>
#include <Poco/PatternFormatter.h>
#include <Poco/RWLock.h>
#include <Poco/SplitterChannel.h>

#include <atomic>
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

void BuildChain() {
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter(kLogPattern));
    g_formatting = new Poco::FormattingChannel(formatter);
    g_splitter = new Poco::SplitterChannel();
    g_formatting->setChannel(Poco::Channel::Ptr(g_splitter, true));
    CloseLock();
    Poco::Logger::root().setChannel(Poco::Channel::Ptr(new GuardChannel(g_formatting)));
    g_splitter->addChannel(Poco::Channel::Ptr(new DebugChannel()));
}

} // namespace

void DebugChannel::log(const Poco::Message& msg) {
    std::clog << msg.getText() << '\n';
    std::clog.flush();
}

LogFileChannel::LogFileChannel(Poco::Channel* file, const std::string& path, const std::string& source)
    : file_(file), path_(path), source_(source) {
    if (file_) file_->duplicate();
}

void LogFileChannel::log(const Poco::Message& msg) {
    if (failed_.load() || !file_) return;
    Poco::FastMutex::ScopedLock lock(mutex_);
    if (failed_.load()) return;
    std::string error;
    try {
        file_->log(msg);
        return;
    } catch (const Poco::Exception& e) {
        error = e.displayText();
    } catch (const std::exception& e) {
        error = e.what();
    }
    failed_.store(true);
    // Straight to the console: the shared chain may be busy with this very line.
    Poco::Message report(source_, BoundLogText(Poco::format("Cannot access log file at '%s': %s", path_, error)),
                         Poco::Message::PRIO_ERROR);
    std::string line;
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter(kLogPattern));
    formatter->format(report, line);
    std::clog << line << '\n';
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

} // namespace v

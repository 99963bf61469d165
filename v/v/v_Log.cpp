#include "v/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Mutex.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SplitterChannel.h>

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

void BuildChain() {
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter(kLogPattern));
    g_formatting = new Poco::FormattingChannel(formatter);
    g_splitter = new Poco::SplitterChannel();
    g_formatting->setChannel(Poco::Channel::Ptr(g_splitter, true));
    Poco::Logger::root().setChannel(Poco::Channel::Ptr(g_formatting, true));
    g_splitter->addChannel(Poco::Channel::Ptr(new DebugChannel()));
}

} // namespace

void DebugChannel::log(const Poco::Message& msg) {
    std::clog << msg.getText() << '\n';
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

Poco::Logger& GetFrameworkLogger() { return GetLogger("v"); }

void AddLogChannel(Poco::Channel* channel) {
    if (!channel) return;
    GetLogger("v");
    Poco::ScopedLock<Poco::Mutex> lock(SetupMutex());
    g_splitter->addChannel(Poco::Channel::Ptr(channel));
}

} // namespace v

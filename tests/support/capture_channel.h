#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mqtest {

// Keeps the text of every message logged to it.
class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        lines.push_back(msg.getText());
        priorities.push_back(msg.getPriority());
    }
    std::vector<std::string> Lines() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        return lines;
    }
    std::vector<int> Priorities() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        return priorities;
    }
    bool Contains(const std::string& line) {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void Clear() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        lines.clear();
        priorities.clear();
    }

private:
    Poco::Mutex mutex;
    std::vector<std::string> lines;
    std::vector<int> priorities;
};

// Routes one logger to a capture channel at the given level for the life of this object, then
// puts its channel and level back.
class ScopedCapture {
public:
    ScopedCapture(Poco::Logger& logger, int level)
        : logger(logger), oldChannel(logger.getChannel()), oldLevel(logger.getLevel()),
          capture(new CaptureChannel()) {
        logger.setChannel(capture);
        logger.setLevel(level);
    }
    ~ScopedCapture() {
        logger.setChannel(oldChannel);
        logger.setLevel(oldLevel);
    }
    CaptureChannel& operator*() { return *capture; }
    CaptureChannel* operator->() { return capture.get(); }

private:
    Poco::Logger& logger;
    Poco::Channel::Ptr oldChannel;
    int oldLevel;
    Poco::AutoPtr<CaptureChannel> capture;
};

} // namespace mqtest

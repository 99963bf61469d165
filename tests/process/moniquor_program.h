#pragma once

// The real program started with an argument vector and extra environment, its standard error
// collected by a reader thread; ended with SIGTERM through its regular exit.

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mqtest {

class MoniquorProgram {
public:
    MoniquorProgram(const std::string& home, const Poco::Process::Env& extra, const std::vector<std::string>& args) {
        Poco::Process::Env env = extra;
        env["HOME"] = home;
        env["ASAN_OPTIONS"] = "detect_leaks=0";
        handle_.reset(new Poco::ProcessHandle(Poco::Process::launch(MQ_MONIQUOR_EXE, args, home, nullptr, nullptr, &err_, env)));
        reader_ = std::thread([this] {
            Poco::PipeInputStream in(err_);
            std::string line;
            while (std::getline(in, line)) {
                std::lock_guard<std::mutex> lock(mutex_);
                stderr_ += line + "\n";
            }
        });
    }
    MoniquorProgram(const MoniquorProgram&) = delete;
    MoniquorProgram& operator=(const MoniquorProgram&) = delete;
    ~MoniquorProgram() { Stop(); }

    std::string Stderr() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stderr_;
    }
    std::size_t Count(const std::string& text) {
        const std::string err = Stderr();
        std::size_t n = 0;
        for (std::size_t p = err.find(text); p != std::string::npos; p = err.find(text, p + 1)) ++n;
        return n;
    }
    // Waits until the text appears at least n times, or the program ends.
    bool WaitFor(const std::string& text, int seconds, std::size_t n = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Count(text) >= n) return true;
            if (Poll() != -1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Count(text) >= n;
    }
    // Waits until the program ends by itself; false while it still runs after the time.
    bool WaitForExit(int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (Poll() == -1) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    // The status, or -1 when it had to be killed.
    int Stop() {
        if (done_) return rc_;
        done_ = true;
        if (Poll() == -1) ::kill(handle_->id(), SIGTERM);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Poll() == -1 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!exited_) {
            Poco::Process::kill(*handle_);
            handle_->wait();
        }
        reader_.join();
        return rc_;
    }

private:
    // The exit status once the program has ended (a process is reaped once), else -1.
    int Poll() {
        if (!exited_) {
            const int rc = handle_->tryWait();
            if (rc == -1) return -1;
            rc_ = rc;
            exited_ = true;
        }
        return rc_;
    }

    std::unique_ptr<Poco::ProcessHandle> handle_;
    Poco::Pipe err_;
    std::thread reader_;
    std::mutex mutex_;
    std::string stderr_;
    bool done_ = false;
    bool exited_ = false;
    int rc_ = -1;
};

} // namespace mqtest

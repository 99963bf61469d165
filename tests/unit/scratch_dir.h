/*
 * Creates a uniquely named directory under TMPDIR, or /tmp when TMPDIR is unset or empty, and
 * deletes it with all its contents on destruction. Path and File give paths inside it, and copying
 * is deleted, so only one object removes a given directory.
 */
#pragma once

#include <Poco/File.h>

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with its contents.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mq-test-XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable,
        // NUL-terminated buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buffer.data();
    }
    ~ScratchDir() {
        // Any removal error is swallowed, so the destructor never throws.
        try {
            Poco::File(path_).remove(true);
        } catch (...) {
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

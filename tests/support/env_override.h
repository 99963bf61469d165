#pragma once

#include <Poco/Environment.h>

#include <cstdlib>
#include <string>

namespace mqtest {

// Sets an environment variable for the life of the object, then puts back what was there.
class EnvOverride {
public:
    EnvOverride(const std::string& name, const std::string& value)
        : name_(name), had_(Poco::Environment::has(name)), old_(Poco::Environment::get(name, "")) {
        Poco::Environment::set(name, value);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;
    ~EnvOverride() {
        if (had_)
            Poco::Environment::set(name_, old_);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    bool had_;
    std::string old_;
};

} // namespace mqtest

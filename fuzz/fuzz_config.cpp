// The settings text and the command line as the program takes them at start: the application's
// store with its defaults takes a settings text (as read from "app.cfg", with the check for what
// could not be used), then the properties text made from the command-line arguments. The input is
// the settings text, then a zero byte, then the arguments, each ended by a zero byte as in an
// argument vector.

#include "MQCommandLine.h"
#include "MQConfigKeys.h"

#include "v/v_Config.h"
#include "v/v_Log.h"

#include <Poco/AutoPtr.h>
#include <Poco/Logger.h>
#include <Poco/NullChannel.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Every line is formatted (the failure lines too) and dropped.
Poco::Logger& Quiet(const std::string& name) {
    Poco::Logger& logger = v::GetLogger(name);
    logger.setChannel(Poco::Channel::Ptr(new Poco::NullChannel()));
    logger.setLevel(Poco::Message::PRIO_TRACE);
    return logger;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Poco::Logger& log = Quiet("mq");
    static Poco::Logger& configLog = Quiet("v.Config");
    (void)configLog;

    const char* bytes = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::string text(bytes, nul ? static_cast<std::size_t>(nul - bytes) : size);
    std::vector<std::string> arguments;
    if (nul) {
        const char* p = nul + 1;
        const char* end = bytes + size;
        while (p < end) {
            const char* e = static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
            if (!e) e = end;
            arguments.emplace_back(p, static_cast<std::size_t>(e - p));
            p = e + 1;
        }
    }

    v::Config config;
    MQSetConfigDefaults(config);
    MQSetConfigRules(config);
    std::vector<std::string> keys = config.GetKeys();
    std::sort(keys.begin(), keys.end());

    // A fault names a line of the text and what was wrong there.
    const v::Config::Fault fault = config.LoadText(text, {});
    const std::size_t textLines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                              static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
    Check((fault.line == 0) == fault.reason.empty());
    Check(fault.line <= textLines);
    const std::string properties = MQCommandLineProperties(config.GetKeys(), arguments, log);
    // One "key: value" line per accepted argument, for a known key.
    std::istringstream lines(properties);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const std::size_t colon = line.find(": ");
        Check(colon != std::string::npos);
        Check(std::binary_search(keys.begin(), keys.end(), line.substr(0, colon)));
    }
    Check(count <= arguments.size());
    config.LoadFromString(properties, {});

    // Taking settings never adds or removes a key, and every value still reads back.
    std::vector<std::string> after = config.GetKeys();
    std::sort(after.begin(), after.end());
    Check(after == keys);
    for (const std::string& key : keys) (void)config.Get<std::string>(key, "");
    return 0;
}

/*
 * Converts command-line arguments into properties text by registering one Poco option per config
 * key, each needing a value, and letting Poco's Unix-style OptionProcessor match each argument in
 * turn. A matched argument becomes a "name: value" line with its value escaped. An argument that
 * Poco rejects is logged and dropped, and the remaining arguments are still processed.
 */
#include "MQCommandLine.h"

#include "v/v_Log.h"

#include <Poco/Format.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionException.h>
#include <Poco/Util/OptionProcessor.h>
#include <Poco/Util/OptionSet.h>

#include <algorithm>

namespace {
// Values go into properties text: escape what the reader would take as a line end or an escape.
std::string EscapeValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    // Backslashes are doubled so that a literal backslash followed by n stays two characters and
    // is not read back as an escaped line feed.
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}
} // namespace

std::string MQCommandLineProperties(std::vector<std::string> keys, const std::vector<std::string>& arguments,
                                    Poco::Logger& log) {
    std::sort(keys.begin(), keys.end());
    Poco::Util::OptionSet options;
    for (const std::string& key : keys) {
        options.addOption(Poco::Util::Option(key, "", "", false).repeatable(false).argument("value", true));
    }
    Poco::Util::OptionProcessor processor(options);
    processor.setUnixStyle(true);
    std::string buffer;
    for (const std::string& argument : arguments) {
        std::string name, value;
        try {
            // A line is written only when Poco accepts the argument and names the option.
            // Arguments it does not treat as options add nothing.
            if (processor.process(argument, name, value) && !name.empty()) buffer += name + ": " + EscapeValue(value) + "\n";
        } catch (const Poco::Exception& e) {
            V_LOG_ERROR(log, Poco::format("Error processing argument: %s: '%s'", std::string(e.what()), argument));
        }
    }
    return buffer;
}

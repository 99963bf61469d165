#include "v/v_Config.h"

#include "v/v_File.h"
#include "v/v_Log.h"
#include "v/v_Notification.h"
#include "v/v_UTF8.h"

#include <Poco/AutoPtr.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace v {

namespace {

// The exception's full text: its kind, and for the file errors the path and the reason.
std::string Describe(const std::exception& e) {
    if (const auto* poco = dynamic_cast<const Poco::Exception*>(&e)) return poco->displayText();
    return e.what();
}

// "path: reason" for an error number.
std::string DescribeError(const std::string& path, int error) {
    return path + ": " + std::error_code(error, std::generic_category()).message();
}

// Whether the path names a symbolic link that does not lead to anything (a broken link, a loop);
// the error of following it in error.
bool IsUnresolvableLink(const std::string& path, int& error) {
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    if (::stat(path.c_str(), &st) == 0) return false;
    error = errno;
    return true;
}

// White space as the properties parser skips it.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Counts lines the way the text is read: a line feed, a carriage return and the pair of both each
// end one.
class LineCounter {
public:
    explicit LineCounter(const std::string& text) : text_(text) {}
    // Steps over the byte at i.
    void Step(std::size_t& i) {
        const char c = text_[i++];
        if (c == '\n' || (c == '\r' && (i >= text_.size() || text_[i] != '\n'))) ++line_;
    }
    std::size_t Line() const { return line_; }

private:
    const std::string& text_;
    std::size_t line_ = 1;
};

// The line of the byte at offset.
std::size_t LineOf(const std::string& text, std::size_t offset) {
    LineCounter lines(text);
    for (std::size_t i = 0; i < offset;) lines.Step(i);
    return lines.Line();
}

std::string TrimSpace(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && IsSpace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && IsSpace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Walks the entries of properties text as the parser reads them: blank and comment lines are
// skipped, a key runs to ':', '=' or the line's end, and a value to the line's end, to a zero byte,
// or on over a line that ends with a backslash. Calls fn(key, line, hasSeparator) for each entry,
// line being where it starts.
template <typename Fn>
void ForEachEntry(const std::string& text, Fn fn) {
    const std::size_t n = text.size();
    LineCounter lines(text);
    std::size_t i = 0;
    while (i < n) {
        while (i < n && IsSpace(static_cast<unsigned char>(text[i]))) lines.Step(i);
        if (i >= n) break;
        const std::size_t line = lines.Line();
        if (text[i] == '#' || text[i] == '!') {
            while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
            continue;
        }
        const std::size_t keyBegin = i;
        while (i < n && text[i] != '=' && text[i] != ':' && text[i] != '\r' && text[i] != '\n') ++i;
        const std::string key = TrimSpace(text, keyBegin, i);
        const bool separator = i < n && (text[i] == '=' || text[i] == ':');
        if (separator) {
            ++i;
            while (i < n) {
                const char c = text[i];
                if (c == '\\') {
                    if (i + 1 >= n) {
                        i = n;
                        break;
                    }
                    const char next = text[i + 1];
                    if (next == '\r' || next == '\n') {
                        ++i;
                        lines.Step(i);
                        if (next == '\r' && i < n && text[i] == '\n') lines.Step(i);
                        continue;
                    }
                    i += 2;
                    if (next == '\0') break;
                    continue;
                }
                if (c == '\n' || c == '\r') {
                    lines.Step(i);
                    break;
                }
                ++i;
                if (c == '\0') break;
            }
        }
        fn(key, line, separator);
    }
}

} // namespace

Config::Config() : logger(GetLogger("v.Config")) {}

std::vector<std::string> Config::GetKeys() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    std::vector<std::string> keys;
    keys.reserve(values.size());
    for (const auto& entry : values) keys.push_back(entry.first);
    return keys;
}

bool Config::Has(const std::string& key) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return values.find(key) != values.end();
}

void Config::Remove(const std::string& key) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    values.erase(key);
}

void Config::AddObserver(NotificationQueue* queue) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    observers.push_back(queue);
}

void Config::RemoveObserver(NotificationQueue* queue) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    auto it = std::find(observers.begin(), observers.end(), queue);
    if (it != observers.end()) observers.erase(it);
}

void Config::SetNotificationsEnabled(bool enabled) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    notificationsEnabled = enabled;
}

bool Config::GetNotificationsEnabled() {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    return notificationsEnabled;
}

void Config::SetRule(const std::string& key, std::function<bool(const std::string& text)> accepts,
                     const std::string& what) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    rules[key] = Rule{std::move(accepts), what};
}

void Config::NotifyObservers(const std::string& key) {
    for (NotificationQueue* queue : observers) queue->Post(new ConfigNotification(key));
}

void Config::Load(const std::string& path, const AliasMap& aliases) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, Poco::format("Loading Config: '%s'...", path));
    int linkError = 0;
    if (IsUnresolvableLink(path, linkError)) {
        const Poco::FileException error(DescribeError(path, linkError) + " (a symbolic link that cannot be followed)");
        V_LOG_ERROR(logger, Poco::format("Loading Config: FAILED: '%s'", error.displayText()));
        V_LOG_NOTICE(logger, "Loading Config: DONE!");
        return;
    }
    if (!path.empty() && !Poco::File(path).exists()) {
        V_LOG_NOTICE(logger, "File does not exist... bailing!");
        return;
    }
    try {
        // Read first and parse the text: the parser reads a stream until its end and never gets
        // there on a stream that fails (a directory, for one).
        const Fault found = LoadText(ReadFile(path), aliases);
        if (found.line != 0) {
            faultyPath = path;
            fault = found;
        } else if (faultyPath == path) {
            faultyPath.clear();
        }
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Loading Config: FAILED: '%s'", Describe(e)));
    }
    V_LOG_NOTICE(logger, "Loading Config: DONE!");
}

void Config::LoadFromString(const std::string& text, const AliasMap& aliases) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, "Loading Config from string: ...");
    try {
        LoadText(text, aliases);
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Loading Config: FAILED: '%s'", Describe(e)));
    }
    V_LOG_NOTICE(logger, "Loading Config from string: DONE!");
}

Config::Fault Config::LoadText(const std::string& text, const AliasMap& aliases) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    std::istringstream in(text);
    Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config = new Poco::Util::PropertyFileConfiguration(in);
    std::vector<std::string> failedNames;
    Apply(*config, aliases, &failedNames);

    Fault first;
    auto note = [&first](std::size_t line, const std::string& reason) {
        if (first.line == 0 || line < first.line) first = Fault{line, reason};
    };
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) note(LineOf(text, zero), "a zero byte");
    const auto invalid = utf8::find_invalid(text.begin(), text.end());
    if (invalid != text.end()) note(LineOf(text, static_cast<std::size_t>(invalid - text.begin())), "bytes that are not UTF-8 text");

    // The file names a key by itself or by its alias.
    std::unordered_set<std::string> known;
    for (const auto& alias : aliases) known.insert(alias.second);
    const std::unordered_set<std::string> failed(failedNames.begin(), failedNames.end());
    std::unordered_map<std::string, std::size_t> failedLines;  // the last entry of a name counts
    bool anyEntry = false, anyKnown = false;
    std::size_t firstEntryLine = 0;
    ForEachEntry(text, [&](const std::string& key, std::size_t line, bool separator) {
        if (!anyEntry) firstEntryLine = line;
        anyEntry = true;
        if (key.empty()) note(line, "no key");
        else if (!separator) note(line, "no ':' or '=' after the key");
        if (!anyKnown) anyKnown = values.count(key) != 0 || known.count(key) != 0;
        if (failed.count(key) != 0) failedLines[key] = line;
    });
    for (const std::string& name : failedNames) {
        auto line = failedLines.find(name);
        note(line != failedLines.end() ? line->second : 1, "the value of '" + name + "' does not convert");
    }
    if (anyEntry && !anyKnown) note(firstEntryLine, "no known key");
    return first;
}

void Config::ApplyConfiguration(const Poco::Util::AbstractConfiguration& config,
                                const AliasMap& aliases) {
    Apply(config, aliases, nullptr);
}

void Config::Apply(const Poco::Util::AbstractConfiguration& config, const AliasMap& aliases,
                   std::vector<std::string>* failed) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    for (auto& entry : values) {
        const std::string& key = entry.first;
        Poco::Dynamic::Var& held = entry.second;
        std::string name = key;
        if (!config.hasProperty(name)) {
            auto alias = aliases.find(key);
            if (alias != aliases.end()) name = alias->second;
        }
        if (!config.hasProperty(name) || held.isEmpty()) continue;
        const auto rule = rules.find(key);
        // Converted text that the key's rule refuses leaves the held value.
        auto refused = [&]() {
            if (rule == rules.end()) return false;
            const std::string text = config.getRawString(name);
            if (rule->second.accepts && rule->second.accepts(text)) return false;
            V_LOG_WARNING(logger, Poco::format("The setting %s=%s is not %s; it stays %s.", name, text, rule->second.what,
                                               held.convert<std::string>()));
            return true;
        };

        try {
            if (held.isBoolean()) {
                const bool value = config.getBool(name);
                if (refused() || held.convert<bool>() == value) continue;
                held = value;
            } else if (held.isString()) {
                std::string value = config.getRawString(name);
                // Text is UTF-8 in the store, so that a save never writes what the next load
                // finds at fault.
                if (!UTF8IsValid(value)) {
                    value = UTF8ReplaceInvalid(value);
                    V_LOG_WARNING(logger, Poco::format("Processing Config: '%s': bytes that are not UTF-8 text were "
                                                       "replaced by U+FFFD",
                                                       name));
                }
                if (refused() || held.convert<std::string>() == value) continue;
                held = value;
            } else if (held.isInteger() && held.isSigned()) {
                const int value = config.getInt(name);
                if (refused() || held.convert<int>() == value) continue;
                held = value;
            } else if (held.isInteger()) {
                const unsigned int value = config.getUInt(name);
                if (refused() || held.convert<unsigned int>() == value) continue;
                held = value;
            } else if (held.isNumeric()) {
                const double value = config.getDouble(name);
                if (refused() || held.convert<double>() == value) continue;
                held = value;
            } else {
                continue;
            }
        } catch (const Poco::Exception& e) {
            V_LOG_ERROR(logger, Poco::format("Processing Config: FAILED: '%s': %s", name, e.displayText()));
            if (failed) failed->push_back(name);
            continue;
        } catch (const std::exception& e) {
            V_LOG_ERROR(logger, Poco::format("Processing Config: FAILED: '%s': %s", name, std::string(e.what())));
            if (failed) failed->push_back(name);
            continue;
        }
        if (notificationsEnabled) NotifyObservers(key);
    }
}

void Config::Save(const std::string& path) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    // Said once, at the first save.
    if (!unsavedPath.empty() && unsavedPath == path) return;
    V_LOG_NOTICE(logger, Poco::format("Saving Config: '%s'...", path));
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config =
            new Poco::Util::PropertyFileConfiguration();
        // An existing target must be a regular file this process may read (and, for the
        // replacement below, write in place); reading it first reports an unreadable one before
        // anything is written.
        if (path.empty()) throw Poco::FileNotFoundException("empty path");
        // A link is followed to its file and stays; one that leads nowhere is left alone.
        std::string target = path;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char* resolved = ::realpath(path.c_str(), nullptr);
            if (!resolved) {
                throw Poco::FileException(DescribeError(path, errno) + " (a symbolic link that cannot be followed)");
            }
            target = resolved;
            std::free(resolved);
        }
        const bool exists = Poco::File(target).exists();
        std::string existing;
        if (exists) existing = ReadFile(target);
        // Nothing is kept of a file that is not going to be replaced.
        CheckReplaceable(target);
        for (const auto& entry : values) {
            const Poco::Dynamic::Var& value = entry.second;
            if (value.isEmpty()) continue;
            if (value.isBoolean()) {
                config->setBool(entry.first, value.convert<bool>());
            } else if (value.isString()) {
                config->setString(entry.first, value.convert<std::string>());
            } else if (value.isInteger() && value.isSigned()) {
                config->setInt64(entry.first, value.convert<Poco::Int64>());
            } else if (value.isInteger()) {
                config->setUInt64(entry.first, value.convert<Poco::UInt64>());
            } else if (value.isNumeric()) {
                config->setDouble(entry.first, value.convert<double>());
            }
        }
        std::ostringstream out;
        config->save(out);
        // A file that could not be used is kept before it is replaced, with its mode; without a
        // copy it is not replaced this run.
        if (!faultyPath.empty() && faultyPath == path) {
            if (exists) {
                struct stat file;
                std::string kept;
                bool replacedOldest = false;
                try {
                    if (::stat(target.c_str(), &file) != 0) throw Poco::FileException(DescribeError(target, errno));
                    kept = KeepCopy(existing, path, file.st_mode, &replacedOldest);
                } catch (const std::exception& e) {
                    unsavedPath = path;
                    V_LOG_ERROR(logger, Poco::format("Saving Config: '%s' could not be used in full (line %s: %s) and no copy of it "
                                                     "could be kept: '%s'; settings are not saved this run.",
                                                     path, std::to_string(fault.line), fault.reason, Describe(e)));
                    return;
                }
                V_LOG_WARNING(logger, Poco::format("Saving Config: '%s' could not be used in full (line %s: %s); it was kept as '%s'%s.",
                                                   path, std::to_string(fault.line), fault.reason, kept,
                                                   std::string(replacedOldest ? ", in place of the oldest earlier copy" : "")));
            }
            faultyPath.clear();
        }
        ReplaceFile(out.str(), target);
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Saving Config: FAILED: '%s'", Describe(e)));
        return;
    }
    V_LOG_NOTICE(logger, "Saving Config: DONE!");
}

} // namespace v

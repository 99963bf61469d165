#include "v/v_Config.h"

#include "v/v_Log.h"
#include "v/v_Notification.h"

#include <Poco/AutoPtr.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Util/PropertyFileConfiguration.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace v {

namespace {

[[noreturn]] void ThrowFileError(const std::string& path, int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        throw Poco::FileAccessDeniedException(path, error);
    case EROFS:
    case ETXTBSY:
        throw Poco::FileReadOnlyException(path, error);
    case ENOENT:
    case ENOTDIR:
        throw Poco::FileNotFoundException(path, error);
    default:
        throw Poco::OpenFileException(path, error);
    }
}

// Opens the path without blocking (a FIFO or a device never holds the store's lock) and
// accepts nothing but a regular file.
int OpenRegularFile(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowFileError(path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Poco::FileException("Not a regular file", path);
    }
    return fd;
}

// The whole content of a regular file.
std::string ReadRegularFile(const std::string& path) {
    const int fd = OpenRegularFile(path, O_RDONLY);
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw Poco::ReadFileException(path, error);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Refuses a target that this process could not write in place: replacing it would overwrite
// a file the user made read-only or one that belongs to somebody else.
void CheckWritableInPlace(const std::string& path) {
    ::close(OpenRegularFile(path, O_WRONLY));
}

// Writes the bytes to a new file beside the target and renames it over the target, so the
// target holds either the old or the new text whatever happens meanwhile.
void ReplaceFileContents(const std::string& path, const std::string& bytes) {
    // Write through a symbolic link to the file it names.
    std::string target = path;
    char resolved[PATH_MAX];
    if (Poco::File(path).exists() && ::realpath(path.c_str(), resolved)) target = resolved;

    std::string pattern = target + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw Poco::CreateFileException("Cannot create file", target, errno);
    const std::string temp(name.data());

    auto fail = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw Poco::WriteFileException(what, target, error);
    };

    // The new file keeps the old one's mode and, where allowed, its owner.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (::fchmod(fd, st.st_mode & 07777) != 0) fail("Cannot set the mode of");
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // Only the owner (or a privileged process) can give the file away; it stays ours.
        }
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write file");
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail("Cannot write file");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw Poco::WriteFileException("Cannot write file", target, error);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw Poco::WriteFileException("Cannot replace file", target, error);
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

void Config::NotifyObservers(const std::string& key) {
    for (NotificationQueue* queue : observers) queue->Post(new ConfigNotification(key));
}

void Config::Load(const std::string& path, const AliasMap& aliases) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, Poco::format("Loading Config: '%s'...", path));
    if (!path.empty() && !Poco::File(path).exists()) {
        V_LOG_NOTICE(logger, "File does not exist... bailing!");
        return;
    }
    try {
        // Read first and parse the text: the parser reads a stream until its end and never gets
        // there on a stream that fails (a directory, for one).
        if (path.empty()) throw Poco::FileNotFoundException(path);
        std::istringstream in(ReadRegularFile(path));
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config =
            new Poco::Util::PropertyFileConfiguration(in);
        ApplyConfiguration(*config, aliases);
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Loading Config: FAILED: '%s'", std::string(e.what())));
    }
    V_LOG_NOTICE(logger, "Loading Config: DONE!");
}

void Config::LoadFromString(const std::string& text, const AliasMap& aliases) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, "Loading Config from string: ...");
    try {
        std::istringstream in(text);
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config =
            new Poco::Util::PropertyFileConfiguration(in);
        ApplyConfiguration(*config, aliases);
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Loading Config: FAILED: '%s'", std::string(e.what())));
    }
    V_LOG_NOTICE(logger, "Loading Config from string: DONE!");
}

void Config::ApplyConfiguration(const Poco::Util::AbstractConfiguration& config,
                                const AliasMap& aliases) {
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

        try {
            if (held.isBoolean()) {
                const bool value = config.getBool(name);
                if (held.convert<bool>() == value) continue;
                held = value;
            } else if (held.isString()) {
                const std::string value = config.getRawString(name);
                if (held.convert<std::string>() == value) continue;
                held = value;
            } else if (held.isInteger() && held.isSigned()) {
                const int value = config.getInt(name);
                if (held.convert<int>() == value) continue;
                held = value;
            } else if (held.isInteger()) {
                const unsigned int value = config.getUInt(name);
                if (held.convert<unsigned int>() == value) continue;
                held = value;
            } else if (held.isNumeric()) {
                const double value = config.getDouble(name);
                if (held.convert<double>() == value) continue;
                held = value;
            } else {
                continue;
            }
        } catch (const Poco::Exception& e) {
            V_LOG_ERROR(logger, Poco::format("Processing Config: FAILED: '%s': %s", name, e.displayText()));
            continue;
        } catch (const std::exception& e) {
            V_LOG_ERROR(logger, Poco::format("Processing Config: FAILED: '%s': %s", name, std::string(e.what())));
            continue;
        }
        if (notificationsEnabled) NotifyObservers(key);
    }
}

void Config::Save(const std::string& path) {
    Poco::ScopedLock<Poco::Mutex> lock(mutex);
    V_LOG_NOTICE(logger, Poco::format("Saving Config: '%s'...", path));
    try {
        Poco::AutoPtr<Poco::Util::PropertyFileConfiguration> config =
            new Poco::Util::PropertyFileConfiguration();
        // An existing target must be a regular file this process may read and write in place;
        // reading it first reports an unreadable one before anything is written.
        if (path.empty()) throw Poco::FileNotFoundException(path);
        if (Poco::File(path).exists()) {
            CheckWritableInPlace(path);
            std::istringstream in(ReadRegularFile(path));
            config->load(in);
        }
        config->clear();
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
        ReplaceFileContents(path, out.str());
    } catch (const std::exception& e) {
        V_LOG_ERROR(logger, Poco::format("Saving Config: FAILED: '%s'", std::string(e.what())));
    }
    V_LOG_NOTICE(logger, "Saving Config: DONE!");
}

} // namespace v

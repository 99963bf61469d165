#include "v/v_File.h"

#include "v/v_Platform.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/MemoryStream.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <random>
#include <fcntl.h>
#include <sstream>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace v {

std::string JoinPath(const std::string& base, const std::string& relative) {
    Poco::Path path(base);
    path.makeDirectory();
    path.append(Poco::Path(relative));
    return path.toString();
}

std::string JoinPathComponents(const std::string& base, const std::vector<std::string>& components) {
    std::string path = base;
    for (const std::string& component : components) path = JoinPath(path, component);
    return path;
}

bool IsFileReadable(const std::string& path) {
    Poco::File file(path);
    return file.exists() && file.isFile() && file.canRead();
}

bool IsFileWritable(const std::string& path) {
    Poco::File file(path);
    return file.exists() && file.isFile() && file.canWrite();
}

namespace {

// "path: reason" for an error number.
std::string Describe(const std::string& path, int error) {
    return path + ": " + std::error_code(error, std::generic_category()).message();
}

[[noreturn]] void ThrowOpenError(const std::string& path, int error) {
    const std::string text = Describe(path, error);
    switch (error) {
    case EACCES:
    case EPERM:
        throw Poco::FileAccessDeniedException(text, error);
    case EROFS:
    case ETXTBSY:
        throw Poco::FileReadOnlyException(text, error);
    case ENOENT:
    case ENOTDIR:
        throw Poco::FileNotFoundException(text, error);
    default:
        throw Poco::OpenFileException(text, error);
    }
}

// Opens the path without blocking (a FIFO or a device never stalls the caller) and accepts
// nothing but a regular file.
int OpenRegularFile(const std::string& path, int flags) {
    if (path.empty()) throw Poco::FileNotFoundException("empty path");
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowOpenError(path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowOpenError(path, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Poco::FileException(path + ": not a regular file");
    }
    return fd;
}

} // namespace

std::string ReadFile(const std::string& path) {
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
            throw Poco::ReadFileException(Describe(path, error), error);
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

void WriteFile(const std::string& text, const std::string& path) {
    Poco::FileOutputStream out(path, std::ios::out | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
}

void WriteFileBytes(const void* data, std::size_t size, const std::string& path) {
    Poco::FileOutputStream out(path, std::ios::out | std::ios::trunc);
    Poco::MemoryInputStream in(static_cast<const char*>(data), size);
    Poco::StreamCopier::copyStream(in, out, 8192);
    out.close();
}

namespace {

// Opens a new file "<target>.tmp-" and six letters or digits (the mode less the umask, closed on
// exec) and gives its name; -1 with errno set when none can be made.
int CreateReplacement(const std::string& target, std::string& name, mode_t mode) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> counter{0};
    std::mt19937 random(static_cast<unsigned>(std::random_device()()) ^ (counter++ * 2654435761u) ^
                        static_cast<unsigned>(::getpid()));
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + ".tmp-";
        for (int i = 0; i < 6; ++i) name += letters[pick(random)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Flushes the folder that holds the path to disk: 0, or the error. A file system that cannot
// sync a folder (EINVAL) has nothing more to flush.
int SyncFolderOf(const std::string& path) {
    Poco::Path parent = Poco::Path(path).parent();
    const std::string folder = parent.toString().empty() ? std::string(".") : parent.toString();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
    ::close(fd);
    return error;
}

} // namespace

namespace {

// Writes the bytes to a new file "<name>.tmp-" and six letters or digits beside name, with the
// given mode (-1: the mode a new file gets) and owner (when given and allowed), flushes it and
// renames it to target, which must be in the same folder; then flushes the folder. Errors name
// report.
void WriteByRename(const std::string& bytes, const std::string& name, const std::string& target, int mode,
                   const struct stat* owner, const std::string& report) {
    // Private until its mode is set, so nobody opens it before then; a new file gets 0644 less
    // the umask.
    std::string temp;
    const int fd = CreateReplacement(name, temp, mode >= 0 ? 0600 : 0644);
    if (fd < 0) {
        const int error = errno;
        throw Poco::CreateFileException(Describe(report, error), error);
    }

    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw Poco::WriteFileException(Describe(report, error), error);
    };

    if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode) & 07777) != 0) fail(errno);
    if (owner && (owner->st_uid != ::geteuid() || owner->st_gid != ::getegid()) &&
        ::fchown(fd, owner->st_uid, owner->st_gid) != 0) {
        // Only the owner (or a privileged process) can give the file away; it stays ours.
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw Poco::WriteFileException(Describe(report, error), error);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw Poco::WriteFileException(Describe(report, error), error);
    }
    // The rename lasts a power cut only once the folder is on disk too.
    const int error = SyncFolderOf(target);
    if (error != 0) throw Poco::WriteFileException(Describe(report, error), error);
}

} // namespace

namespace {

// The file ReplaceFile writes for path: the file a symbolic link names, or path itself. existed
// tells whether something is there, st what.
std::string ReplaceTarget(const std::string& path, struct stat& st, bool& existed) {
    if (path.empty()) throw Poco::FileNotFoundException("empty path");
    std::string target = path;
    char resolved[PATH_MAX];
    if (::stat(path.c_str(), &st) == 0 && ::realpath(path.c_str(), resolved)) target = resolved;
    existed = ::stat(target.c_str(), &st) == 0;
    return target;
}

// Refuses what this process could not or should not write in place: replacing it would overwrite
// something that is not a file at all, a file of somebody else, or one the user made read-only.
// Read-only is decided by the owner's write permission, so that a privileged process, which
// may open any file for writing, keeps to it as well.
void CheckReplaceableTarget(const std::string& target, const struct stat& st, bool existed) {
    if (!existed) return;
    if (!S_ISREG(st.st_mode)) throw Poco::FileException(target + ": not a regular file");
    if ((st.st_mode & S_IWUSR) == 0) ThrowOpenError(target, EACCES);
    ::close(OpenRegularFile(target, O_WRONLY));
}

} // namespace

void CheckReplaceable(const std::string& path) {
    struct stat st;
    bool existed = false;
    const std::string target = ReplaceTarget(path, st, existed);
    CheckReplaceableTarget(target, st, existed);
}

void ReplaceFile(const std::string& bytes, const std::string& path) {
    // Write through a symbolic link to the file it names.
    struct stat st;
    bool existed = false;
    const std::string target = ReplaceTarget(path, st, existed);
    CheckReplaceableTarget(target, st, existed);
    // The new file keeps the old one's mode and, where allowed, its owner.
    WriteByRename(bytes, target, target, existed ? static_cast<int>(st.st_mode & 07777) : -1, existed ? &st : nullptr,
                  target);
}

std::string KeepCopy(const std::string& bytes, const std::string& path, mode_t mode, bool* replacedOldest) {
    if (path.empty()) throw Poco::FileNotFoundException("empty path");
    if (replacedOldest) *replacedOldest = false;
    // The first free name; else the regular file among the names that was changed longest ago,
    // an earlier copy. A link or anything else at a name is left alone.
    std::string kept, oldest;
    struct timespec oldestTime {};
    for (int n = 0; n <= 9 && kept.empty(); ++n) {
        const std::string name = n == 0 ? path + ".bad" : path + ".bad." + std::to_string(n);
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0) {
            if (errno == ENOENT) kept = name;
            continue;
        }
        if (!S_ISREG(st.st_mode)) continue;
        if (oldest.empty() || st.st_mtim.tv_sec < oldestTime.tv_sec ||
            (st.st_mtim.tv_sec == oldestTime.tv_sec && st.st_mtim.tv_nsec < oldestTime.tv_nsec)) {
            oldest = name;
            oldestTime = st.st_mtim;
        }
    }
    if (kept.empty()) {
        if (oldest.empty()) throw Poco::CreateFileException(path + ".bad to " + path + ".bad.9: no name free for a copy");
        kept = oldest;
        if (replacedOldest) *replacedOldest = true;
    }
    WriteByRename(bytes, path, kept, static_cast<int>(mode & 07777), nullptr, kept);
    return kept;
}

namespace {

// name + ".tmp-" + six ASCII letters or digits, as ReplaceFile makes them.
bool IsReplaceLeftover(const std::string& entry, const std::string& name) {
    const std::string prefix = name + ".tmp-";
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(entry[i]);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

} // namespace

std::vector<std::string> RemoveReplaceLeftovers(const std::string& directory, const std::vector<std::string>& names) {
    std::vector<std::string> removed;
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return removed;
    const int dirFd = ::dirfd(dir);
    while (const struct dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        bool ours = false;
        for (const std::string& name : names) ours = ours || IsReplaceLeftover(entryName, name);
        struct stat st;
        if (!ours || ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0) removed.push_back(JoinPath(directory, entryName));
    }
    ::closedir(dir);
    return removed;
}

FileLockResult LockFileForProcess(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int openError = errno;
        struct stat st;
        // O_NOFOLLOW fails on any link as on a loop.
        if (openError == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            error = path + ": a symbolic link, which is not followed";
        else
            error = Describe(path, openError);
        return FileLockResult::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return FileLockResult::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int lockError = errno;
        ::close(fd);
        if (lockError == EWOULDBLOCK) return FileLockResult::HeldElsewhere;
        error = Describe(path, lockError);
        return FileLockResult::Failed;
    }
    // The descriptor stays open, and the lock held, until the process ends.
    return FileLockResult::Locked;
}

namespace {

// Creates a new directory only this user can enter, under the temporary directory.
std::string MakePrivateDirectory() {
    Poco::Path tmp(Poco::Path::temp());
    tmp.makeAbsolute();
    std::string pattern = Poco::Path(tmp).makeDirectory().toString() + "moniquor-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        throw Poco::CreateFileException("Cannot create a private temporary directory", pattern, errno);
    }
    return std::string(buffer.data());
}

} // namespace

void OpenTempFile(const std::string& name, const std::string& text) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        throw Poco::InvalidArgumentException("Not a plain file name", name);
    }
    const std::string dir = MakePrivateDirectory();
    Poco::TemporaryFile::registerForDeletion(dir);
    const std::string path = dir + "/" + name;

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw Poco::CreateFileException("Cannot create file", path, errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw Poco::WriteFileException("Cannot write file", path, error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) throw Poco::WriteFileException("Cannot write file", path, errno);

    OpenURL(path);
}

} // namespace v

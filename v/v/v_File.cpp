#include "v/v_File.h"

#include "v/v_Platform.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/MemoryStream.h>
#include <Poco/Path.h>
#include <Poco/StreamCopier.h>
#include <Poco/TemporaryFile.h>

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <stdlib.h>
#include <sys/stat.h>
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

std::string ReadFile(const std::string& path) {
    Poco::FileInputStream in(path, std::ios::in);
    std::string out;
    Poco::StreamCopier::copyToString(in, out, 8192);
    return out;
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

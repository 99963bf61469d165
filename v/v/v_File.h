#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace v {

// Appends relative to base, base taken as a directory; native form.
std::string JoinPath(const std::string& base, const std::string& relative);
std::string JoinPathComponents(const std::string& base, const std::vector<std::string>& components);

// True only for an existing regular file the process may read (write).
bool IsFileReadable(const std::string& path);
bool IsFileWritable(const std::string& path);

// The whole file as bytes. Only a regular file is read: the path is opened without blocking, so
// a FIFO or a device raises at once instead of stalling the caller. Errors name the path and the
// reason.
std::string ReadFile(const std::string& path);

// Creates or truncates the file and writes the bytes.
void WriteFile(const std::string& text, const std::string& path);
void WriteFileBytes(const void* data, std::size_t size, const std::string& path);

// Replaces the file's content as a whole: the bytes go to a new file beside it, named
// "<name>.tmp-" and six letters or digits, which is then renamed over it, so the file holds
// either the old or the new bytes whatever happens meanwhile. An existing target must be a
// regular file this process may write in place and whose owner may write it (a file without
// that permission is read-only, also for a privileged process); the new file keeps its mode
// (and, where allowed, its owner), and a file made anew gets mode 0644 less the umask. The
// bytes, then the folder after the rename, are flushed to disk before it returns. A symbolic
// link is followed to the file it names.
void ReplaceFile(const std::string& bytes, const std::string& path);

// Throws what ReplaceFile would throw for the path's target before writing anything: not a
// regular file, not writable in place, read-only.
void CheckReplaceable(const std::string& path);

// Keeps the bytes, a copy of the file at path, beside it with the given mode, at the first of
// "<path>.bad", "<path>.bad.1" ... "<path>.bad.9" that holds nothing. When none is free, the
// regular file among them that was changed longest ago (the oldest earlier copy) is replaced and
// replacedOldest, when given, is set; names that hold anything else (a link, a folder, a FIFO)
// are left alone. The copy goes to a new file (named as ReplaceFile names its own after path)
// that is then renamed into place, so nothing is ever written through a link. The name used;
// throws when no copy could be made.
std::string KeepCopy(const std::string& bytes, const std::string& path, mode_t mode, bool* replacedOldest = nullptr);

// Removes what ReplaceFile leaves behind when the process dies midway: regular files in the
// directory named after one of the names with ".tmp-" and six letters or digits. Nothing else is
// touched. The paths removed.
std::vector<std::string> RemoveReplaceLeftovers(const std::string& directory, const std::vector<std::string>& names);

// Takes an exclusive advisory lock (flock) on the file at the path, made (mode 0600) when missing,
// and keeps it until the process ends; a child program never inherits it. HeldElsewhere when
// another open of the file holds it; Failed, with the reason in error, when it cannot be taken.
enum class FileLockResult { Locked, HeldElsewhere, Failed };
FileLockResult LockFileForProcess(const std::string& path, std::string& error);

// Writes the text to a new file of that name inside a fresh private directory under the
// temporary directory and opens it with the desktop's opener. Every call makes its own file;
// the files are removed when the process ends.
void OpenTempFile(const std::string& name, const std::string& text);

} // namespace v

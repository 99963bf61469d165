#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace v {

// Appends relative to base, base taken as a directory; native form.
std::string JoinPath(const std::string& base, const std::string& relative);
std::string JoinPathComponents(const std::string& base, const std::vector<std::string>& components);

// True only for an existing regular file the process may read (write).
bool IsFileReadable(const std::string& path);
bool IsFileWritable(const std::string& path);

// The whole file as bytes; raises the file stream's error when it cannot be opened.
std::string ReadFile(const std::string& path);

// Creates or truncates the file and writes the bytes.
void WriteFile(const std::string& text, const std::string& path);
void WriteFileBytes(const void* data, std::size_t size, const std::string& path);

// Writes the text to a new file of that name inside a fresh private directory under the
// temporary directory and opens it with the desktop's opener. Every call makes its own file;
// the files are removed when the process ends.
void OpenTempFile(const std::string& name, const std::string& text);

} // namespace v

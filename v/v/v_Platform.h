#pragma once

#include <string>
#include <vector>

namespace v {

// Opens a URL or a file with the desktop's opener ("xdg-open", else "sensible-browser"),
// passed as a single argument; waits for the opener to return.
void OpenURL(const std::string& url);

// Operating-system facts.
std::string GetOSName();
std::string GetOSVersion();
std::string GetOSArchitecture();
int GetArchitectureBits();
std::string GetOSLanguage();

// Logs the title and the message and shows them in a modal box with one button.
void ShowMessageBox(const std::string& title, const std::string& message);

struct FileDialogFilter {
    std::string extension;
    std::string description;
};

struct FileDialogOptions {
    bool allowOverwrite = true;
    bool multiSelect = false;
    std::vector<FileDialogFilter> filters;
    std::string fileName;
    std::string directory;
};

// A modal save dialog titled "Save File"; the chosen path, or empty text when cancelled.
std::string ShowSaveFileDialog(const FileDialogOptions& options);

// Puts the text on the clipboard of the current window, with the platform's line endings.
bool SetClipboardText(const std::string& text);

} // namespace v

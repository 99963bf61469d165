#pragma once

#include <string>
#include <vector>

namespace v {

// The number of this platform: 5, Linux.
int GetPlatformType();

// Opens a URL or a file with the desktop's opener ("xdg-open", else "sensible-browser"),
// passed as a single argument, and returns without waiting for it. When neither can be started,
// an "Error" box says so. An address that begins with neither a scheme ("name:") nor "/" is
// refused and logged.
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

// A modal save dialog titled "Save File"; the chosen path, or empty text when cancelled. The two
// flags of the options are not used here.
std::string ShowSaveFileDialog(const FileDialogOptions& options);
// A modal open dialog titled "Open File", one file; the chosen path, or empty text when cancelled.
std::string ShowOpenFileDialog(const FileDialogOptions& options);

// The clipboard text with line feeds as line endings; false (text unchanged) when the clipboard
// holds no text. Main thread.
bool GetClipboardText(std::string& text);
// Puts the text on the clipboard with the platform's line endings; always true. Main thread.
bool SetClipboardText(const std::string& text);

// Services other platforms fill; here they only log.
void SetPreventSleep(bool enable);
void PromptForReview();
void Vibrate();
bool PlatformQueryTrue();
bool PlatformQueryFalse();
void PlatformHookNoOp();

} // namespace v

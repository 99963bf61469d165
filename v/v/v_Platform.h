#pragma once

#include <cstddef>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace v {

// The number of this platform: 5, Linux.
int GetPlatformType();

// Opens a URL or a file with the desktop's opener ("xdg-open", else "sensible-browser"),
// passed as a single argument, and returns without waiting for it. When neither can be started,
// an "Error" box says so; so does the same box, shown from the thread that reaps it, when the
// started opener ends with a non-zero status or by a signal (logged with the opener, the address
// and the status; the fallback is not tried then). An address that begins with neither a scheme
// ("name:") nor "/" is refused and logged.
void OpenURL(const std::string& url);

// Operating-system facts.
std::string GetOSName();
// Read once, then kept.
std::string GetOSVersion();
// The description read anew, with lsbRelease as the first source; one that has not ended after
// the limit is killed and counts as giving nothing. GetOSVersion reads it with
// "/usr/bin/lsb_release" and 2 s.
std::string ReadOSVersion(const std::string& lsbRelease, int limitMilliseconds);
std::string GetOSArchitecture();
int GetArchitectureBits();
std::string GetOSLanguage();

// Logs the title and the message and shows them in a box with one button, without waiting for
// it: the box stays until the user closes it, even after this process has ended.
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

// A save dialog titled "Save File" that the calling thread waits for; the chosen path, or empty
// text when cancelled. The two flags of the options are not used here.
std::string ShowSaveFileDialog(const FileDialogOptions& options);
// The same dialog without waiting for it: a thread of its own waits and hands the answer (the
// chosen path, or empty text when cancelled) to `answer`. One at a time: while one is open, a
// request is logged and refused (false). One still open when the process exits is closed then,
// unanswered.
bool ShowSaveFileDialogAsync(const FileDialogOptions& options, std::function<void(const std::string&)> answer);
// An open dialog titled "Open File", one file, waited for; the chosen path, or empty text when cancelled.
std::string ShowOpenFileDialog(const FileDialogOptions& options);

// The clipboard text with line feeds as line endings; false (text unchanged) when the clipboard
// holds no text, or its owner did not answer within ten seconds. Waits for the owner: the
// program's own paste reads with ReadClipboardTextAsync.
bool GetClipboardText(std::string& text);

// The most text a read of the clipboard takes.
constexpr std::size_t kClipboardReadLimit = 256u << 20;

// What a read of the clipboard found; the text has line feeds as line endings.
struct ClipboardContent {
    enum Status {
        Text,     // text holds it
        NoText,   // the clipboard is empty or holds no text
        TooLarge, // more text than the program takes (logged)
        NoAnswer, // its owner did not answer in time (logged)
        NoMemory, // the text could not be held (logged)
    };
    Status status = NoText;
    std::string text;
};
// Reads the clipboard without waiting for its owner: `done` runs once, on the clipboard's own
// thread, when the read ends; at the latest limit after this call (NoAnswer), whether the read
// waited behind others or its owner was still giving the text. False (done never runs) when there
// is no clipboard or too many reads are waiting already.
bool ReadClipboardTextAsync(std::function<void(ClipboardContent&&)> done,
                            std::chrono::milliseconds limit = std::chrono::milliseconds::max());

// Puts the text on the clipboard with the platform's line endings, for any program that pastes,
// however long it is; always true. Returns at once. Any thread.
bool SetClipboardText(const std::string& text);
// The same without a copy of the text.
bool SetClipboardText(std::string&& text);

// Hands the text we put on the clipboard to a clipboard manager, when one runs (waiting at most
// two seconds), so that it stays after the program ends; then closes the clipboard. Reads still
// waiting end with NoAnswer. At exit.
void CloseClipboard();

// Services other platforms fill; here they only log.
void SetPreventSleep(bool enable);
void PromptForReview();
void Vibrate();
bool PlatformQueryTrue();
bool PlatformQueryFalse();
void PlatformHookNoOp();

} // namespace v

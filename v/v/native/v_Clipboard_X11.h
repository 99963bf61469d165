#pragma once

// The X clipboard (the CLIPBOARD selection) on a connection and a thread of its own. It owns
// the selection for text copied here and answers every program that pastes it, in turn, large
// texts in pieces (INCR); it reads what other programs own, in pieces too, without the caller
// waiting. Another client never stalls or ends the program: each answer it owes has a deadline,
// and X errors on this connection are logged and end only the transfer they concern.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace v {
namespace x11 {

struct ClipboardRead {
    enum Status {
        Text,     // text holds the clipboard's text
        NoText,   // nothing owns the clipboard, or its owner has no text
        TooLarge, // more than the read limit
        NoAnswer, // the owner did not answer in time, or the connection failed
    };
    Status status = NoText;
    std::string text;
};

class Clipboard {
public:
    // How long another program may keep us waiting for each step of a transfer.
    static constexpr std::chrono::milliseconds kStepTimeout{5000};
    // Reads waiting at most; more are refused.
    static constexpr std::size_t kMaxPendingReads = 8;

    using ReadDone = std::function<void(ClipboardRead&&)>;

    // Connects to the named display (empty: $DISPLAY) and starts the thread; null when no
    // connection can be made (logged). A text longer than readLimit bytes is not read.
    static std::unique_ptr<Clipboard> Open(const std::string& displayName, std::size_t readLimit);
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Owns the clipboard with this text (UTF-8), its line endings made the platform's. Returns
    // at once.
    void SetText(std::string text);
    // Reads the clipboard's text; done runs once, on the clipboard's thread (or in Close). False
    // when refused (done never runs): too many reads waiting, or the connection failed.
    bool ReadText(ReadDone done);
    // Hands a text we own to a clipboard manager when one runs (waiting at most two seconds
    // for it), then closes the connection; reads still pending get NoAnswer.
    void Close();

    // Bytes one property change may carry on this server; larger texts go in pieces.
    std::size_t GetSingleTransferLimit() const;

    struct State;

private:
    Clipboard() = default;
    std::unique_ptr<State> state;
};

} // namespace x11
} // namespace v

#pragma once

// The X clipboard (the CLIPBOARD selection) on a connection and a thread of its own. It owns
// the selection for text copied here and answers every program that pastes it, many at once,
// texts over a modest size in pieces (INCR); it reads what other programs own, in pieces too,
// without the caller waiting. Another client never stalls or ends the program: each answer it
// owes has a deadline, answers are matched to the request they belong to, X errors on this
// connection are logged and end only the transfer they concern, and every line other programs
// can cause again and again is rate-limited.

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
        NoAnswer, // the owner did not answer in time, the connection failed, or the clipboard closed
        NoMemory, // the text could not be held (logged)
    };
    Status status = NoText;
    std::string text;
};

class Clipboard {
public:
    // How long another program may keep us waiting for each step of a transfer.
    static constexpr std::chrono::milliseconds kStepTimeout{5000};
    // How long a whole read may take, however steadily its owner answers.
    static constexpr std::chrono::seconds kReadTimeLimit{30};
    // How long handing the clipboard to a clipboard manager at the close may take, however
    // steadily the manager takes it.
    static constexpr std::chrono::seconds kHandOverLimit{10};
    // Reads waiting at most; more are refused.
    static constexpr std::size_t kMaxPendingReads = 8;
    // Programs served in pieces at once; a further one is refused.
    static constexpr std::size_t kMaxTransfers = 64;
    // Texts over this size go in pieces of this size: readers of the clipboard expect it.
    static constexpr std::size_t kPieceBytes = 256u << 10;

    using ReadDone = std::function<void(ClipboardRead&&)>;

    // Connects to the named display (empty: $DISPLAY) and starts the thread; null when no
    // connection can be made or the clipboard cannot be set up on it (logged once). A text longer
    // than readLimit bytes is not read. Tests may change the time limits.
    static std::unique_ptr<Clipboard> Open(const std::string& displayName, std::size_t readLimit,
                                           std::chrono::milliseconds stepTimeout = kStepTimeout,
                                           std::chrono::milliseconds readTimeLimit = kReadTimeLimit,
                                           std::chrono::milliseconds handOverLimit = kHandOverLimit);
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Every call below is safe from any thread, Close included, until the destructor.

    // Owns the clipboard with this text (UTF-8), its line endings made the platform's. Returns
    // at once; the text is moved, not copied. Does nothing after Close.
    void SetText(std::string text);
    // Reads the clipboard's text; done runs once, on the clipboard's thread (or in Close). False
    // when refused (done never runs): too many reads waiting, the connection failed, or closed.
    // The read ends with NoAnswer once limit has passed since this call, waiting behind other
    // reads included, and in any case once the read time limit has passed since it started.
    bool ReadText(ReadDone done, std::chrono::milliseconds limit = std::chrono::milliseconds::max());
    // Owns a text handed over just before, hands what it owns to a clipboard manager when one
    // runs, then closes the connection; reads not finished get NoAnswer, without a log line.
    // Later calls do nothing. The manager has two seconds to start, then each step of the
    // hand-over within the step timeout, all within the hand-over limit; a hand-over cut short
    // is logged.
    void Close();

    // Bytes one property change may carry on this server.
    std::size_t GetSingleTransferLimit() const;

    // Tests only: a text (or a list of targets) the clipboard's thread would allocate with more
    // bytes than this fails as if memory had run out (0, the default: no limit). Process-wide.
    static void SetAllocationLimitForTesting(std::size_t bytes);

    struct State;

private:
    Clipboard() = default;
    std::unique_ptr<State> state;
};

} // namespace x11
} // namespace v

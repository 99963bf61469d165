/*
 * A system clipboard for X11 over XCB, run on one background thread. Text given to SetText becomes
 * the CLIPBOARD selection once the server supplies a timestamp, and other programs' paste requests
 * are answered with one property write or with INCR pieces. ReadText queues asynchronous reads of
 * another owner's text, and each read ends in a callback. Callers touch only the mutex-guarded
 * fields of State and wake the thread through an eventfd; the Run loop owns the rest and takes
 * commands, starts reads, expires deadlines and handles one X event per pass. Close stops the
 * thread after an optional hand-over to a clipboard manager, answers leftover reads with NoAnswer
 * and releases the connection.
 */
#include "v/native/v_Clipboard_X11.h"

#include "v/native/v_X11Errors.h"
#include "v/v_Log.h"
#include "v/v_TextFile.h"
#include "v/v_UTF8.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <Poco/Format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace v {
namespace x11 {

namespace {

using Clock = std::chrono::steady_clock;

// How long a clipboard manager has to start taking what we own at the close.
constexpr std::chrono::seconds kManagerTimeout{2};
// Properties our reads take in turn, so that a late piece of an abandoned read meets no other.
constexpr int kReadProperties = 4;
// A property is read in blocks of this many bytes.
constexpr std::size_t kReplyBytes = 1u << 20;

// These are indexes into State::atoms. A_COUNT reserves kReadProperties slots starting at
// A_READ_PROPERTY, so with 4 read properties A_COUNT is A_READ_PROPERTY + 4.
enum AtomId {
    A_CLIPBOARD,
    A_TARGETS,
    A_MULTIPLE,
    A_TIMESTAMP,
    A_UTF8_STRING,
    A_TEXT,
    A_INCR,
    A_ATOM_PAIR,
    A_CLIPBOARD_MANAGER,
    A_SAVE_TARGETS,
    A_NULL,
    A_TIME_PROPERTY,
    A_READ_TIME_PROPERTY,
    A_READ_PROPERTY,
    A_COUNT = A_READ_PROPERTY + kReadProperties
};

// Open interns these names in this order, so each name's index must equal its AtomId, and the read
// properties take the last slots.
const char* const kAtomNames[A_COUNT] = {
    "CLIPBOARD",      "TARGETS",        "MULTIPLE",       "TIMESTAMP",         "UTF8_STRING",
    "TEXT",           "INCR",           "ATOM_PAIR",      "CLIPBOARD_MANAGER", "SAVE_TARGETS",
    "NULL",           "MQ_CLIPBOARD_TIME", "MQ_CLIPBOARD_READ_TIME", "MQ_CLIPBOARD_0", "MQ_CLIPBOARD_1",
    "MQ_CLIPBOARD_2", "MQ_CLIPBOARD_3"};

// Zero means no limit. The value is set only by SetAllocationLimitForTesting and is read
// atomically, because callers and the thread may reach it at once.
std::atomic<std::size_t> g_allocationLimit{0};

// Before a text or a list of that many bytes is allocated on the clipboard's thread.
void CheckAllocation(std::size_t bytes) {
    const std::size_t limit = g_allocationLimit.load();
    // Throwing bad_alloc sends a test limit down the same paths as a real allocation failure. With
    // a limit of 100, 101 bytes throw and 100 bytes pass.
    if (limit && bytes > limit) throw std::bad_alloc();
}

// Gives the core X request's name by its major opcode for log lines; any other opcode reads as
// "request".
const char* RequestName(uint8_t major) {
    switch (major) {
    case 1: return "CreateWindow";
    case 2: return "ChangeWindowAttributes";
    case 4: return "DestroyWindow";
    case 16: return "InternAtom";
    case 17: return "GetAtomName";
    case 18: return "ChangeProperty";
    case 19: return "DeleteProperty";
    case 20: return "GetProperty";
    case 22: return "SetSelectionOwner";
    case 23: return "GetSelectionOwner";
    case 24: return "ConvertSelection";
    case 25: return "SendEvent";
    default: return "request";
    }
}

// Names core error codes by table index. Any code past the table's end, such as 18, becomes "error
// 18".
std::string ErrorName(uint8_t code) {
    static const char* const names[] = {"Success",  "BadRequest", "BadValue",    "BadWindow",  "BadPixmap",
                                        "BadAtom",  "BadCursor",  "BadFont",     "BadMatch",   "BadDrawable",
                                        "BadAccess", "BadAlloc",  "BadColor",    "BadGC",      "BadIDChoice",
                                        "BadName",  "BadLength",  "BadImplementation"};
    if (code < sizeof names / sizeof names[0]) return names[code];
    return "error " + std::to_string(code);
}

// The text as ISO Latin-1 (the STRING type): code points above U+00FF become '?'.
std::string ToLatin1(const std::string& utf8) {
    // The input size is checked because the output never has more bytes than the input.
    CheckAllocation(utf8.size());
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            // Lead bytes 0xC2 and 0xC3 start the two-byte forms of U+0080 to U+00FF. For example,
            // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            i += 2;
        } else {
            // Any other lead byte, or a C2 or C3 at the very end, gives one '?', and its
            // continuation bytes are skipped, so a four-byte character becomes a single '?'.
            out += '?';
            ++i;
            while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

// Each byte of 0x80 or more becomes two UTF-8 bytes, so 0xE9 gives C3 A9. This is why Assemble
// adds one byte to its size for each such byte.
void AppendFromLatin1(const std::string& latin1, std::string& out) {
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

} // namespace

// Holds everything the clipboard thread works with. Open sets the first group, callers touch only
// the fields guarded by mutex, and the thread alone uses the rest.
struct Clipboard::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t atoms[A_COUNT] = {};
    // The largest property payload sent in one request, derived in Open from the server's maximum
    // request length.
    std::size_t singleLimit = 0;
    // The largest text a read accepts, in bytes; past it, TakeProperty ends the read with
    // TooLarge.
    std::size_t readLimit = 0;
    std::chrono::milliseconds stepTimeout{kStepTimeout};
    std::chrono::milliseconds readTimeLimit{kReadTimeLimit};
    std::chrono::milliseconds handOverLimit{kHandOverLimit};
    // An eventfd that callers write to so that the thread's poll returns. It is -1 before Open
    // creates it and after Close.
    int wakeFd = -1;
    std::thread thread;

    // Close runs once; the state lives on until the destructor, so calls racing it are safe.
    std::mutex closeMutex;
    bool closed = false;

    // Handed over by the callers.
    std::mutex mutex;
    std::shared_ptr<std::string> newText;
    struct NewRead {
        ReadDone done;
        Clock::time_point end; // the caller's limit
    };
    std::deque<NewRead> newReads;
    std::size_t readsQueued = 0; // new, waiting and under way
    // closing is set by Close and failed by the thread when the connection dies; either one makes
    // SetText and ReadText refuse.
    bool closing = false;
    bool failed = false;

    // The thread's own from here on.
    std::shared_ptr<const std::string> owned; // what we own the clipboard with; null when not
    std::shared_ptr<const std::string> ownedLatin1;
    // The server time the ownership was taken with. Requests and clears older than it do not
    // concern the current text.
    xcb_timestamp_t ownedTime = 0;
    std::shared_ptr<const std::string> waitingForTime; // to own once the server gives a time
    // The point at which the wait for the ownership time gives up, checked by Expire.
    Clock::time_point timeDeadline;

    // One INCR transfer of owned text into another program's property. offset counts the bytes
    // already sent, and deadline is renewed with each piece.
    struct Transfer {
        xcb_window_t requestor = 0;
        xcb_atom_t property = 0;
        xcb_atom_t type = 0;
        // The transfer holds its own reference to the text it started with, so it can finish even
        // if new text is owned meanwhile.
        std::shared_ptr<const std::string> data;
        std::size_t offset = 0;
        Clock::time_point deadline;
    };
    std::vector<Transfer> transfers;

    struct Read {
        enum Stage {
            Waiting, // behind another read
            Time,    // waiting for a server time to ask with
            Asked,   // waiting for the owner's answer to target
            Pieces,  // receiving pieces (INCR)
        };
        ReadDone done;
        Stage stage = Waiting;
        xcb_timestamp_t time = 0;
        xcb_atom_t target = 0;
        xcb_atom_t property = 0;
        xcb_atom_t type = 0; // the text's type, once known
        // What came, in blocks: memory follows what arrives, never what the owner announces.
        std::vector<std::string> chunks;
        std::size_t bytes = 0;
        std::size_t pieces = 0; // pieces with text that came (INCR)
        Clock::time_point deadline; // of the step
        Clock::time_point end;      // of the whole read
        Clock::time_point limit = Clock::time_point::max(); // the caller's: waiting included
    };
    // Only the front read ever leaves Waiting; the others queue behind it in the order they
    // arrived.
    std::deque<Read> reads;
    // StartReads takes this counter modulo kReadProperties, so consecutive reads use different
    // properties.
    unsigned nextReadProperty = 0;

    // What other programs make us log: as many as they like, so rate-limited.
    ReceivedDataLog otherProgramsLines{"about other programs' use of the clipboard"};
    void LogAboutOtherProgram(const std::string& line, int priority = Poco::Message::PRIO_INFORMATION) {
        V_LOG_RECEIVED(&otherProgramsLines, GetFrameworkLogger(), priority, line);
    }

    // Windows found gone lately: the further errors their requests bring are not logged again.
    std::deque<uint32_t> goneWindows;

    // closeSeen means the thread has taken the close; managerAsked means AskManager has run for
    // it, which happens once.
    bool closeSeen = false;
    bool managerAsked = false;
    // Handing what we own to a clipboard manager: it goes on while the manager keeps taking it,
    // each step within the step timeout, up to the hand-over's end.
    bool managerPending = false;
    bool managerStalled = false; // a transfer stopped during the hand-over
    Clock::time_point managerDeadline;
    Clock::time_point managerEnd;

    xcb_atom_t Atom(AtomId id) const { return atoms[id]; }
    // Adds one to the eventfd counter. A failed write is ignored, because poll only needs the
    // counter to be non-zero, and a counter too full to take one more already is.
    void Wake() const {
        const uint64_t one = 1;
        if (write(wakeFd, &one, sizeof one) < 0) {
        }
    }

    void Run();
    void TakeCommands();
    void AskManager();
    // A request served or a piece taken during the hand-over: the manager gets another step.
    void HandOverGoesOn();
    void Own(std::shared_ptr<const std::string> text, xcb_timestamp_t time);
    void Handle(xcb_generic_event_t* event);
    void HandleError(const xcb_generic_error_t* error);
    void Serve(const xcb_selection_request_event_t* request);
    bool ServeMultiple(xcb_window_t requestor, xcb_atom_t property);
    bool Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    bool Write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
               const std::shared_ptr<const std::string>& data);
    void Continue(Transfer& t);
    void EndTransfer(std::size_t index, bool unselect);

    void StartReads();
    void Ask(Read& r, xcb_atom_t target);
    void OnSelectionNotify(const xcb_selection_notify_event_t* notify);
    void OnReadPiece();
    enum class Taken { Data, Incr, Missing, NotText, TooLarge, Failed };
    // Takes the read's property (deleting it) into its chunks; head: the owner's answer itself,
    // else one piece. The text's type is checked before anything is kept.
    Taken TakeProperty(Read& r, bool head, xcb_atom_t& foundType);
    // Ends the read under way for an outcome that ends it at any stage.
    void EndRead(Taken taken, xcb_atom_t type);
    bool IsText(xcb_atom_t type) const { return type == Atom(A_UTF8_STRING) || type == XCB_ATOM_STRING; }
    // The text the chunks make, as UTF-8; the chunks are freed as they are copied.
    std::string Assemble(Read& r);
    std::string AtomName(xcb_atom_t atom);
    void FinishRead(ClipboardRead::Status status, std::string text = std::string(), bool quiet = false);
    // Ends a read still waiting behind another whose caller's limit has passed.
    void DropWaitingRead(std::size_t index);
    void OutOfMemory();
    void Expire(Clock::time_point now);
    int MillisecondsToNextDeadline(Clock::time_point now) const;
};

// ---- caller side

std::unique_ptr<Clipboard> Clipboard::Open(const std::string& displayName, std::size_t readLimit,
                                           std::chrono::milliseconds stepTimeout,
                                           std::chrono::milliseconds readTimeLimit,
                                           std::chrono::milliseconds handOverLimit) {
    Poco::Logger& logger = GetFrameworkLogger();
    int screenNumber = 0;
    // An empty name passes null, which lets xcb take the display from the environment.
    // screenNumber receives the screen that the name selects.
    xcb_connection_t* c = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
    // xcb_connect returns a connection object even when it fails, so the object is checked for
    // errors and still disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        V_LOG_WARNING(logger, "The clipboard is off: no connection to the X server.");
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Walks to the chosen screen; running out of screens before reaching it leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(c);
        V_LOG_WARNING(logger, "The clipboard is off: the X server has no such screen.");
        return nullptr;
    }
    std::unique_ptr<Clipboard> clipboard(new Clipboard());
    clipboard->state.reset(new State());
    State& s = *clipboard->state;
    s.c = c;
    s.readLimit = readLimit;
    s.stepTimeout = stepTimeout;
    s.readTimeLimit = readTimeLimit;
    s.handOverLimit = handOverLimit;
    // Whatever fails from here on, nothing is left for Close to use again: the clipboard is off.
    const auto fail = [&](const std::string& why) -> std::unique_ptr<Clipboard> {
        if (s.wakeFd >= 0) close(s.wakeFd);
        xcb_disconnect(c);
        clipboard->state.reset();
        V_LOG_WARNING(logger, "The clipboard is off: " + why);
        return nullptr;
    };
    s.window = xcb_generate_id(c);
    // The hidden input-only window receives property-change events, which bring both the server
    // times and the INCR pieces.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, s.window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // All intern requests go out before any reply is awaited, so the setup costs one round trip
    // instead of A_COUNT.
    xcb_intern_atom_cookie_t cookies[A_COUNT];
    for (int i = 0; i < A_COUNT; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (int i = 0; i < A_COUNT; ++i) {
        // A missing reply leaves the atom at 0, and the check below treats that as a failed setup.
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookies[i], nullptr)) {
            s.atoms[i] = reply->atom;
            std::free(reply);
        }
    }
    // Room for the request's own fields below the server's largest request.
    const std::size_t maxRequest = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    // The maximum request length is given in 4-byte units: 262143 units are 1048572 bytes, which
    // gives a single limit of 1048508. At or below 4096 bytes, the limit is a fixed 4000.
    s.singleLimit = maxRequest > 4096 ? maxRequest - 64 : 4000;
    // The eventfd is non-blocking so that Wake never stalls a caller, and close-on-exec so that
    // child processes do not inherit it.
    s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s.wakeFd < 0 || xcb_connection_has_error(c) ||
        std::count(std::begin(s.atoms), std::end(s.atoms), static_cast<xcb_atom_t>(0)) > 0)
        return fail("it could not be set up on the X server.");
    // The flush makes the window and atom requests reach the server before the thread starts
    // polling.
    xcb_flush(c);
    try {
        // The thread refers to the State, which outlives it because Close joins the thread in the
        // destructor's body, before the members are destroyed.
        s.thread = std::thread([&s] { s.Run(); });
    } catch (const std::system_error& e) {
        return fail(e.what());
    }
    return clipboard;
}

// Close returns at once when state is null, as it is in a Clipboard that Open's fail path
// discards. A second Close does nothing.
Clipboard::~Clipboard() { Close(); }

std::size_t Clipboard::GetSingleTransferLimit() const { return state ? state->singleLimit : 0; }

void Clipboard::SetAllocationLimitForTesting(std::size_t bytes) { g_allocationLimit.store(bytes); }

void Clipboard::SetText(std::string text) {
    if (!state) return;
    // The shared string is built outside the lock, so holding the mutex costs only a pointer move.
    // A newer text replaces one the thread has not taken yet.
    auto shared = std::make_shared<std::string>(std::move(text));
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->closing || state->failed) return;
        state->newText = std::move(shared);
    }
    // The wake happens outside the lock; the thread takes the text under the same mutex in
    // TakeCommands.
    state->Wake();
}

bool Clipboard::ReadText(ReadDone done, std::chrono::milliseconds limit) {
    if (!state || !done) return false;
    const Clock::time_point now = Clock::now();
    // A limit past what the clock holds is no limit.
    const Clock::time_point end = limit >= std::chrono::duration_cast<std::chrono::milliseconds>(
                                               Clock::time_point::max() - now)
                                      ? Clock::time_point::max()
                                      : now + limit;
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->closing || state->failed) return false;
        // readsQueued counts reads in every stage, and only FinishRead and DropWaitingRead lower
        // it. Once it reaches kMaxPendingReads, new reads are refused.
        full = state->readsQueued >= kMaxPendingReads;
        if (!full) {
            ++state->readsQueued;
            state->newReads.push_back(State::NewRead{std::move(done), end});
        }
    }
    // A refused read's callback is never called; the false return tells the caller instead.
    if (full) {
        V_LOG_INFO(GetFrameworkLogger(), "The clipboard was not read: earlier reads are still waiting for its owner.");
        return false;
    }
    state->Wake();
    return true;
}

void Clipboard::Close() {
    if (!state) return;
    State& s = *state;
    // closeMutex makes a second or concurrent Close wait, then return, so the teardown runs once.
    std::lock_guard<std::mutex> closeLock(s.closeMutex);
    if (s.closed) return;
    s.closed = true;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Setting closing under the mutex stops new SetText and ReadText calls before the thread
        // is told to stop.
        s.closing = true;
    }
    s.Wake();
    // The thread ends on its own once the close and any manager hand-over are done, or when the
    // connection fails. Only after the join may the thread's fields be touched from here.
    if (s.thread.joinable()) s.thread.join();
    // Reads the thread did not finish.
    std::deque<ReadDone> left;
    // Reads still on the thread's side come first, then any handed over after the thread last took
    // commands. Their callbacks run below with no lock held.
    for (State::Read& r : s.reads) left.push_back(std::move(r.done));
    s.reads.clear();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (State::NewRead& d : s.newReads) left.push_back(std::move(d.done));
        s.newReads.clear();
        s.newText.reset();
    }
    // A throwing callback is logged if it threw a std::exception and ignored otherwise, so one bad
    // callback does not stop the others.
    for (ReadDone& d : left) {
        ClipboardRead read;
        read.status = ClipboardRead::NoAnswer;
        try {
            if (d) d(std::move(read));
        } catch (const std::exception& e) {
            V_LOG_ERROR(GetFrameworkLogger(), e.what());
        } catch (...) {
        }
    }
    s.owned.reset();
    s.ownedLatin1.reset();
    s.waitingForTime.reset();
    s.transfers.clear();
    // After this the state holds no X resource, c is null and the eventfd is closed.
    xcb_destroy_window(s.c, s.window);
    xcb_flush(s.c);
    xcb_disconnect(s.c);
    s.c = nullptr;
    close(s.wakeFd);
    s.wakeFd = -1;
}

// ---- the thread

void Clipboard::State::Run() {
    // Polling the X connection's socket and the wake eventfd together means that either server
    // events or caller commands end the wait.
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        // A timeout of -1 makes poll wait indefinitely; it stays -1 when a pass throws.
        int timeout = -1;
        try {
            // Commands come first, so a close or new text is seen before reads start. Deadlines
            // expire next, and requests are flushed before events are polled.
            TakeCommands();
            // At the close: a text handed over just before is owned first, then given to a
            // clipboard manager.
            if (closeSeen && !managerAsked && !waitingForTime) {
                managerAsked = true;
                AskManager();
            }
            StartReads();
            Expire(Clock::now());
            xcb_flush(c);
            // xcb_poll_for_event never blocks. Only one event is handled per pass, and every step
            // above runs again before the next one.
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(c), &std::free);
            if (event) {
                Handle(event.get());
                // continue skips poll, so queued events are handled before the thread sleeps.
                continue;
            }
            if (xcb_connection_has_error(c)) {
                V_LOG_WARNING(GetFrameworkLogger(),
                              "The clipboard's connection to the X server failed; the clipboard is off.");
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    failed = true;
                }
                while (!reads.empty()) FinishRead(ClipboardRead::NoAnswer, std::string(), true);
                // Reads handed over meanwhile are answered by Close.
                return;
            }
            // This is the normal end of the thread: the close has been taken and no manager
            // hand-over is still in progress.
            if (closeSeen && managerAsked && !managerPending) return;
            timeout = MillisecondsToNextDeadline(Clock::now());
        } catch (const std::bad_alloc&) {
            OutOfMemory();
            continue;
        } catch (const std::exception& e) {
            // Other exceptions go to the rate-limited log at error priority, and the loop goes on.
            LogAboutOtherProgram(Poco::format("The clipboard: %s", std::string(e.what())), Poco::Message::PRIO_ERROR);
            continue;
        }
        // A poll error other than an interrupted call ends the thread.
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) return;
        // Reading resets the eventfd counter to zero, so one read takes in any number of Wake
        // calls.
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            if (read(wakeFd, &count, sizeof count) < 0) {
            }
        }
    }
}

void Clipboard::State::TakeCommands() {
    // Swapping under the lock empties the caller-side slots in one step and keeps the lock short;
    // the work happens after it.
    std::shared_ptr<std::string> text;
    std::deque<NewRead> readsNow;
    bool closeNow = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        text.swap(newText);
        readsNow.swap(newReads);
        closeNow = closing;
    }
    for (NewRead& d : readsNow) {
        Read r;
        r.done = std::move(d.done);
        // The caller's end becomes the read's limit; its step deadlines are set only when it
        // starts.
        r.limit = d.end;
        reads.push_back(std::move(r));
    }
    if (text) {
        // Here rather than on the caller's thread, and in place: a large text is never copied.
        ConvertLineEndingsToLFInPlace(*text);
        waitingForTime = std::move(text);
        // Handle passes the text to Own when the PropertyNotify on A_TIME_PROPERTY arrives, and
        // Expire gives up at timeDeadline. The append of zero bytes below changes nothing, yet it
        // still makes the server report its time.
        timeDeadline = Clock::now() + stepTimeout;
        // The server's time for the ownership: a change to a property of our own reports it.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, Atom(A_TIME_PROPERTY), XCB_ATOM_STRING, 8, 0, nullptr);
    }
    // This runs once per close. Reads past Waiting have their property deleted, so a late answer
    // leaves nothing on our window.
    if (closeNow && !closeSeen) {
        closeSeen = true;
        // Nobody waits for reads any more: they end without text, and without a line about an owner.
        while (!reads.empty()) {
            if (reads.front().stage != Read::Waiting) xcb_delete_property(c, window, reads.front().property);
            FinishRead(ClipboardRead::NoAnswer, std::string(), true);
        }
    }
}

void Clipboard::State::AskManager() {
    // A clipboard manager keeps what we own after we are gone.
    if (!owned) return;
    // A blocking round trip finds out whether any program owns CLIPBOARD_MANAGER. With none, the
    // thread ends at the close without a hand-over.
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Atom(A_CLIPBOARD_MANAGER)), nullptr);
    if (reply && reply->owner != XCB_NONE) {
        // Asks the manager to convert SAVE_TARGETS for us; the manager's SelectionNotify, handled
        // in Handle, ends the hand-over.
        xcb_convert_selection(c, window, Atom(A_CLIPBOARD_MANAGER), Atom(A_SAVE_TARGETS), XCB_NONE, XCB_CURRENT_TIME);
        managerPending = true;
        const Clock::time_point now = Clock::now();
        managerEnd = now + handOverLimit;
        // The first step may take up to kManagerTimeout but never passes the hand-over's end. With
        // a 500 ms limit, the deadline is now + 500 ms.
        managerDeadline = std::min<Clock::time_point>(managerEnd, now + kManagerTimeout);
    }
    std::free(reply);
}

void Clipboard::State::HandOverGoesOn() {
    // Moves the deadline to at least one step from now, without shortening it or passing
    // managerEnd. With 2 s left and a 1 s step timeout, nothing changes.
    if (managerPending) managerDeadline = std::min(managerEnd, std::max(managerDeadline, Clock::now() + stepTimeout));
}

void Clipboard::State::Own(std::shared_ptr<const std::string> text, xcb_timestamp_t time) {
    // The owner is set and then asked back, because the server ignores a set with an older time
    // than the current owner's, so only the reply tells whether it worked.
    xcb_set_selection_owner(c, window, Atom(A_CLIPBOARD), time);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Atom(A_CLIPBOARD)), nullptr);
    const bool ours = reply && reply->owner == window;
    std::free(reply);
    if (!ours) {
        V_LOG_WARNING(GetFrameworkLogger(), "The clipboard could not be taken: another program holds it.");
        return;
    }
    // ownedLatin1 is dropped so that the STRING form is made again from the new text when it is
    // first asked for.
    owned = std::move(text);
    ownedLatin1.reset();
    ownedTime = time;
}

void Clipboard::State::Handle(xcb_generic_event_t* event) {
    // Masking off the top bit handles events sent with SendEvent like server events; type 0 is an
    // error.
    switch (event->response_type & 0x7F) {
    case 0: HandleError(reinterpret_cast<xcb_generic_error_t*>(event)); break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (e->window == window) {
            if (e->atom == Atom(A_TIME_PROPERTY)) {
                // A time that arrives with nothing waiting, for example after Expire gave up, is
                // ignored.
                if (waitingForTime) {
                    std::shared_ptr<const std::string> text = std::move(waitingForTime);
                    waitingForTime.reset();
                    Own(std::move(text), e->time);
                }
            } else if (e->atom == Atom(A_READ_TIME_PROPERTY)) {
                // Only the front read can be in stage Time, so the time belongs to it. Every read
                // asks for UTF-8 first.
                if (!reads.empty() && reads.front().stage == Read::Time) {
                    reads.front().time = e->time;
                    Ask(reads.front(), Atom(A_UTF8_STRING));
                }
            } else if (e->state == XCB_PROPERTY_NEW_VALUE && !reads.empty() && reads.front().stage == Read::Pieces &&
                       e->atom == reads.front().property) {
                // NEW_VALUE on the read's own property means the owner wrote the next INCR piece.
                // The DELETE notices that TakeProperty's own deletes produce fail the NEW_VALUE
                // check.
                OnReadPiece();
            }
        } else if (e->state == XCB_PROPERTY_DELETE) {
            // On another program's window, a deleted property means the requestor took the last
            // piece and wants the next one.
            for (Transfer& t : transfers) {
                if (t.requestor == e->window && t.property == e->atom) {
                    Continue(t);
                    break;
                }
            }
        }
        break;
    }
    case XCB_SELECTION_CLEAR: {
        const auto* e = reinterpret_cast<xcb_selection_clear_event_t*>(event);
        // A clear counts only for our window and only if it is not older than our ownership, so a
        // clear from an earlier ownership cannot drop newer text.
        if (e->selection == Atom(A_CLIPBOARD) && e->owner == window && e->time >= ownedTime) {
            owned.reset();
            ownedLatin1.reset();
        }
        break;
    }
    case XCB_SELECTION_REQUEST: Serve(reinterpret_cast<xcb_selection_request_event_t*>(event)); break;
    case XCB_SELECTION_NOTIFY: {
        const auto* e = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        // Notifications meant for another window are ignored.
        if (e->requestor != window) break;
        // The manager's answer ends the hand-over whatever it says; answers for CLIPBOARD go to
        // the read under way.
        if (e->selection == Atom(A_CLIPBOARD_MANAGER))
            managerPending = false;
        else if (e->selection == Atom(A_CLIPBOARD))
            OnSelectionNotify(e);
        break;
    }
    default: break;
    }
}

void Clipboard::State::HandleError(const xcb_generic_error_t* error) {
    // BadWindow means the resource it names is a window that no longer exists.
    const bool gone = error->error_code == XCB_WINDOW;
    // Each vanished window is logged once, and its later errors are dropped without a line.
    if (gone && std::find(goneWindows.begin(), goneWindows.end(), error->resource_id) != goneWindows.end()) return;
    LogXError(XErrorLine(ErrorName(error->error_code), RequestName(error->major_code), error->major_code,
                         error->minor_code, error->resource_id) +
              " (clipboard)");
    if (gone) {
        goneWindows.push_back(error->resource_id);
        // The list keeps only the last 8 windows, dropping the oldest.
        if (goneWindows.size() > 8) goneWindows.pop_front();
    }
    // A program that is gone is owed nothing more.
    if (gone) {
        // The walk goes backwards so that erasing by index skips nothing. false leaves the gone
        // window's event mask alone.
        for (std::size_t i = transfers.size(); i-- > 0;)
            if (transfers[i].requestor == error->resource_id) EndTransfer(i, false);
    }
}

// ---- answering programs that paste

void Clipboard::State::Serve(const xcb_selection_request_event_t* request) {
    HandOverGoesOn();
    // Only another program's window is answered: writing to our own would change the properties
    // and the events our own transfers depend on.
    if (request->requestor == window) {
        LogAboutOtherProgram("A paste request naming the clipboard's own window was refused.");
        return;
    }
    // The answer starts as a refusal, with property NONE, and is changed only once a conversion
    // has been written.
    xcb_selection_notify_event_t answer;
    std::memset(&answer, 0, sizeof answer);
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request->time;
    answer.requestor = request->requestor;
    answer.selection = request->selection;
    answer.target = request->target;
    answer.property = XCB_NONE;
    // The request is ours only while we still own CLIPBOARD and it is not older than the
    // ownership; CurrentTime names no moment and is accepted.
    const bool ours = request->owner == window && request->selection == Atom(A_CLIPBOARD) && owned &&
                      (request->time == XCB_CURRENT_TIME || request->time >= ownedTime);
    if (ours) {
        // Clients of old name the target as the property.
        const xcb_atom_t property = request->property != XCB_NONE ? request->property : request->target;
        try {
            if (request->target == Atom(A_MULTIPLE)) {
                // MULTIPLE needs a property that holds its pairs; without one, it is refused.
                if (request->property != XCB_NONE && ServeMultiple(request->requestor, request->property))
                    answer.property = request->property;
            } else if (Convert(request->requestor, request->target, property)) {
                answer.property = property;
            }
        } catch (const std::bad_alloc&) {
            // Refused, and the program is told so.
            answer.property = XCB_NONE;
            // Whatever the conversion had built is dropped, and the read under way, if any, ends.
            OutOfMemory();
        }
    }
    // Every request is answered, refusals included. With an empty event mask, the event goes to
    // the client that created the requestor window.
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
}

bool Clipboard::State::ServeMultiple(xcb_window_t requestor, xcb_atom_t property) {
    xcb_generic_error_t* error = nullptr;
    // Reads without deleting (delete is 0), because the results are written back into this same
    // property.
    Reply reply(xcb_get_property_reply(
                    c, xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kReplyBytes / 4), &error),
                &std::free);
    // An error is logged, and may end transfers to a gone window, before a missing reply is
    // returned as failure.
    if (error) {
        HandleError(error);
        std::free(error);
    }
    if (!reply) return false;
    std::vector<xcb_atom_t> pairs;
    // Pairs are read only from format-32 data. Any other format leaves none, and the property is
    // still rewritten as an empty ATOM_PAIR list.
    if (reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const std::size_t n = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
        // n counts 32-bit items, so 6 pairs make 48 bytes of value and n = 12.
        CheckAllocation(n * sizeof(xcb_atom_t));
        pairs.assign(values, values + n);
    }
    reply.reset();
    // An odd count drops the last atom, so 5 atoms leave 2 pairs.
    pairs.resize(pairs.size() / 2 * 2);
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        // A nested MULTIPLE, a pair without a property or a failed conversion is marked by setting
        // that pair's property to NONE; the other pairs still count.
        if (pairs[i] == Atom(A_MULTIPLE) || pairs[i + 1] == XCB_NONE || !Convert(requestor, pairs[i], pairs[i + 1]))
            pairs[i + 1] = XCB_NONE;
    }
    // The pairs are written back in place, so the requestor can see which targets were converted.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, Atom(A_ATOM_PAIR), 32,
                        static_cast<uint32_t>(pairs.size()), pairs.data());
    return true;
}

bool Clipboard::State::Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    if (target == Atom(A_TARGETS)) {
        // The advertised targets match the branches below; TEXT is answered with UTF8_STRING data.
        const xcb_atom_t targets[] = {Atom(A_TARGETS),     Atom(A_TIMESTAMP), Atom(A_MULTIPLE),
                                      Atom(A_UTF8_STRING), Atom(A_TEXT),      XCB_ATOM_STRING};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            sizeof targets / sizeof targets[0], targets);
        return true;
    }
    if (target == Atom(A_TIMESTAMP)) {
        // ownedTime goes out as one 32-bit INTEGER: the time the ownership was taken with.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &ownedTime);
        return true;
    }
    if (target == Atom(A_SAVE_TARGETS)) {
        // Asked whether we take part in saving the clipboard: yes, with no data.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, Atom(A_NULL), 32, 0, nullptr);
        return true;
    }
    // owned is not null here, because Serve converts only while we own text.
    if (target == Atom(A_UTF8_STRING) || target == Atom(A_TEXT)) return Write(requestor, property, Atom(A_UTF8_STRING), owned);
    if (target == XCB_ATOM_STRING) {
        // The Latin-1 form is made once per ownership and kept until Own or a clear drops it.
        if (!ownedLatin1) {
            try {
                ownedLatin1 = std::make_shared<const std::string>(ToLatin1(*owned));
            } catch (const std::bad_alloc&) {
                LogAboutOtherProgram("There was not enough memory to give the clipboard's text as Latin-1; a "
                                     "program's paste of it was refused.",
                                     Poco::Message::PRIO_WARNING);
                return false;
            }
        }
        return Write(requestor, property, XCB_ATOM_STRING, ownedLatin1);
    }
    // Any other target is refused.
    return false;
}

bool Clipboard::State::Write(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                             const std::shared_ptr<const std::string>& data) {
    // Text no larger than one piece or the single-request limit, whichever is smaller, goes out in
    // one property change. Anything longer starts an INCR transfer.
    if (data->size() <= std::min(kPieceBytes, singleLimit)) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                            static_cast<uint32_t>(data->size()), data->data());
        return true;
    }
    // Asked again by the same program for the same property: the new transfer replaces the old.
    for (std::size_t i = transfers.size(); i-- > 0;)
        if (transfers[i].requestor == requestor && transfers[i].property == property) EndTransfer(i, false);
    // The cap counts transfers in progress after any replaced one has been removed.
    if (transfers.size() >= kMaxTransfers) {
        LogAboutOtherProgram("A program's paste was refused: too many programs are pasting at once.");
        return false;
    }
    // In pieces: the program deletes the property for each next one.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selecting property changes on the requestor's window is what brings the DELETE notices that
    // drive Continue.
    xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &events);
    // The announced size is clamped to what 32 bits hold; texts above that announce UINT32_MAX.
    const uint32_t size =
        static_cast<uint32_t>(std::min<std::size_t>(data->size(), std::numeric_limits<uint32_t>::max()));
    // No data goes out yet: the first piece follows the requestor's delete of this INCR property.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, Atom(A_INCR), 32, 1, &size);
    Transfer t;
    t.requestor = requestor;
    t.property = property;
    t.type = type;
    t.data = data;
    t.deadline = Clock::now() + stepTimeout;
    transfers.push_back(std::move(t));
    return true;
}

void Clipboard::State::Continue(Transfer& t) {
    const std::size_t piece = std::min(kPieceBytes, singleLimit);
    // Once all data is sent, n is 0, and the zero-length append is the end marker the requestor
    // waits for.
    const std::size_t n = std::min(piece, t.data->size() - t.offset);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, t.requestor, t.property, t.type, 8, static_cast<uint32_t>(n),
                        t.data->data() + t.offset);
    t.offset += n;
    t.deadline = Clock::now() + stepTimeout;
    HandOverGoesOn();
    // The empty piece ends the transfer.
    if (n == 0) {
        // The transfer is found by address because t lives in transfers. EndTransfer erases it, so
        // t must not be used afterwards.
        for (std::size_t i = 0; i < transfers.size(); ++i) {
            if (&transfers[i] == &t) {
                EndTransfer(i, true);
                break;
            }
        }
    }
}

void Clipboard::State::EndTransfer(std::size_t index, bool unselect) {
    const xcb_window_t requestor = transfers[index].requestor;
    // The entry is erased first, so the loop below sees only the other transfers.
    transfers.erase(transfers.begin() + static_cast<std::ptrdiff_t>(index));
    // Our own window keeps its events whatever happens.
    if (!unselect || requestor == window) return;
    // The window keeps its events while another transfer to it is still in progress.
    for (const Transfer& t : transfers)
        if (t.requestor == requestor) return;
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    // Event masks are kept per client, so this clears only what we selected on that window.
    xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &none);
}

// ---- reading what another program owns

void Clipboard::State::StartReads() {
    // Only the front read starts. Once it leaves Waiting the loop stops, and later reads wait
    // until it is removed.
    while (!reads.empty() && reads.front().stage == Read::Waiting) {
        // After the close, waiting reads end without a log line.
        if (closeSeen) {
            FinishRead(ClipboardRead::NoAnswer, std::string(), true);
            continue;
        }
        // Our own text needs no trip to the server, also while we wait to own it.
        if (waitingForTime || owned) {
            // The text waiting for its time is newer than owned, so it is the one returned.
            const std::string& own = waitingForTime ? *waitingForTime : *owned;
            // Each read gets its own copy; a failed allocation answers NoMemory for this read
            // only.
            std::string copy;
            try {
                CheckAllocation(own.size());
                copy = own;
            } catch (const std::bad_alloc&) {
                FinishRead(ClipboardRead::NoMemory);
                continue;
            }
            FinishRead(ClipboardRead::Text, std::move(copy));
            continue;
        }
        Read& r = reads.front();
        const Clock::time_point now = Clock::now();
        // A read whose caller's limit passed while it waited is dropped without asking the server.
        if (now >= r.limit) {
            DropWaitingRead(0);
            continue;
        }
        // The read now waits for a server time; the zero-byte append below makes the server send
        // one in a PropertyNotify.
        r.stage = Read::Time;
        // With 4 properties, reads number 0, 1, 2, 3 and 4 use properties 0, 1, 2, 3 and 0.
        r.property = Atom(static_cast<AtomId>(A_READ_PROPERTY + nextReadProperty++ % kReadProperties));
        r.deadline = now + stepTimeout;
        // The whole read ends at readTimeLimit or at the caller's limit, whichever comes first.
        r.end = std::min(now + readTimeLimit, r.limit);
        // Asked with a time of its own, so that each answer is matched to the request it is for.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, Atom(A_READ_TIME_PROPERTY), XCB_ATOM_STRING, 8, 0,
                            nullptr);
    }
}

void Clipboard::State::Ask(Read& r, xcb_atom_t target) {
    r.stage = Read::Asked;
    r.target = target;
    r.deadline = Clock::now() + stepTimeout;
    // The property is cleared first, so nothing left from an earlier use can pass for this answer.
    xcb_delete_property(c, window, r.property);
    // The request carries the read's own server time, which OnSelectionNotify matches.
    xcb_convert_selection(c, window, Atom(A_CLIPBOARD), target, r.property, r.time);
}

void Clipboard::State::OnSelectionNotify(const xcb_selection_notify_event_t* notify) {
    if (reads.empty()) return;
    Read& r = reads.front();
    // An answer to another request (a late one to a read that gave up) is not this read's.
    if (r.stage != Read::Asked || notify->time != r.time || notify->target != r.target) return;
    if (notify->property == XCB_NONE) {
        // No UTF-8 text: Latin-1 text, then.
        if (r.target == Atom(A_UTF8_STRING))
            Ask(r, XCB_ATOM_STRING);
        else
            FinishRead(ClipboardRead::NoText);
        return;
    }
    // An answer naming a property other than the one asked for is ignored, and the read runs on
    // until its deadline.
    if (notify->property != r.property) return;
    xcb_atom_t type = XCB_NONE;
    try {
        const Taken taken = TakeProperty(r, true, type);
        switch (taken) {
        case Taken::Incr:
            // Taking the property asked for the first piece.
            r.stage = Read::Pieces;
            // The type is reset so that the first piece sets it; every later piece must match it.
            r.type = XCB_NONE;
            r.deadline = Clock::now() + stepTimeout;
            return;
        // The whole text came in the answer property itself.
        case Taken::Data: FinishRead(ClipboardRead::Text, Assemble(r)); return;
        // The answer named the property, but it held nothing.
        case Taken::Missing: FinishRead(ClipboardRead::NoText); return;
        default: EndRead(taken, type); return;
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

void Clipboard::State::EndRead(Taken taken, xcb_atom_t type) {
    if (taken == Taken::TooLarge) {
        FinishRead(ClipboardRead::TooLarge);
    } else if (taken == Taken::Failed) {
        FinishRead(ClipboardRead::NoAnswer);
    } else {
        // The log names the owner's type, fetched from the server by AtomName.
        LogAboutOtherProgram(
            Poco::format("The clipboard's owner answered with %s instead of text; nothing was read.", AtomName(type)));
        FinishRead(ClipboardRead::NoText);
    }
}

void Clipboard::State::OnReadPiece() {
    Read& r = reads.front();
    // Comparing the byte count before and after the take tells a piece with text from the empty
    // end piece.
    const std::size_t before = r.bytes;
    xcb_atom_t type = XCB_NONE;
    try {
        const Taken taken = TakeProperty(r, false, type);
        switch (taken) {
        case Taken::Data:
            r.deadline = Clock::now() + stepTimeout;
            if (r.bytes > before) {
                ++r.pieces;
                return;
            }
            // The empty piece: the end.
            FinishRead(ClipboardRead::Text, Assemble(r));
            return;
        case Taken::Missing:
            // Taken with an earlier notice already.
            return;
        default: EndRead(taken, type); return;
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
}

Clipboard::State::Taken Clipboard::State::TakeProperty(Read& r, bool head, xcb_atom_t& foundType) {
    uint32_t offset = 0; // in 32-bit units
    // The property is fetched in blocks of up to kReplyBytes. With delete set, the server deletes
    // the property only with the block that reaches its end.
    for (bool first = true;; first = false) {
        xcb_generic_error_t* error = nullptr;
        Reply reply(xcb_get_property_reply(c,
                                           xcb_get_property(c, 1, window, r.property, XCB_GET_PROPERTY_TYPE_ANY, offset,
                                                            static_cast<uint32_t>(kReplyBytes / 4)),
                                           &error),
                    &std::free);
        if (error) {
            HandleError(error);
            std::free(error);
        }
        if (!reply) return Taken::Failed;
        const int length = xcb_get_property_value_length(reply.get());
        const uint32_t after = reply->bytes_after;
        // Not read whole: it is deleted only once read to its end.
        auto drop = [&] {
            // When after is 0, the GetProperty with delete has already removed the property.
            if (after > 0) xcb_delete_property(c, window, r.property);
        };
        if (first) {
            foundType = reply->type;
            if (reply->type == XCB_NONE) return Taken::Missing;
            if (reply->type == Atom(A_INCR)) {
                drop();
                // A piece typed INCR in the middle of an INCR transfer does not count as text.
                return head ? Taken::Incr : Taken::NotText;
            }
            // An empty piece ends the text whatever its type says.
            if (!head && length == 0 && after == 0) return Taken::Data;
            // Text must be 8-bit UTF8_STRING or STRING, and each INCR piece must keep the type of
            // the first.
            if (reply->format != 8 || !IsText(reply->type) || (r.type != XCB_NONE && reply->type != r.type)) {
                drop();
                return Taken::NotText;
            }
            r.type = reply->type;
        } else if (reply->type != r.type || reply->format != 8) {
            // Changed while it was read.
            drop();
            return Taken::Failed;
        }
        // The check counts the bytes still to come, so an oversized property is refused before it
        // is fetched in full. With a 1 MiB limit, 600 KiB already taken and a 500 KiB piece, the
        // read ends TooLarge.
        if (r.bytes + static_cast<std::size_t>(length) + after > readLimit) {
            // The property is always deleted here, because the read stops before reaching its end.
            xcb_delete_property(c, window, r.property);
            return Taken::TooLarge;
        }
        if (length > 0) {
            const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
            const std::size_t n = static_cast<std::size_t>(length);
            // A new chunk of at least kReplyBytes starts only when the last one lacks room, so
            // memory grows in blocks with what has actually arrived.
            if (r.chunks.empty() || r.chunks.back().capacity() - r.chunks.back().size() < n) {
                const std::size_t capacity = std::max(n, kReplyBytes);
                CheckAllocation(capacity);
                r.chunks.emplace_back();
                r.chunks.back().reserve(capacity);
            }
            r.chunks.back().append(value, n);
            r.bytes += n;
        }
        // The loop ends when nothing is left. A zero length with bytes still after also ends it,
        // so a misreported property cannot loop forever.
        if (after == 0 || length <= 0) return Taken::Data;
        // Offsets count 32-bit units, so a 1 MiB block moves the offset on by 262144.
        offset += static_cast<uint32_t>(length) / 4;
    }
}

std::string Clipboard::State::Assemble(Read& r) {
    const bool latin1 = r.type == XCB_ATOM_STRING;
    std::size_t size = r.bytes;
    // Each Latin-1 byte of 0x80 or more takes two bytes in UTF-8 and so adds one to the size: 10
    // bytes with 3 such bytes give 13.
    if (latin1) {
        for (const std::string& chunk : r.chunks)
            for (unsigned char ch : chunk) size += ch >= 0x80;
    }
    CheckAllocation(size);
    std::string text;
    text.reserve(size);
    for (std::string& chunk : r.chunks) {
        if (latin1)
            AppendFromLatin1(chunk, text);
        else
            text += chunk;
        // Each chunk's memory is released as soon as it has been copied, which keeps the peak
        // close to the result's size.
        std::string().swap(chunk);
    }
    r.chunks.clear();
    r.bytes = 0;
    return text;
}

std::string Clipboard::State::AtomName(xcb_atom_t atom) {
    // The number is the fallback when the server gives no name; names are cut to 64 characters for
    // the log.
    std::string name = "type " + std::to_string(atom);
    if (xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr)) {
        name = "type " + std::string(xcb_get_atom_name_name(reply),
                                     static_cast<std::size_t>(std::min(xcb_get_atom_name_name_length(reply), 64)));
        std::free(reply);
    }
    return name;
}

void Clipboard::State::FinishRead(ClipboardRead::Status status, std::string text, bool quiet) {
    // This always ends the front read, so every caller must make sure one exists.
    ReadDone done = std::move(reads.front().done);
    reads.pop_front();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The decrement happens under the caller-side mutex and makes room for another ReadText.
        --readsQueued;
    }
    ClipboardRead read;
    read.status = status;
    if (status == ClipboardRead::Text) {
        try {
            // Invalid UTF-8 is replaced; room for the result is checked as three bytes per input
            // byte.
            if (!UTF8IsValid(text)) {
                CheckAllocation(text.size() * 3);
                text = UTF8ReplaceInvalid(text);
            }
            read.text = std::move(text);
        } catch (const std::bad_alloc&) {
            read.status = ClipboardRead::NoMemory;
        }
    }
    // The text buffer is emptied before logging and before the callback runs.
    text = std::string();
    if (!quiet) {
        Poco::Logger& logger = GetFrameworkLogger();
        if (read.status == ClipboardRead::NoAnswer)
            LogAboutOtherProgram("The clipboard's owner did not answer in time; nothing was read.");
        else if (read.status == ClipboardRead::TooLarge)
            V_LOG_WARNING(logger, Poco::format("The clipboard holds more than %z MB of text; it was not read.",
                                               readLimit >> 20));
        else if (read.status == ClipboardRead::NoMemory)
            V_LOG_WARNING(logger, "There was not enough memory for the clipboard's text; it was not read.");
    }
    // The callback runs on the clipboard thread with no lock held. Its exceptions are caught, so
    // the thread goes on.
    try {
        if (done) done(std::move(read));
    } catch (const std::exception& e) {
        V_LOG_ERROR(GetFrameworkLogger(), e.what());
    } catch (...) {
    }
}

void Clipboard::State::DropWaitingRead(std::size_t index) {
    // Unlike FinishRead, this works at any index, for reads that never reached the server.
    ReadDone done = std::move(reads[index].done);
    reads.erase(reads.begin() + static_cast<std::ptrdiff_t>(index));
    {
        std::lock_guard<std::mutex> lock(mutex);
        --readsQueued;
    }
    LogAboutOtherProgram("A read of the clipboard waited behind earlier ones past its time; nothing was read.");
    ClipboardRead read;
    read.status = ClipboardRead::NoAnswer;
    try {
        if (done) done(std::move(read));
    } catch (const std::exception& e) {
        V_LOG_ERROR(GetFrameworkLogger(), e.what());
    } catch (...) {
    }
}

void Clipboard::State::OutOfMemory() {
    // What a read under way had taken goes, and the read ends without text.
    if (!reads.empty() && reads.front().stage != Read::Waiting) {
        Read& r = reads.front();
        // Swapping with an empty vector also releases the vector's own buffer, which clear would
        // keep.
        std::vector<std::string>().swap(r.chunks);
        r.bytes = 0;
        xcb_delete_property(c, window, r.property);
        FinishRead(ClipboardRead::NoMemory);
        return;
    }
    // With no read under way to end, the failure is only logged.
    LogAboutOtherProgram("The clipboard ran out of memory; it goes on.", Poco::Message::PRIO_WARNING);
}

void Clipboard::State::Expire(Clock::time_point now) {
    // The front read ends at its step deadline or at the end of the whole read, whichever comes
    // first.
    if (!reads.empty() && reads.front().stage != Read::Waiting &&
        (now >= reads.front().deadline || now >= reads.front().end)) {
        Read& r = reads.front();
        // The property is deleted so that nothing from this read stays on our window.
        xcb_delete_property(c, window, r.property);
        if (r.stage == Read::Pieces) {
            // The owner answered, and was still giving its text.
            LogAboutOtherProgram(Poco::format("The clipboard's owner did not give its whole text in time (%z %s "
                                              "came); nothing was read.",
                                              r.pieces, std::string(r.pieces == 1 ? "piece" : "pieces")));
            FinishRead(ClipboardRead::NoAnswer, std::string(), true);
        } else {
            FinishRead(ClipboardRead::NoAnswer);
        }
    }
    // The walk goes backwards because DropWaitingRead erases by index; the same holds for the
    // transfers below.
    for (std::size_t i = reads.size(); i-- > 0;)
        if (reads[i].stage == Read::Waiting && now >= reads[i].limit) DropWaitingRead(i);
    for (std::size_t i = transfers.size(); i-- > 0;) {
        if (now >= transfers[i].deadline) {
            // During the hand-over, the line about the hand-over says it.
            if (managerPending)
                managerStalled = true;
            else
                LogAboutOtherProgram("A program stopped taking a paste from the clipboard; its transfer ended.");
            // true gives the requestor's window back its old event mask when no other transfer to
            // it remains.
            EndTransfer(i, true);
        }
    }
    if (waitingForTime && now >= timeDeadline) {
        waitingForTime.reset();
        V_LOG_WARNING(GetFrameworkLogger(), "The clipboard could not be taken: the X server did not answer in time.");
    }
    if (managerPending && now >= managerDeadline) {
        managerPending = false;
        const long long ms = handOverLimit.count();
        // The limit is shown in seconds when it is whole, so 2000 ms reads "2 s" and 1500 ms reads
        // "1500 ms".
        const std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
        // Passing managerEnd means the whole hand-over ran out of time. Otherwise the message
        // names a stalled transfer, or the lack of any answer.
        const std::string why = now >= managerEnd ? "it took longer than " + limit
                                : managerStalled  ? std::string("the manager stopped taking it")
                                                  : std::string("the manager did not answer");
        V_LOG_WARNING(GetFrameworkLogger(),
                      Poco::format("The clipboard's hand-over to the clipboard manager was cut: %s; the manager "
                                   "may keep less than was copied.",
                                   why));
    }
}

// These are the same deadlines that Expire checks, so poll wakes by the time the earliest one can
// fire.
int Clipboard::State::MillisecondsToNextDeadline(Clock::time_point now) const {
    Clock::time_point next = Clock::time_point::max();
    if (!reads.empty() && reads.front().stage != Read::Waiting)
        next = std::min({next, reads.front().deadline, reads.front().end});
    for (const Read& r : reads)
        if (r.stage == Read::Waiting) next = std::min(next, r.limit);
    for (const Transfer& t : transfers) next = std::min(next, t.deadline);
    if (waitingForTime) next = std::min(next, timeDeadline);
    if (managerPending) next = std::min(next, managerDeadline);
    // -1 makes poll wait for an event with no timeout.
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    // One ms is added because the cast truncates: 2.4 ms left gives 3, so poll does not wake just
    // before the deadline.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
}

} // namespace x11
} // namespace v

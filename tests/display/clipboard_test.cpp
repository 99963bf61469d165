// The clipboard's own X connection against real programs that paste and copy (xclip, xsel), and
// against raw X clients that misbehave: requestors that are gone before they are answered, that
// stop taking the pieces of a large text, that flood it or name its own window; owners that
// never answer, answer late, lie about a text's size or answer with something other than text.
// Also the process's Xlib error handler, with an error that another client provokes on GLFW's
// connection.
#include "display_test_support.h"

#include "capture_channel.h"
#include "child_check.h"
#include "child_process.h"
#include "fresh_directory.h"
#include "wait_until.h"

#include "v/native/v_Clipboard_X11.h"
#include "v/native/v_X11Errors.h"
#include "v/v_Log.h"
#include "v/v_Platform.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <Poco/Message.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// The sanitizers' allocators count the bytes the process holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define MQ_HEAP_BYTES 1
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using v::x11::Clipboard;
using v::x11::ClipboardRead;

const std::chrono::seconds kLimit{60};
// For the tests that must see a transfer or a read time out.
const std::chrono::milliseconds kShortStep{300};
// For those that must never see one, however slow the machine.
const std::chrono::milliseconds kLongStep{std::chrono::minutes(10)};

// A block of lines with letters of Latin-1 and beyond it, repeated to n bytes and more; converted
// block by block when asked.
std::string Text(std::size_t n, std::string (*convert)(const std::string&) = nullptr) {
    std::string block;
    for (int i = 0; i < 100; ++i)
        block += "/mixer/" + std::to_string(i % 48) + " caf\xC3\xA9 \xE2\x82\xAC" + std::to_string(i) + "\n";
    const std::size_t repeats = (n + block.size() - 1) / block.size();
    if (convert) block = convert(block);
    std::string text;
    text.reserve(repeats * block.size());
    for (std::size_t i = 0; i < repeats; ++i) text += block;
    return text;
}

// The text as ISO Latin-1: é stays one byte, € becomes '?'.
std::string Latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.compare(i, 2, "\xC3\xA9") == 0) {
            out += '\xE9';
            ++i;
        } else if (utf8.compare(i, 3, "\xE2\x82\xAC") == 0) {
            out += '?';
            i += 2;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string XclipOut(const std::string& target, const std::string& path) {
    std::string out;
    mqtest::RunToEnd({"xclip", "-o", "-selection", "clipboard", "-t", target}, path, &out, kLimit);
    return out;
}

// The clipboard read through the layer, waited for.
ClipboardRead Read(Clipboard& clipboard) {
    struct Result {
        std::mutex mutex;
        bool done = false;
        ClipboardRead read;
    };
    auto result = std::make_shared<Result>();
    if (!clipboard.ReadText([result](ClipboardRead&& read) {
            std::lock_guard<std::mutex> lock(result->mutex);
            result->read = std::move(read);
            result->done = true;
        }))
        return ClipboardRead{ClipboardRead::NoAnswer, "refused"};
    mqtest::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(result->mutex);
            return result->done;
        },
        kLimit);
    std::lock_guard<std::mutex> lock(result->mutex);
    return result->read;
}

// A read of the clipboard whose answer is looked at later.
struct PendingRead {
    explicit PendingRead(Clipboard& clipboard, std::chrono::milliseconds limit = std::chrono::milliseconds::max()) {
        auto r = result;
        asked = clipboard.ReadText(
            [r](ClipboardRead&& read) {
                std::lock_guard<std::mutex> lock(r->mutex);
                r->read = std::move(read);
                r->done = true;
                r->at = std::chrono::steady_clock::now();
            },
            limit);
    }
    bool Done() {
        std::lock_guard<std::mutex> lock(result->mutex);
        return result->done;
    }
    ClipboardRead Wait() {
        mqtest::WaitUntil([&] { return Done(); }, kLimit);
        std::lock_guard<std::mutex> lock(result->mutex);
        return result->read;
    }
    struct Result {
        std::mutex mutex;
        bool done = false;
        ClipboardRead read;
        std::chrono::steady_clock::time_point at; // when it ended
    };
    std::shared_ptr<Result> result = std::make_shared<Result>();
    bool asked = false;
};

// A raw X client of its own.
struct RawClient {
    RawClient() {
        display = XOpenDisplay(nullptr);
        if (display) window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    ~RawClient() {
        if (display) XCloseDisplay(display);
    }
    Atom A(const char* name) { return XInternAtom(display, name, False); }
    // A property of the window (another one when given; deleted when asked) with its type;
    // format 32 as longs.
    std::string Property(const char* name, Atom& type, bool remove = false, Window of = None) {
        return Property(A(name), type, remove, of);
    }
    std::string Property(Atom name, Atom& type, bool remove = false, Window of = None) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        type = None;
        XGetWindowProperty(display, of ? of : window, name, 0, 1 << 20, remove ? True : False, AnyPropertyType, &type,
                           &format, &count, &after, &data);
        const std::string value =
            data ? std::string(reinterpret_cast<char*>(data), count * (format == 32 ? sizeof(long) : 1)) : "";
        if (data) XFree(data);
        return value;
    }
    // Waits for an event of the type on the window (another window of ours when given).
    bool Wait(int eventType, XEvent& event, Window on = None) {
        return mqtest::WaitUntil(
            [&] { return XCheckTypedWindowEvent(display, on ? on : window, eventType, &event) == True; }, kLimit);
    }
    // Answers a request that was sent to this client, with the property set or None.
    void Answer(const XSelectionRequestEvent& request, Atom property) {
        XEvent e = {};
        e.xselection.type = SelectionNotify;
        e.xselection.requestor = request.requestor;
        e.xselection.selection = request.selection;
        e.xselection.target = request.target;
        e.xselection.property = property;
        e.xselection.time = request.time;
        XSendEvent(display, request.requestor, False, NoEventMask, &e);
        XFlush(display);
    }
    // Owns the selection (the clipboard unless named) with this client's window.
    void Own(const char* selection = "CLIPBOARD") {
        XSetSelectionOwner(display, A(selection), window, CurrentTime);
        XSync(display, False);
    }
    ::Display* display = nullptr;
    Window window = 0;
};

// The clipboard's own window: the owner of the clipboard once it has taken it.
Window OwnerWindow(RawClient& client) { return XGetSelectionOwner(client.display, client.A("CLIPBOARD")); }

// Takes an event of this client's that the predicate accepts, when one has come.
bool TakeEvent(RawClient& client, const std::function<bool(const XEvent&)>& accept, XEvent& event) {
    struct Match {
        static Bool Test(::Display*, XEvent* e, XPointer arg) {
            return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(arg))(*e) ? True : False;
        }
    };
    return XCheckIfEvent(client.display, &event, &Match::Test,
                         reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&accept))) == True;
}

// Waits for an event of this client's that the predicate accepts.
bool WaitFor(RawClient& client, const std::function<bool(const XEvent&)>& accept, XEvent& event) {
    return mqtest::WaitUntil([&] { return TakeEvent(client, accept, event); }, kLimit);
}

// What a program that pastes in pieces took.
struct Taken {
    bool pieces = false; // announced in pieces
    bool whole = false;  // to the empty piece that ends it
    std::string text;
};

// Pastes the clipboard's text into a property of the client's window as a program that takes it
// in pieces does, waiting delay before it takes each (the announcement included); after
// stopAfter pieces, when given, it takes no more. It stops waiting for a piece once over says
// no more can come.
Taken TakeInPieces(RawClient& client, const char* property, std::chrono::milliseconds delay, int stopAfter = -1,
                   const std::function<bool()>& over = [] { return false; }) {
    Taken taken;
    const Atom p = client.A(property);
    XSelectInput(client.display, client.window, PropertyChangeMask);
    XConvertSelection(client.display, client.A("CLIPBOARD"), client.A("UTF8_STRING"), p, client.window, CurrentTime);
    XFlush(client.display);
    XEvent e = {};
    if (!WaitFor(client, [&](const XEvent& x) { return x.type == SelectionNotify && x.xselection.target == client.A("UTF8_STRING"); },
                 e) ||
        e.xselection.property != p)
        return taken;
    const auto newPiece = [&](const XEvent& x) {
        return x.type == PropertyNotify && x.xproperty.window == client.window && x.xproperty.atom == p &&
               x.xproperty.state == PropertyNewValue;
    };
    // The announcement's own notice.
    while (TakeEvent(client, newPiece, e)) {
    }
    Atom type = None;
    std::this_thread::sleep_for(delay);
    taken.text = client.Property(p, type, true);
    taken.pieces = type == client.A("INCR");
    if (!taken.pieces) {
        taken.whole = type != None;
        return taken;
    }
    taken.text.clear();
    for (int n = 0; n != stopAfter; ++n) {
        bool came = false;
        mqtest::WaitUntil([&] { return (came = TakeEvent(client, newPiece, e)) || over(); }, kLimit);
        if (!came && !TakeEvent(client, newPiece, e)) return taken;
        std::this_thread::sleep_for(delay);
        // Deleting the piece asks for the next.
        const std::string piece = client.Property(p, type, true);
        if (piece.empty()) {
            taken.whole = true;
            return taken;
        }
        taken.text += piece;
    }
    return taken;
}

// Returns once the clipboard's thread has handled everything the server sent it before: it
// answers a request of this client's (for a target it does not know) only after those.
bool Ping(RawClient& client, Window clipboardWindow) {
    const Atom ping = client.A("MQ_PING");
    XEvent e = {};
    e.xselectionrequest.type = SelectionRequest;
    e.xselectionrequest.owner = clipboardWindow;
    e.xselectionrequest.requestor = client.window;
    e.xselectionrequest.selection = client.A("CLIPBOARD");
    e.xselectionrequest.target = ping;
    e.xselectionrequest.property = ping;
    e.xselectionrequest.time = CurrentTime;
    XSendEvent(client.display, clipboardWindow, False, NoEventMask, &e);
    XFlush(client.display);
    XEvent answer = {};
    return WaitFor(
        client,
        [&](const XEvent& a) {
            return a.type == SelectionNotify && a.xselection.requestor == client.window && a.xselection.target == ping;
        },
        answer);
}

// While it lives, the clipboard's thread fails as if memory ran out for texts over the limit.
struct AllocationLimit {
    explicit AllocationLimit(std::size_t bytes) { Clipboard::SetAllocationLimitForTesting(bytes); }
    ~AllocationLimit() { Clipboard::SetAllocationLimitForTesting(0); }
};

// Log lines of the framework logger from information up.
struct XErrorLines {
    XErrorLines() : scope(v::GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION) {}
    std::vector<std::string> Errors() { return With("X error "); }
    std::vector<std::string> With(const std::string& part) {
        std::vector<std::string> found;
        for (const std::string& line : scope->Lines())
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }
    mqtest::ScopedCapture scope;
};

class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dtest::InitWindowSystem()) GTEST_SKIP() << "no window system";
        dir = mqtest::FreshDirectory();
    }
    // Waits until a program asking for the targets finds this clipboard the owner.
    bool Owned() {
        return mqtest::WaitUntil([&] { return XclipOut("TARGETS", dir + "/targets").find("UTF8_STRING") != std::string::npos; },
                                 kLimit);
    }
    std::string dir;
};

// Opens the clipboard with the descriptor table full but for one, which the X connection takes:
// the wake-up descriptor cannot be made. The clipboard is off with one line, its end costs
// nothing, and once descriptors are free again another one opens and works.
int OpenWithoutASpareDescriptor() {
    XErrorLines lines;
    const rlimit few = {256, 256};
    CHILD_CHECK(setrlimit(RLIMIT_NOFILE, &few) == 0);
    std::vector<int> filling;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filling.push_back(fd);
    CHILD_CHECK(!filling.empty());
    close(filling.back());
    filling.pop_back();
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 1u << 20);
    CHILD_CHECK(!clipboard);
    CHILD_CHECK(lines.With("The clipboard is off: it could not be set up").size() == 1u);
    for (int fd : filling) close(fd);
    clipboard = Clipboard::Open("", 1u << 20);
    CHILD_CHECK(clipboard);
    clipboard->SetText("after");
    const ClipboardRead read = Read(*clipboard);
    CHILD_CHECK(read.status == ClipboardRead::Text && read.text == "after");
    clipboard.reset();
    CHILD_CHECK(lines.With("The clipboard is off").size() == 1u);
    return 0;
}

} // namespace

// A text of any size reaches every program that pastes, whole, several at once: over a modest
// size in pieces, which readers such as xsel need well below the server's largest request
// (xsel takes at most 4,000,000 bytes of one property and says nothing of the rest).
TEST_F(ClipboardX11, LargeTextReachesEveryPastingProgramWhole) {
    std::size_t single = 0;
    if (std::unique_ptr<Clipboard> probe = Clipboard::Open("", 64u << 20)) single = probe->GetSingleTransferLimit();
    ASSERT_GT(single, 5000000u);
    const struct {
        std::size_t size;
        bool allTargets; // xclip's three text targets as well as xsel
    } sizes[] = {{300000, false}, {5000000, true}, {single + 1000, false}};
    for (const auto& size : sizes) {
        // A clipboard of its own for each text: once it is found the owner, it owns that text.
        std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
        ASSERT_TRUE(clipboard);
        const std::string text = Text(size.size);
        clipboard->SetText(text);
        ASSERT_TRUE(Owned());
        struct Reader {
            std::vector<std::string> command;
            std::string expected;
        };
        std::vector<Reader> readers = {{{"xsel", "--clipboard", "--output"}, text},
                                       {{"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, text}};
        if (size.allTargets) {
            readers.push_back({{"xclip", "-o", "-selection", "clipboard", "-t", "STRING"}, Text(size.size, Latin1)});
            readers.push_back({{"xclip", "-o", "-selection", "clipboard", "-t", "TEXT"}, text});
        }
        std::vector<std::unique_ptr<mqtest::ChildProcess>> pasting;
        for (std::size_t i = 0; i < readers.size(); ++i) {
            pasting.emplace_back(new mqtest::ChildProcess());
            ASSERT_TRUE(pasting.back()->Start(readers[i].command, dir + "/out" + std::to_string(i)));
        }
        for (std::size_t i = 0; i < readers.size(); ++i) {
            const std::string what = readers[i].command[0] + " " + readers[i].command.back() + " of " +
                                     std::to_string(size.size) + " bytes";
            ASSERT_TRUE(pasting[i]->Wait(kLimit)) << what;
            const std::string out = pasting[i]->Output();
            EXPECT_EQ(out.size(), readers[i].expected.size()) << what;
            EXPECT_TRUE(out == readers[i].expected) << what;
        }
        // Our own read needs no trip to the server.
        const ClipboardRead own = Read(*clipboard);
        EXPECT_EQ(own.status, ClipboardRead::Text);
        EXPECT_TRUE(own.text == text);
    }
}

// What another program owns is read in pieces, as UTF-8 or Latin-1 text; more than the limit is
// refused, and a clipboard with no owner has no text.
TEST_F(ClipboardX11, ReadsWhatAnotherProgramOwns) {
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    std::unique_ptr<Clipboard> small = Clipboard::Open("", 1u << 20);
    ASSERT_TRUE(clipboard && small);
    EXPECT_EQ(Read(*clipboard).status, ClipboardRead::NoText);

    const std::string big = Text(3u << 20);
    const struct {
        const char* target;
        std::string owned;
        std::string expected;
    } cases[] = {{"UTF8_STRING", big, big}, {"STRING", "caf\xE9 \xE0 la carte", "caf\xC3\xA9 \xC3\xA0 la carte"}};
    for (const auto& c : cases) {
        std::ofstream(dir + "/owned", std::ios::binary) << c.owned;
        // xclip owns the clipboard in the foreground until it is stopped.
        mqtest::ChildProcess owner;
        ASSERT_TRUE(owner.Start({"xclip", "-quiet", "-selection", "clipboard", "-t", c.target, "-i", dir + "/owned"}));
        ASSERT_TRUE(mqtest::WaitUntil([&] { return XclipOut(c.target, dir + "/check") == c.owned; }, kLimit));
        const ClipboardRead read = Read(*clipboard);
        EXPECT_EQ(read.status, ClipboardRead::Text) << c.target;
        EXPECT_EQ(read.text.size(), c.expected.size()) << c.target;
        EXPECT_TRUE(read.text == c.expected) << c.target;
        if (c.owned.size() > (1u << 20)) {
            EXPECT_EQ(Read(*small).status, ClipboardRead::TooLarge);
        }
        owner.Stop();
    }
}

// An owner that never answers holds up no caller: the read returns at once and ends, later,
// without text; the clipboard then reads again.
TEST_F(ClipboardX11, OwnerThatNeverAnswersEndsTheReadWithoutText) {
    RawClient silent;
    ASSERT_TRUE(silent.display);
    silent.Own();
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    std::atomic<int> answers{0};
    std::atomic<int> status{-1};
    ASSERT_TRUE(clipboard->ReadText([&](ClipboardRead&& read) {
        status = read.status;
        ++answers;
    }));
    // The read came back before its answer: it waits on the clipboard's own thread.
    EXPECT_EQ(answers.load(), 0);
    ASSERT_TRUE(mqtest::WaitUntil([&] { return answers.load() == 1; }, kLimit));
    EXPECT_EQ(status.load(), ClipboardRead::NoAnswer);

    XSetSelectionOwner(silent.display, silent.A("CLIPBOARD"), None, CurrentTime);
    XSync(silent.display, False);
    clipboard->SetText("after");
    const ClipboardRead read = Read(*clipboard);
    EXPECT_EQ(read.status, ClipboardRead::Text);
    EXPECT_EQ(read.text, "after");
}

// Several targets in one request (MULTIPLE): each known one converted into its property, an
// unknown one answered with no property in the list.
TEST_F(ClipboardX11, MultipleTargetsInOneRequest) {
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    clipboard->SetText("caf\xC3\xA9");
    ASSERT_TRUE(Owned());
    RawClient asking;
    ASSERT_TRUE(asking.display);
    const Atom pairs[] = {asking.A("UTF8_STRING"), asking.A("MQ_P1"), XA_STRING,           asking.A("MQ_P2"),
                          asking.A("MQ_UNKNOWN"),  asking.A("MQ_P3"), asking.A("TARGETS"), asking.A("MQ_P4")};
    XChangeProperty(asking.display, asking.window, asking.A("MQ_PAIRS"), asking.A("ATOM_PAIR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs), 8);
    XConvertSelection(asking.display, asking.A("CLIPBOARD"), asking.A("MULTIPLE"), asking.A("MQ_PAIRS"), asking.window,
                      CurrentTime);
    XFlush(asking.display);
    XEvent notify = {};
    ASSERT_TRUE(asking.Wait(SelectionNotify, notify));
    EXPECT_EQ(notify.xselection.property, asking.A("MQ_PAIRS"));
    const auto property = [&](const char* name, Atom& type) { return asking.Property(name, type); };
    Atom type = None;
    EXPECT_EQ(property("MQ_P1", type), "caf\xC3\xA9");
    EXPECT_EQ(type, asking.A("UTF8_STRING"));
    EXPECT_EQ(property("MQ_P2", type), "caf\xE9");
    EXPECT_EQ(type, XA_STRING);
    property("MQ_P3", type);
    EXPECT_EQ(type, static_cast<Atom>(None));
    const std::string targets = property("MQ_P4", type);
    EXPECT_EQ(type, XA_ATOM);
    const long* atoms = reinterpret_cast<const long*>(targets.data());
    EXPECT_NE(std::find(atoms, atoms + targets.size() / sizeof(long), static_cast<long>(asking.A("UTF8_STRING"))),
              atoms + targets.size() / sizeof(long));
    const std::string answered = property("MQ_PAIRS", type);
    ASSERT_EQ(answered.size(), 8 * sizeof(long));
    const long* list = reinterpret_cast<const long*>(answered.data());
    EXPECT_EQ(list[1], static_cast<long>(asking.A("MQ_P1")));
    EXPECT_EQ(list[5], static_cast<long>(None));
    EXPECT_EQ(list[7], static_cast<long>(asking.A("MQ_P4")));
}

// A requestor gone before its answer costs one log line; one that stops taking the pieces of a
// large text holds up no other program that pastes.
TEST_F(ClipboardX11, MisbehavingRequestorsCostOthersNothing) {
    XErrorLines lines;
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    const std::string text = Text(clipboard->GetSingleTransferLimit() + 100);
    clipboard->SetText(text);
    ASSERT_TRUE(Owned());

    // Gone: the request and the window's end reach the server before the answer can.
    RawClient gone;
    ASSERT_TRUE(gone.display);
    XConvertSelection(gone.display, gone.A("CLIPBOARD"), gone.A("UTF8_STRING"), gone.A("MQ_TEST"), gone.window,
                      CurrentTime);
    XDestroyWindow(gone.display, gone.window);
    XSync(gone.display, False);
    ASSERT_TRUE(mqtest::WaitUntil([&] { return !lines.Errors().empty(); }, kLimit));

    // Stalled: it asks, gets the announcement of pieces and never deletes it.
    RawClient stalled;
    ASSERT_TRUE(stalled.display);
    XSelectInput(stalled.display, stalled.window, PropertyChangeMask);
    XConvertSelection(stalled.display, stalled.A("CLIPBOARD"), stalled.A("UTF8_STRING"), stalled.A("MQ_TEST"),
                      stalled.window, CurrentTime);
    XFlush(stalled.display);
    XEvent notify = {};
    ASSERT_TRUE(stalled.Wait(SelectionNotify, notify));
    Atom type = None;
    stalled.Property("MQ_TEST", type);
    EXPECT_EQ(type, stalled.A("INCR"));

    const std::string out = XclipOut("UTF8_STRING", dir + "/out");
    EXPECT_EQ(out.size(), text.size());
    EXPECT_TRUE(out == text);
    const std::vector<std::string> errors = lines.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("BadWindow"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("(clipboard)"), std::string::npos) << errors[0];
}

// A program that takes each piece slower than half the step limit, yet within it, gets the whole
// text: each piece taken gives the next a step of its own.
TEST_F(ClipboardX11, SlowReaderWithinTheStepLimitGetsTheWholeText) {
    const std::chrono::milliseconds step{2400};
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20, step);
    ASSERT_TRUE(clipboard);
    const std::string text = Text(Clipboard::kPieceBytes + 50000);
    clipboard->SetText(text);
    ASSERT_TRUE(Owned());
    RawClient reader;
    ASSERT_TRUE(reader.display);
    const Taken taken = TakeInPieces(reader, "MQ_SLOW", step / 2 + std::chrono::milliseconds(100));
    EXPECT_TRUE(taken.pieces);
    EXPECT_TRUE(taken.whole);
    EXPECT_EQ(taken.text.size(), text.size());
    EXPECT_TRUE(taken.text == text);
}

// An owner that trickles its text in pieces, each in time, holds a read up no longer than the
// read's overall limit: then the read ends without text.
TEST_F(ClipboardX11, TricklingOwnerHoldsAReadUpNoLongerThanItsOverallLimit) {
    RawClient owner;
    ASSERT_TRUE(owner.display);
    owner.Own();
    const std::chrono::milliseconds overall{1500};
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20, kLongStep, overall);
    ASSERT_TRUE(clipboard);
    const auto start = std::chrono::steady_clock::now();
    PendingRead read(*clipboard);
    ASSERT_TRUE(read.asked);
    XEvent r = {};
    ASSERT_TRUE(owner.Wait(SelectionRequest, r));
    const XSelectionRequestEvent q = r.xselectionrequest;
    XSelectInput(owner.display, q.requestor, PropertyChangeMask);
    const long announced = 1 << 20;
    XChangeProperty(owner.display, q.requestor, q.property, owner.A("INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&announced), 1);
    owner.Answer(q, q.property);
    const auto deleted = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == q.requestor && e.xproperty.atom == q.property &&
               e.xproperty.state == PropertyDelete;
    };
    // A byte for each piece taken, a little later, until the read ends.
    int pieces = 0;
    while (!read.Done() && std::chrono::steady_clock::now() - start < kLimit) {
        XEvent e = {};
        if (!TakeEvent(owner, deleted, e)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XChangeProperty(owner.display, q.requestor, q.property, owner.A("UTF8_STRING"), 8, PropModeAppend,
                        reinterpret_cast<const unsigned char*>("x"), 1);
        XFlush(owner.display);
        ++pieces;
    }
    ASSERT_TRUE(read.Done());
    EXPECT_GE(std::chrono::steady_clock::now() - start, overall);
    EXPECT_EQ(read.Wait().status, ClipboardRead::NoAnswer);
    EXPECT_GE(pieces, 2);
}

// A read given a limit of its own ends with no text once that has passed since it was asked,
// well within the clipboard's overall limits: while its owner still trickles the text, and while
// it waits behind another read, its owner never asked then. A read that waited keeps its own
// limit, the time it waited included.
TEST_F(ClipboardX11, ReadEndsAtItsOwnLimit) {
    RawClient owner;
    ASSERT_TRUE(owner.display);
    owner.Own();
    const std::chrono::milliseconds limit{1200};
    XErrorLines lines;
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20, kLongStep, kLongStep);
    ASSERT_TRUE(clipboard);
    const auto start = std::chrono::steady_clock::now();
    PendingRead first(*clipboard, limit);
    ASSERT_TRUE(first.asked);
    PendingRead behind(*clipboard, limit / 2);
    ASSERT_TRUE(behind.asked);
    XEvent r = {};
    ASSERT_TRUE(owner.Wait(SelectionRequest, r));
    const XSelectionRequestEvent q = r.xselectionrequest;
    XSelectInput(owner.display, q.requestor, PropertyChangeMask);
    const long announced = 1 << 20;
    XChangeProperty(owner.display, q.requestor, q.property, owner.A("INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&announced), 1);
    owner.Answer(q, q.property);
    const auto deleted = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == q.requestor && e.xproperty.atom == q.property &&
               e.xproperty.state == PropertyDelete;
    };
    // A byte for each piece taken, a little later, until the first read ends.
    std::chrono::steady_clock::duration behindEnded{};
    int requests = 1;
    std::size_t pieces = 0;
    while (!first.Done() && std::chrono::steady_clock::now() - start < kLimit) {
        if (behind.Done() && behindEnded == std::chrono::steady_clock::duration{})
            behindEnded = std::chrono::steady_clock::now() - start;
        XEvent e = {};
        if (XCheckTypedEvent(owner.display, SelectionRequest, &e)) ++requests;
        if (!TakeEvent(owner, deleted, e)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        XChangeProperty(owner.display, q.requestor, q.property, owner.A("UTF8_STRING"), 8, PropModeAppend,
                        reinterpret_cast<const unsigned char*>("x"), 1);
        XFlush(owner.display);
        ++pieces;
    }
    const auto firstEnded = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(first.Done());
    EXPECT_EQ(first.result->read.status, ClipboardRead::NoAnswer);
    EXPECT_GE(firstEnded, limit);
    // The one behind ended by its own limit while the first still went on.
    ASSERT_TRUE(behind.Done());
    EXPECT_EQ(behind.result->read.status, ClipboardRead::NoAnswer);
    EXPECT_GE(behindEnded, limit / 2);
    EXPECT_LT(behindEnded, firstEnded);
    EXPECT_EQ(requests, 1);
    // The owner answered and was still giving its text: the line says so, with the pieces that
    // came (the last one given may have come after the end).
    const std::vector<std::string> late = lines.With("The clipboard's owner did not");
    ASSERT_EQ(late.size(), 1u);
    const auto piecesLine = [](std::size_t n) {
        return "The clipboard's owner did not give its whole text in time (" + std::to_string(n) +
               (n == 1 ? " piece" : " pieces") + " came); nothing was read.";
    };
    ASSERT_GT(pieces, 1u);
    EXPECT_TRUE(late[0] == piecesLine(pieces) || late[0] == piecesLine(pieces - 1)) << late[0] << ", " << pieces;

    // An owner that gives its text within a read's limit gives it.
    PendingRead third(*clipboard, std::chrono::milliseconds(kLimit));
    ASSERT_TRUE(third.asked);
    XEvent next = {};
    ASSERT_TRUE(WaitFor(
        owner, [](const XEvent& e) { return e.type == SelectionRequest && e.xselectionrequest.time != CurrentTime; },
        next));
    const XSelectionRequestEvent a = next.xselectionrequest;
    XChangeProperty(owner.display, a.requestor, a.property, owner.A("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("in time"), 7);
    owner.Answer(a, a.property);
    ASSERT_TRUE(mqtest::WaitUntil([&] { return third.Done(); }, kLimit));
    EXPECT_EQ(third.result->read.status, ClipboardRead::Text);
    EXPECT_EQ(third.result->read.text, "in time");
}

// A read waiting behind another whose owner never answers ends at its own shorter limit, before
// the one ahead of it ends at its own: nothing but that limit wakes the clipboard for it.
TEST_F(ClipboardX11, ReadWaitingBehindASilentOwnersReadEndsAtItsOwnLimit) {
    RawClient owner;
    ASSERT_TRUE(owner.display);
    owner.Own();
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20, kLongStep, kLongStep);
    ASSERT_TRUE(clipboard);
    const auto start = std::chrono::steady_clock::now();
    PendingRead first(*clipboard, std::chrono::milliseconds(3000));
    PendingRead behind(*clipboard, std::chrono::milliseconds(300));
    ASSERT_TRUE(first.asked);
    ASSERT_TRUE(behind.asked);
    EXPECT_EQ(behind.Wait().status, ClipboardRead::NoAnswer);
    EXPECT_EQ(first.Wait().status, ClipboardRead::NoAnswer);
    ASSERT_TRUE(first.Done());
    ASSERT_TRUE(behind.Done());
    // The times the reads ended, as their callbacks saw them.
    EXPECT_GE(behind.result->at - start, std::chrono::milliseconds(300));
    EXPECT_GE(first.result->at - start, std::chrono::milliseconds(3000));
    EXPECT_LT(behind.result->at, first.result->at);
}

// At its close the clipboard hands what it owns to a running clipboard manager, and waits for
// it to take the text; also a text handed over just before the close, not owned yet.
TEST_F(ClipboardX11, CloseHandsTheTextToAClipboardManager) {
    const struct {
        bool ownedFirst;
        std::size_t size;
    } cases[] = {{true, 5000}, {false, 5000}, {false, 400000}, {false, 20}};
    for (const auto& c : cases) {
        const std::string what = (c.ownedFirst ? "owned first, " : "closed at once, ") + std::to_string(c.size);
        RawClient manager;
        ASSERT_TRUE(manager.display);
        manager.Own("CLIPBOARD_MANAGER");
        std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
        ASSERT_TRUE(clipboard);
        const std::string text = Text(c.size);
        // The manager's side: asked to save, it takes the text from the owner, then answers.
        std::atomic<bool> closed{false};
        std::string saved;
        bool asked = false;
        std::thread managing([&] {
            XEvent request = {};
            asked = manager.Wait(SelectionRequest, request) &&
                    request.xselectionrequest.target == manager.A("SAVE_TARGETS");
            if (!asked) return;
            mqtest::ChildProcess reader;
            if (reader.Start({"xclip", "-o", "-selection", "clipboard"}, dir + "/saved") && reader.Wait(kLimit))
                saved = reader.Output();
            asked = !closed.load();
            manager.Answer(request.xselectionrequest, request.xselectionrequest.property);
        });
        clipboard->SetText(text);
        if (c.ownedFirst) {
            EXPECT_TRUE(Owned()) << what;
        }
        clipboard->Close();
        closed = true;
        managing.join();
        EXPECT_TRUE(asked) << what;
        EXPECT_EQ(saved.size(), text.size()) << what;
        EXPECT_TRUE(saved == text) << what;
    }
}

// At its close the clipboard hands a large text to a clipboard manager that takes it in pieces,
// slowly: whole while the manager keeps taking them in time, however long that takes within the
// hand-over's limit. When the manager stops taking them, never answers or goes on past that
// limit, one line says the hand-over was cut.
TEST_F(ClipboardX11, CloseHandsALargeTextToASlowClipboardManager) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        milliseconds step, handOver;
        bool takes;            // the manager takes the text at all
        milliseconds delay;    // before each piece
        int stopAfter;         // pieces taken before it stalls (-1: all)
        const char* cut;       // expected: why the hand-over was cut (null: the manager has every byte)
    } cases[] = {
        // Longer than the two seconds a manager has to start.
        {"keeps pace", kLongStep, kLongStep, true, milliseconds(200), -1, nullptr},
        {"stalls", milliseconds(1000), kLongStep, true, milliseconds(0), 3, "the manager stopped taking it"},
        {"past the limit", kLongStep, milliseconds(1500), true, milliseconds(200), -1, "took longer than 1500 ms"},
        {"never answers", kLongStep, kLongStep, false, milliseconds(0), -1, "the manager did not answer"},
    };
    const std::string text = Text(16 * Clipboard::kPieceBytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XErrorLines lines;
        RawClient manager;
        ASSERT_TRUE(manager.display);
        manager.Own("CLIPBOARD_MANAGER");
        std::unique_ptr<Clipboard> clipboard =
            Clipboard::Open("", 64u << 20, c.step, Clipboard::kReadTimeLimit, c.handOver);
        ASSERT_TRUE(clipboard);
        clipboard->SetText(text);
        ASSERT_TRUE(Owned());
        const Window own = OwnerWindow(manager);
        bool asked = false;
        Taken taken;
        std::atomic<bool> closed{false};
        std::thread managing([&] {
            XEvent request = {};
            asked = manager.Wait(SelectionRequest, request) &&
                    request.xselectionrequest.target == manager.A("SAVE_TARGETS");
            if (!asked || !c.takes) return;
            // Once the clipboard's window is gone, every piece it sent has come.
            taken = TakeInPieces(manager, "MQ_SAVED", c.delay, c.stopAfter, [&] {
                return closed.load() && XGetSelectionOwner(manager.display, manager.A("CLIPBOARD")) != own;
            });
            if (taken.whole) manager.Answer(request.xselectionrequest, request.xselectionrequest.property);
        });
        clipboard->Close();
        closed = true;
        managing.join();
        EXPECT_TRUE(asked);
        EXPECT_EQ(taken.whole, !c.cut);
        if (!c.cut) {
            EXPECT_EQ(taken.text.size(), text.size());
            EXPECT_TRUE(taken.text == text);
        }
        const std::vector<std::string> cut = lines.With("hand-over to the clipboard manager was cut");
        ASSERT_EQ(cut.size(), c.cut ? 1u : 0u);
        if (c.cut) {
            EXPECT_NE(cut[0].find(c.cut), std::string::npos) << cut[0];
        }
    }
}

// Reads still waiting at the close end without text, the one under way too, and without a
// line blaming an owner; a read after the close is refused.
TEST_F(ClipboardX11, CloseEndsWaitingReadsQuietly) {
    XErrorLines lines;
    RawClient silent;
    ASSERT_TRUE(silent.display);
    silent.Own();
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20, kLongStep);
    ASSERT_TRUE(clipboard);
    std::vector<std::unique_ptr<PendingRead>> reads;
    for (int i = 0; i < 3; ++i) {
        reads.emplace_back(new PendingRead(*clipboard));
        ASSERT_TRUE(reads.back()->asked);
    }
    XEvent request = {};
    ASSERT_TRUE(silent.Wait(SelectionRequest, request));
    clipboard->Close();
    for (auto& read : reads) {
        ASSERT_TRUE(read->Done());
        EXPECT_EQ(read->Wait().status, ClipboardRead::NoAnswer);
    }
    EXPECT_TRUE(lines.With("did not answer").empty());
    EXPECT_FALSE(PendingRead(*clipboard).asked);
    clipboard->SetText("after the close");
}

// A request that names the clipboard's own window as the one to answer changes nothing there:
// the window keeps its events, and later copies take the clipboard as before.
TEST_F(ClipboardX11, RequestNamingTheClipboardsOwnWindowChangesNothing) {
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    clipboard->SetText(Text(3u << 20));
    ASSERT_TRUE(Owned());
    RawClient forger;
    ASSERT_TRUE(forger.display);
    const Window own = OwnerWindow(forger);
    ASSERT_NE(own, static_cast<Window>(None));
    const Atom forged = forger.A("MQ_FORGED");
    XSelectInput(forger.display, own, PropertyChangeMask);
    XEvent e = {};
    e.xselectionrequest.type = SelectionRequest;
    e.xselectionrequest.owner = own;
    e.xselectionrequest.requestor = own;
    e.xselectionrequest.selection = forger.A("CLIPBOARD");
    e.xselectionrequest.target = forger.A("UTF8_STRING");
    e.xselectionrequest.property = forged;
    e.xselectionrequest.time = CurrentTime;
    XSendEvent(forger.display, own, False, NoEventMask, &e);
    ASSERT_TRUE(Ping(forger, own));
    // Had it been answered in pieces, the forger takes them to the end, which would leave the
    // window without its events.
    const auto newForged = [&](const XEvent& x) {
        return x.type == PropertyNotify && x.xproperty.window == own && x.xproperty.atom == forged &&
               x.xproperty.state == PropertyNewValue;
    };
    Atom type = None;
    forger.Property(forged, type, true, own);
    if (type == forger.A("INCR")) {
        for (XEvent next = {};;) {
            const std::string piece = forger.Property(forged, type, true, own);
            if (type != None && piece.empty()) break;
            if (type == None && !WaitFor(forger, newForged, next)) break;
        }
    }
    clipboard->SetText("after");
    EXPECT_TRUE(mqtest::WaitUntil([&] { return XclipOut("UTF8_STRING", dir + "/out") == "after"; }, kLimit));
    EXPECT_EQ(Read(*clipboard).text, "after");
}

// An answer that comes after its read gave up (here a late refusal) is not taken for the next
// read's: each read asks with a time of its own and takes only the answer to its request.
TEST_F(ClipboardX11, LateAnswerToAnEarlierReadIsNotTakenForTheNext) {
    RawClient owner;
    ASSERT_TRUE(owner.display);
    owner.Own();
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20, kShortStep);
    ASSERT_TRUE(clipboard);
    PendingRead first(*clipboard);
    XEvent a = {};
    ASSERT_TRUE(owner.Wait(SelectionRequest, a));
    EXPECT_EQ(first.Wait().status, ClipboardRead::NoAnswer);
    PendingRead second(*clipboard);
    XEvent b = {};
    ASSERT_TRUE(owner.Wait(SelectionRequest, b));
    const XSelectionRequestEvent& q = b.xselectionrequest;
    owner.Answer(a.xselectionrequest, None);
    ASSERT_TRUE(Ping(owner, q.requestor));
    // A read that took the refusal for its own has asked for Latin-1 text meanwhile: refused too.
    XEvent more = {};
    while (XCheckTypedWindowEvent(owner.display, owner.window, SelectionRequest, &more))
        owner.Answer(more.xselectionrequest, None);
    XChangeProperty(owner.display, q.requestor, q.property, owner.A("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("second"), 6);
    owner.Answer(q, q.property);
    const ClipboardRead read = second.Wait();
    EXPECT_EQ(read.status, ClipboardRead::Text);
    EXPECT_EQ(read.text, "second");
}

// An owner answering with something other than text has nothing pasted, and one line says so.
TEST_F(ClipboardX11, OwnerAnsweringWithSomethingOtherThanTextGivesNoText) {
    XErrorLines lines;
    RawClient owner;
    ASSERT_TRUE(owner.display);
    owner.Own();
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    const long integers[] = {0x44434241, 0x474645};
    const long atoms[] = {static_cast<long>(XA_PRIMARY), static_cast<long>(XA_STRING), static_cast<long>(XA_ATOM)};
    const struct {
        const char* type;
        int format;
        const void* data;
        int count;
    } cases[] = {{"INTEGER", 32, integers, 2}, {"ATOM", 32, atoms, 3}, {"image/png", 8, "\x89PNG\r\n", 6}};
    for (const auto& c : cases) {
        PendingRead read(*clipboard);
        XEvent r = {};
        ASSERT_TRUE(owner.Wait(SelectionRequest, r));
        const XSelectionRequestEvent& q = r.xselectionrequest;
        XChangeProperty(owner.display, q.requestor, q.property, owner.A(c.type), c.format, PropModeReplace,
                        static_cast<const unsigned char*>(c.data), c.count);
        owner.Answer(q, q.property);
        const ClipboardRead result = read.Wait();
        EXPECT_EQ(result.status, ClipboardRead::NoText) << c.type;
        EXPECT_EQ(result.text, "") << c.type;
        EXPECT_EQ(lines.With(std::string("type ") + c.type + " instead of text").size(), 1u) << c.type;
    }
}

// The size an owner announces for a text in pieces is not believed: memory follows what comes.
TEST_F(ClipboardX11, AnnouncedSizeOfPiecesIsNotBelieved) {
    RawClient owner;
    ASSERT_TRUE(owner.display);
    owner.Own();
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    PendingRead read(*clipboard);
    XEvent r = {};
    ASSERT_TRUE(owner.Wait(SelectionRequest, r));
    const XSelectionRequestEvent q = r.xselectionrequest;
    XSelectInput(owner.display, q.requestor, PropertyChangeMask);
    const auto deleted = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == q.requestor && e.xproperty.atom == q.property &&
               e.xproperty.state == PropertyDelete;
    };
#ifdef MQ_HEAP_BYTES
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
#endif
    const long announced = 0xFFFFFFFFL;
    XChangeProperty(owner.display, q.requestor, q.property, owner.A("INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&announced), 1);
    owner.Answer(q, q.property);
    XEvent e = {};
    ASSERT_TRUE(WaitFor(owner, deleted, e));
    ASSERT_TRUE(Ping(owner, q.requestor));
#ifdef MQ_HEAP_BYTES
    const std::size_t after = __sanitizer_get_current_allocated_bytes();
    EXPECT_LT(after > before ? after - before : 0, std::size_t{8} << 20);
#endif
    for (const std::string piece : {"hello", ""}) {
        XChangeProperty(owner.display, q.requestor, q.property, owner.A("UTF8_STRING"), 8, PropModeAppend,
                        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
        XFlush(owner.display);
        if (!piece.empty()) {
            ASSERT_TRUE(WaitFor(owner, deleted, e));
        }
    }
    const ClipboardRead result = read.Wait();
    EXPECT_EQ(result.status, ClipboardRead::Text);
    EXPECT_EQ(result.text, "hello");
}

// A text that cannot get memory on the clipboard's thread fails that one transfer with a line in
// the log; the clipboard goes on, and serves the text as UTF-8, which needs no memory of its own.
TEST_F(ClipboardX11, OutOfMemoryFailsOneTransferAndTheClipboardGoesOn) {
    XErrorLines lines;
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    const std::string big = Text(3u << 20);
    {
        AllocationLimit limit(1u << 20);
        std::ofstream(dir + "/owned", std::ios::binary) << big;
        mqtest::ChildProcess owner;
        ASSERT_TRUE(owner.Start({"xclip", "-quiet", "-selection", "clipboard", "-i", dir + "/owned"}));
        ASSERT_TRUE(mqtest::WaitUntil([&] { return XclipOut("UTF8_STRING", dir + "/check").size() == big.size(); }, kLimit));
        EXPECT_EQ(Read(*clipboard).status, ClipboardRead::NoMemory);
        EXPECT_EQ(lines.With("not enough memory").size(), 1u);
        owner.Stop();

        clipboard->SetText(big);
        ASSERT_TRUE(Owned());
        EXPECT_TRUE(XclipOut("UTF8_STRING", dir + "/out") == big);
        // Refused: xclip says so, and gives none of the text.
        EXPECT_EQ(XclipOut("STRING", dir + "/out").find("/mixer/"), std::string::npos);
        EXPECT_EQ(lines.With("not enough memory").size(), 2u);
    }
    EXPECT_TRUE(XclipOut("STRING", dir + "/out") == Text(3u << 20, Latin1));
}

// A clipboard that cannot be set up after its connection was made is off, and ends nothing.
TEST_F(ClipboardX11, ClipboardThatCannotBeSetUpIsOffAndEndsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(OpenWithoutASpareDescriptor()), ::testing::ExitedWithCode(0), "");
}

// A flood of requests that each fail for want of memory costs at most ten lines in any second,
// the rest counted as left out; each request is answered (refused).
TEST_F(ClipboardX11, FloodOfRequestsThatRunOutOfMemoryCostsFewLines) {
    const struct {
        const char* target;
        const char* line;
    } cases[] = {{"STRING", "not enough memory to give the clipboard's text as Latin-1"},
                 {"MULTIPLE", "The clipboard ran out of memory; it goes on."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        XErrorLines lines;
        std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20, kLongStep);
        ASSERT_TRUE(clipboard);
        clipboard->SetText(Text(64u << 10));
        ASSERT_TRUE(Owned());
        AllocationLimit limit(4u << 10);
        RawClient flooder;
        ASSERT_TRUE(flooder.display);
        // For MULTIPLE, a list of targets larger than the limit.
        std::vector<Atom> pairs;
        for (int i = 0; i < 1024; ++i) {
            pairs.push_back(flooder.A("TIMESTAMP"));
            pairs.push_back(flooder.A("MQ_FLOOD_PAIR"));
        }
        XChangeProperty(flooder.display, flooder.window, flooder.A("MQ_FLOOD"), flooder.A("ATOM_PAIR"), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(pairs.data()),
                        static_cast<int>(pairs.size()));
        v::TakeLeftOutLogLines();
        const auto start = std::chrono::steady_clock::now();
        const int flood = 2000;
        for (int i = 0; i < flood; ++i)
            XConvertSelection(flooder.display, flooder.A("CLIPBOARD"), flooder.A(c.target), flooder.A("MQ_FLOOD"),
                              flooder.window, CurrentTime);
        XFlush(flooder.display);
        int refused = 0;
        for (int i = 0; i < flood; ++i) {
            XEvent notify = {};
            ASSERT_TRUE(flooder.Wait(SelectionNotify, notify));
            if (notify.xselection.property == None) ++refused;
        }
        const auto end = std::chrono::steady_clock::now();
        EXPECT_EQ(refused, flood);
        const std::size_t seconds =
            static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(end - start).count()) + 1;
        const std::size_t written = lines.With(c.line).size();
        EXPECT_GE(written, 1u);
        EXPECT_LE(written, seconds * v::ReceivedDataLog::kLinesPerSecond);
        EXPECT_NE(v::TakeLeftOutLogLines().find(" lines about other programs' use of the clipboard"), std::string::npos);
    }
}

// The platform's clipboard converts line endings both ways; a paste does not wait.
TEST_F(ClipboardX11, PlatformClipboardLineEndings) {
    std::string text = "unchanged";
    // Nothing owns the clipboard yet.
    EXPECT_FALSE(v::GetClipboardText(text));
    EXPECT_EQ(text, "unchanged");

    EXPECT_TRUE(v::SetClipboardText("a\r\nb\rc\nd"));
    ASSERT_TRUE(v::GetClipboardText(text));
    EXPECT_EQ(text, "a\nb\nc\nd");
    ASSERT_TRUE(Owned());
    EXPECT_EQ(XclipOut("UTF8_STRING", dir + "/out"), "a\nb\nc\nd");

    std::ofstream(dir + "/owned", std::ios::binary) << "x\r\ny\r\r\nz\r";
    mqtest::ChildProcess owner;
    ASSERT_TRUE(owner.Start({"xclip", "-quiet", "-selection", "clipboard", "-i", dir + "/owned"}));
    ASSERT_TRUE(mqtest::WaitUntil([&] { return XclipOut("UTF8_STRING", dir + "/check") == "x\r\ny\r\r\nz\r"; }, kLimit));
    std::atomic<bool> done{false};
    v::ClipboardContent content;
    ASSERT_TRUE(v::ReadClipboardTextAsync([&](v::ClipboardContent&& c) {
        content = std::move(c);
        done = true;
    }));
    ASSERT_TRUE(mqtest::WaitUntil([&] { return done.load(); }, kLimit));
    EXPECT_EQ(content.status, v::ClipboardContent::Text);
    EXPECT_EQ(content.text, "x\ny\n\nz\n");
    owner.Stop();
}

// An X error that another client provokes on GLFW's own connection (a drag whose source window
// is gone: GLFW answers it) is logged once, and the program goes on.
TEST_F(ClipboardX11, XErrorOnTheWindowsConnectionIsLoggedAndTheProgramGoesOn) {
    std::unique_ptr<v::Display> display(v::Display::Create(64, 64));
    ASSERT_TRUE(display);
    display->Show();
    v::x11::InstallErrorHandlers();
    XErrorLines lines;
    RawClient source;
    ASSERT_TRUE(source.display);
    const Window gone = source.window;
    XDestroyWindow(source.display, gone);
    const Window target = glfwGetX11Window(display->GetWindow());
    auto send = [&](const char* type, long l0, long l1, long l2, long l3, long l4) {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = source.A(type);
        e.xclient.format = 32;
        const long l[5] = {l0, l1, l2, l3, l4};
        for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
        XSendEvent(source.display, target, False, NoEventMask, &e);
    };
    send("XdndEnter", static_cast<long>(gone), 5L << 24, static_cast<long>(source.A("text/uri-list")), 0, 0);
    send("XdndPosition", static_cast<long>(gone), 0, (10L << 16) | 10, CurrentTime,
         static_cast<long>(source.A("XdndActionCopy")));
    XSync(source.display, False);
    ASSERT_TRUE(dtest::PumpUntil([&] { return !lines.Errors().empty(); }, 60000));
    dtest::Pump(100);
    const std::vector<std::string> errors = lines.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("BadWindow"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("X_SendEvent"), std::string::npos) << errors[0];
    // Still drawing and answering.
    display->SetTitle("after the error");
    glfwPollEvents();
}

// Many programs pasting at once are each served from the one text, up to 64 in pieces at once;
// past that a program is refused with a proper answer, and a flood of such requests costs at
// most ten lines in any second, the rest counted as left out.
TEST_F(ClipboardX11, ManyProgramsPastingAtOnceAndAFloodOfThem) {
    XErrorLines lines;
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20, kLongStep);
    ASSERT_TRUE(clipboard);
    const std::string text = Text(2u << 20);
    clipboard->SetText(text);
    ASSERT_TRUE(Owned());

    // Transfers held open by a program that asks and never takes a piece.
    RawClient holder;
    ASSERT_TRUE(holder.display);
    auto ask = [&](int i) {
        XConvertSelection(holder.display, holder.A("CLIPBOARD"), holder.A("UTF8_STRING"),
                          holder.A(("MQ_HOLD_" + std::to_string(i)).c_str()), holder.window, CurrentTime);
    };
    auto answers = [&](int n, int& incr, int& refused) {
        incr = refused = 0;
        for (int i = 0; i < n; ++i) {
            XEvent notify = {};
            if (!holder.Wait(SelectionNotify, notify)) return false;
            if (notify.xselection.property == None) {
                ++refused;
                continue;
            }
            Atom type = None;
            char* name = XGetAtomName(holder.display, notify.xselection.property);
            holder.Property(name, type);
            XFree(name);
            if (type == holder.A("INCR")) ++incr;
        }
        return true;
    };
    const int held = static_cast<int>(Clipboard::kMaxTransfers) - 2;
    for (int i = 0; i < held; ++i) ask(i);
    XFlush(holder.display);
    int incr = 0, refused = 0;
    ASSERT_TRUE(answers(held, incr, refused));
    EXPECT_EQ(incr, held);
    EXPECT_EQ(refused, 0);

    // Two real programs besides them get the whole text.
    mqtest::ChildProcess xclip, xsel;
    ASSERT_TRUE(xclip.Start({"xclip", "-o", "-selection", "clipboard"}, dir + "/xclip"));
    ASSERT_TRUE(xsel.Start({"xsel", "--clipboard", "--output"}, dir + "/xsel"));
    ASSERT_TRUE(xclip.Wait(kLimit));
    ASSERT_TRUE(xsel.Wait(kLimit));
    EXPECT_TRUE(xclip.Output() == text);
    EXPECT_TRUE(xsel.Output() == text);

    // The last two places, then a flood that finds none.
    v::TakeLeftOutLogLines();
    const auto floodStart = std::chrono::steady_clock::now();
    const int flood = 500;
    for (int i = held; i < held + 2 + flood; ++i) ask(i);
    XFlush(holder.display);
    ASSERT_TRUE(answers(2 + flood, incr, refused));
    const auto floodEnd = std::chrono::steady_clock::now();
    EXPECT_EQ(incr, 2);
    EXPECT_EQ(refused, flood);
    const std::size_t seconds =
        static_cast<std::size_t>(std::chrono::duration_cast<std::chrono::seconds>(floodEnd - floodStart).count()) + 1;
    const std::size_t written = lines.With("A program's paste was refused").size();
    EXPECT_GE(written, 1u);
    EXPECT_LE(written, seconds * v::ReceivedDataLog::kLinesPerSecond);
    if (written < static_cast<std::size_t>(flood)) {
        EXPECT_NE(v::TakeLeftOutLogLines().find("other programs' use of the clipboard"), std::string::npos);
    }
}

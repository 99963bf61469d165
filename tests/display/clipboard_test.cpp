// The clipboard's own X connection against real programs that paste and copy (xclip), and
// against raw X clients that misbehave: a requestor that is gone before it is answered, one that
// stops taking the pieces of a large text, an owner that never answers. Also the process's
// Xlib error handler, with an error that another client provokes on GLFW's connection.
#include "display_test_support.h"

#include "capture_channel.h"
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using v::x11::Clipboard;
using v::x11::ClipboardRead;

const std::chrono::seconds kLimit{60};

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
    // A property of the window (deleted when asked) with its type; format 32 as longs.
    std::string Property(const char* name, Atom& type, bool remove = false) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        type = None;
        XGetWindowProperty(display, window, A(name), 0, 1 << 20, remove ? True : False, AnyPropertyType, &type,
                           &format, &count, &after, &data);
        const std::string value =
            data ? std::string(reinterpret_cast<char*>(data), count * (format == 32 ? sizeof(long) : 1)) : "";
        if (data) XFree(data);
        return value;
    }
    // Waits for an event of the type on the window.
    bool Wait(int eventType, XEvent& event) {
        return mqtest::WaitUntil([&] { return XCheckTypedWindowEvent(display, window, eventType, &event) == True; },
                                 kLimit);
    }
    ::Display* display = nullptr;
    Window window = 0;
};

// Log lines of the framework logger at warning level.
struct XErrorLines {
    XErrorLines() : scope(v::GetFrameworkLogger(), Poco::Message::PRIO_WARNING) {}
    std::vector<std::string> Errors() {
        std::vector<std::string> errors;
        for (const std::string& line : scope->Lines())
            if (line.rfind("X error ", 0) == 0) errors.push_back(line);
        return errors;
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

} // namespace

// More than one request can carry reaches every program that pastes, in pieces, several at once.
TEST_F(ClipboardX11, LargeTextReachesEveryPastingProgramWhole) {
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    const std::size_t single = clipboard->GetSingleTransferLimit();
    ASSERT_GT(single, 1000u);
    const std::string text = Text(single + 1000);
    clipboard->SetText(text);
    ASSERT_TRUE(Owned());

    const struct {
        const char* target;
        std::string expected;
    } cases[] = {{"UTF8_STRING", text}, {"STRING", Text(single + 1000, Latin1)}, {"TEXT", text}};
    std::vector<std::unique_ptr<mqtest::ChildProcess>> pasting;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        pasting.emplace_back(new mqtest::ChildProcess());
        ASSERT_TRUE(pasting.back()->Start({"xclip", "-o", "-selection", "clipboard", "-t", cases[i].target},
                                          dir + "/out" + std::to_string(i)));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(pasting[i]->Wait(kLimit)) << cases[i].target;
        const std::string out = pasting[i]->Output();
        EXPECT_EQ(out.size(), cases[i].expected.size()) << cases[i].target;
        EXPECT_TRUE(out == cases[i].expected) << cases[i].target;
    }
    // Our own read needs no trip to the server.
    const ClipboardRead own = Read(*clipboard);
    EXPECT_EQ(own.status, ClipboardRead::Text);
    EXPECT_TRUE(own.text == text);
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
        if (c.owned.size() > (1u << 20)) EXPECT_EQ(Read(*small).status, ClipboardRead::TooLarge);
        owner.Stop();
    }
}

// An owner that never answers holds up no caller: the read returns at once and ends, later,
// without text; the clipboard then reads again.
TEST_F(ClipboardX11, OwnerThatNeverAnswersEndsTheReadWithoutText) {
    RawClient silent;
    ASSERT_TRUE(silent.display);
    XSetSelectionOwner(silent.display, silent.A("CLIPBOARD"), silent.window, CurrentTime);
    XSync(silent.display, False);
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

// At its close the clipboard hands what it owns to a running clipboard manager, and waits for
// it to take the text.
TEST_F(ClipboardX11, CloseHandsTheTextToAClipboardManager) {
    RawClient manager;
    ASSERT_TRUE(manager.display);
    XSetSelectionOwner(manager.display, manager.A("CLIPBOARD_MANAGER"), manager.window, CurrentTime);
    XSync(manager.display, False);
    std::unique_ptr<Clipboard> clipboard = Clipboard::Open("", 64u << 20);
    ASSERT_TRUE(clipboard);
    const std::string text = Text(5000);
    clipboard->SetText(text);
    ASSERT_TRUE(Owned());
    std::atomic<bool> closed{false};
    std::thread closing([&] {
        clipboard->Close();
        closed = true;
    });
    // The manager's side: asked to save, it takes the text from the owner, then answers.
    XEvent request = {};
    ASSERT_TRUE(manager.Wait(SelectionRequest, request));
    EXPECT_EQ(request.xselectionrequest.target, manager.A("SAVE_TARGETS"));
    XConvertSelection(manager.display, manager.A("CLIPBOARD"), manager.A("UTF8_STRING"), manager.A("MQ_SAVED"),
                      manager.window, CurrentTime);
    XFlush(manager.display);
    XEvent notify = {};
    ASSERT_TRUE(manager.Wait(SelectionNotify, notify));
    Atom type = None;
    const std::string saved = manager.Property("MQ_SAVED", type, true);
    EXPECT_FALSE(closed.load());
    XEvent done = {};
    done.xselection.type = SelectionNotify;
    done.xselection.requestor = request.xselectionrequest.requestor;
    done.xselection.selection = request.xselectionrequest.selection;
    done.xselection.target = request.xselectionrequest.target;
    done.xselection.property = request.xselectionrequest.property;
    done.xselection.time = request.xselectionrequest.time;
    XSendEvent(manager.display, request.xselectionrequest.requestor, False, NoEventMask, &done);
    XFlush(manager.display);
    closing.join();
    EXPECT_EQ(type, manager.A("UTF8_STRING"));
    EXPECT_TRUE(saved == text);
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

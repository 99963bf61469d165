// The clipboard between the application window and other programs (xclip, xsel), each scenario in a
// process of its own under Xvfb with HOME in a fresh temporary directory: a copy of a log larger
// than the X server takes in one request reaches the pasting program whole, and a large text
// another program owns pastes into the "Address Filter" field, which then takes keys at once, the
// keys typed right after Ctrl+V act after the pasted text has landed, a paste right after a copy
// takes what was copied, keys typed before the window lost the focus land after the pasted text,
// the frames end a paste whose time is up, and neither a close (also one that comes with the
// Ctrl+V) nor a paste where no field takes text waits for an owner that does not answer. At the
// close the window leaves the screen at once while a slow clipboard manager still takes the copied
// text; a paste ends when its time does, and what the clipboard took by then is pasted. The Edit
// menu's Copy and Select All clicked with the mouse act on the view that had the focus, also when
// a Ctrl+V comes with the click, while its greyed items cannot be chosen and their shortcuts act.
#include "MQConfigKeys.h"
#include "MQMenubar.h"
#include "MQOSCLogView.h"
#include "Moniquor.h"

#include "app_window.h"
#include "child_process.h"
#include "osc_bytes.h"

#include "v/v_GUI.h"
#include "v/v_GUILabel.h"
#include "v/v_GUIMenu.h"
#include "v/v_GUILogView.h"
#include "v/v_GUITabBar.h"
#include "v/v_GUITabPanel.h"
#include "v/v_GUITextField.h"
#include "v/v_OSC.h"
#include "v/v_Platform.h"
#include "v/v_Time.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <xcb/xcb.h>

// Last: Xlib's macros would reach the headers after it.
#include "window_close.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace MQ_TEST_FILE {

namespace {

using App = mqtest::WindowApp;

MQOSCLogView* ShowOSCTab(App& a) {
    MQOSCLogView* osc = nullptr;
    for (MQLogView* view : a.app->GetLogViews())
        if (auto* o = dynamic_cast<MQOSCLogView*>(view)) osc = o;
    CHILD_CHECK(osc != nullptr);
    v::GUITabPanel* tabs = a.app->GetTabPanel();
    for (unsigned long i = 0; i < tabs->GetTabBar()->GetTabButtons().size(); ++i) {
        if (tabs->GetTabBar()->GetTabTitle(i) != "OSC") continue;
        a.Click(tabs->GetTabBar()->GetTabButtons()[i]);
        CHILD_CHECK(a.FramesUntil([&] { return tabs->GetSelectedIndex() == i && osc->GetFrame().width > 0.0f; }));
    }
    return osc;
}

// The OSC tab's "Address Filter" field, shown and focused by a click.
v::GUITextField* FocusAddressField(App& a) {
    v::GUITextField* field = ShowOSCTab(a)->GetAddressField();
    a.Click(field);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == field; }));
    return field;
}

// The largest request the X server takes, in bytes.
std::size_t MaxRequestBytes() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    CHILD_CHECK(!xcb_connection_has_error(c));
    const std::size_t bytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    xcb_disconnect(c);
    return bytes;
}

// 200 OSC messages with a 60,000-byte blob each: 24 MB of log lines.
void LargeCopyChild() {
    App a({});
    MQOSCLogView* osc = ShowOSCTab(a);
    v::GUILogView* log = osc->GetLogView();
    // The tab switched on, IPv4 only, without advertising.
    v::Config& config = a.app->GetConfig();
    config.Set<unsigned int>(MQConfigKeys::kOscIpVersion, 0u);
    config.Set<std::string>(MQConfigKeys::kOscAdvertise, "DISABLED");
    config.Set<bool>(MQConfigKeys::kOscEnable, true);
    CHILD_CHECK(a.FramesUntil([&] { return osc->GetSocket() && osc->GetSocket()->GetUDPSocket(); }));
    const Poco::Net::SocketAddress to("127.0.0.1", osc->GetSocket()->GetUDPSocket()->GetSocket()->address().port());
    Poco::Net::DatagramSocket sender(Poco::Net::SocketAddress("127.0.0.1", 0));
    std::string blob(60000, '\0');
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7 + i / 256);
    const uint64_t before = log->lineCount;
    for (int i = 0; i < 200; ++i) {
        mqtest::OSCBytes m;
        m.Str("/blob/" + std::to_string(i)).Str(",b").Blob(blob);
        sender.sendTo(m.data(), static_cast<int>(m.size()), to);
        // In bursts the receive buffer takes whole.
        if (i % 10 == 9) CHILD_CHECK(a.FramesUntil([&] { return log->lineCount >= before + i + 1; }));
    }
    a.Click(log);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == log; }));
    a.Keys({"ctrl+a", "ctrl+c"});
    CHILD_CHECK(a.FramesUntil([&] { return log->HasSelection(); }));
    const std::string copied = log->GetSelectedText();
    CHILD_CHECK(copied.size() > MaxRequestBytes());
    CHILD_CHECK(copied.find("/blob/199") != std::string::npos);
    std::string pasted;
    CHILD_CHECK(a.FramesUntil(
        [&] {
            pasted = a.Run({"xclip", "-o", "-selection", "clipboard"});
            return pasted.size() == copied.size();
        },
        std::chrono::seconds(120)));
    CHILD_CHECK(pasted == copied);
    // xsel takes a single property of at most 4,000,000 bytes: it gets the text whole only in pieces.
    pasted = a.Run({"xsel", "--clipboard", "--output"});
    CHILD_CHECK(pasted == copied);
    // Still here, and no X error on the way.
    a.Frames(5);
    const std::string appLog = mqtest::ReadWholeFile(a.home + "/.Moniquor/app.log");
    CHILD_CHECK(appLog.find("X error") == std::string::npos);
    std::_Exit(0);
}

// Lines of OSC addresses, at least the given bytes, as the clipboard holds them and as the
// one-line field shows them (its line feeds made spaces).
void AddressLines(std::size_t bytes, std::string& text, std::string& shown) {
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string line = "/mixer/channel/" + std::to_string(i % 48) + "/fader " + std::to_string(i);
        text += line + "\n";
        shown += line + " ";
    }
    text += "/end";
    shown += "/end";
}

// xclip owns the text on the clipboard until stopped (two minutes at most); returns once it
// answers with all of it.
void OwnClipboard(App& a, const std::string& text, mqtest::ChildProcess& owner) {
    const std::string file = a.home + "/clip.txt";
    std::ofstream(file, std::ios::binary) << text;
    CHILD_CHECK(owner.Start({"timeout", "120", "xclip", "-quiet", "-selection", "clipboard", "-i", file}));
    CHILD_CHECK(a.FramesUntil([&] { return a.Run({"xclip", "-o", "-selection", "clipboard"}).size() == text.size(); }));
}

// What the clipboard holds once it holds text, or after the frames' limit (said on stderr).
std::string ClipboardHolding(App& a, const std::string& text) {
    std::string clipboard;
    if (!a.FramesUntil([&] {
            clipboard = a.Run({"xclip", "-o", "-selection", "clipboard"});
            return clipboard == text;
        }))
        std::fprintf(stderr, "the clipboard holds \"%s\", not \"%s\"\n", clipboard.c_str(), text.c_str());
    return clipboard;
}

// 4 MB in 120,000 lines from xclip, pasted with Ctrl+V: one line in the field, its end in view,
// and the next key shows in the next frames.
void LargePasteChild() {
    App a({});
    v::GUITextField* field = FocusAddressField(a);
    std::string text, expected;
    AddressLines(4u << 20, text, expected);
    mqtest::ChildProcess owner;
    OwnClipboard(a, text, owner);
    a.Keys({"ctrl+v"});
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText().size() == expected.size(); }, std::chrono::seconds(120)));
    owner.Stop();
    CHILD_CHECK(field->GetText() == expected);
    CHILD_CHECK(field->GetCaretIndex() == field->textLength);
    a.Picture("osc_address_filter_large_paste.png");
    a.Type("X");
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText().size() == expected.size() + 1; }));
    CHILD_CHECK(field->GetText().compare(expected.size(), 1, "X") == 0);
    a.Picture("osc_address_filter_large_paste_key.png");
    std::_Exit(0);
}

struct PasteThenKeys {
    const char* name;
    std::size_t bytes;   // on the clipboard
    int delay;           // between keys, in milliseconds; -1: all at once, for one drain
    const char* picture;
};

// Ctrl+V, Home, x, End and y typed into the "Address Filter" field while xclip owns a large text,
// whose read outlasts the keys: they act after the text has landed, in the order they came, so
// x lands before the pasted text and y after it.
void PasteThenKeysChild(const PasteThenKeys& c) {
    App a({});
    v::GUITextField* field = FocusAddressField(a);
    std::string text, expected;
    AddressLines(c.bytes, text, expected);
    expected = "x" + expected + "y";
    mqtest::ChildProcess owner;
    OwnClipboard(a, text, owner);
    const std::vector<std::string> keys{"ctrl+v", "Home", "x", "End", "y"};
    if (c.delay < 0)
        a.KeysAtOnce(keys);
    else
        a.Keys(keys, c.delay);
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText().size() == expected.size(); }, std::chrono::seconds(120)));
    owner.Stop();
    const std::string got = field->GetText();
    if (got != expected)
        std::fprintf(stderr, "x and y at %zu and %zu of %zu\n", got.find('x'), got.find('y'), got.size());
    CHILD_CHECK(got == expected);
    CHILD_CHECK(field->GetCaretIndex() == field->textLength);
    a.Picture(c.picture);
    std::_Exit(0);
}

// Select All and Cut by their shortcuts, and a key typed right after them, into the "Address
// Filter" field: the commands act before the key, as they were typed, also when all of them reach
// the program together.
void ShortcutsThenKeysChild(bool atOnce) {
    App a({});
    v::GUITextField* field = FocusAddressField(a);
    auto keys = [&](const std::vector<std::string>& chords) {
        if (atOnce)
            a.KeysAtOnce(chords);
        else
            a.Keys(chords, 5);
    };
    a.Type("/abc");
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "/abc"; }));
    keys({"ctrl+a", "x"});
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText().find('x') != std::string::npos; }));
    CHILD_CHECK(field->GetText() == "x");
    a.Type("/def");
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "x/def"; }));
    keys({"ctrl+a", "ctrl+x", "y"});
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText().find('y') != std::string::npos; }));
    CHILD_CHECK(field->GetText() == "y");
    CHILD_CHECK(ClipboardHolding(a, "x/def") == "x/def");
    a.Picture(atOnce ? "osc_address_filter_shortcuts_then_keys_at_once.png" : "osc_address_filter_shortcuts_then_keys.png");
    std::_Exit(0);
}

// Copy or cut and then paste, all at once, in the "Address Filter" field while another program's
// text is on the clipboard: the paste takes what was copied.
void CopyThenPasteChild(bool cut) {
    App a({});
    v::GUITextField* field = FocusAddressField(a);
    a.Type("/abc");
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "/abc"; }));
    mqtest::ChildProcess owner;
    OwnClipboard(a, "NONE", owner);
    a.KeysAtOnce({"ctrl+a", cut ? "ctrl+x" : "ctrl+c", "End", "ctrl+v", "ctrl+v"});
    const std::string expected = cut ? "/abc/abc" : "/abc/abc/abc";
    const bool pasted = a.FramesUntil([&] { return field->GetText().size() >= expected.size(); });
    if (!pasted || field->GetText() != expected) std::fprintf(stderr, "the field holds \"%s\"\n", field->GetText().c_str());
    CHILD_CHECK(pasted);
    CHILD_CHECK(field->GetText() == expected);
    owner.Stop();
    std::_Exit(0);
}

// The menubar's Edit menu, opened with a click on its title; the field keeps the focus.
v::GUIMenu* OpenEditMenu(App& a, v::GUIView* field) {
    MQMenubar* bar = a.app->GetMenubar();
    v::GUIMenu* edit = bar->GetMenu("Edit");
    v::GUILabel* title = nullptr;
    for (const auto& entry : bar->GetEntries())
        if (entry.second == edit) title = entry.first;
    CHILD_CHECK(title != nullptr);
    a.Click(title);
    CHILD_CHECK(a.FramesUntil([&] {
        const std::vector<v::GUIView*>& stack = a.gui->GetPopupStack();
        return !stack.empty() && stack.back() == edit;
    }));
    CHILD_CHECK(a.gui->GetFocusedView() == field);
    return edit;
}

v::GUIView* EditRow(v::GUIMenu* edit, const char* id) {
    const int index = edit->IndexOfItem(id);
    CHILD_CHECK(index >= 0);
    return edit->GetItems()[static_cast<size_t>(index)].row;
}

bool SelectionIs(v::GUITextField* field, const std::string& text) { return field->GetSelectedText() == text; }

// What has the focus while the Edit menu is used.
enum class EditFocus { Field, Log, Nothing };

// The Edit menu's item states, the same whatever has the focus and for the life of the program.
void CheckEditStates(v::GUIMenu* edit) {
    const struct {
        const char* id;
        bool enabled;
    } states[] = {{"undo", false},       {"redo", false}, {"cut", false},  {"copy", true},        {"paste", false},
                  {"delete", false},     {"select_all", true}, {"find", false}, {"preferences", true}};
    for (const auto& s : states) {
        const bool enabled = edit->IsItemEnabled(edit->IndexOfItem(s.id));
        if (enabled != s.enabled) std::fprintf(stderr, "%s is %s\n", s.id, enabled ? "enabled" : "greyed");
        CHILD_CHECK(enabled == s.enabled);
    }
}

// The Edit menu clicked with the mouse while the "Address Filter" field holds "ab", while the
// read-only OSC log holds a marker line, or while nothing has the focus, with another program's
// "PASTED" on the clipboard: Undo, Redo, Cut, Paste, Delete and Find are greyed and cannot be
// chosen, Select All and Copy act on the focused view, and the shortcuts of the greyed items act.
void EditMenuChild(EditFocus focus) {
    App a({});
    MQOSCLogView* osc = ShowOSCTab(a);
    v::GUILogView* log = osc->GetLogView();
    v::GUITextField* field = osc->GetAddressField();
    v::GUIView* focused = nullptr;
    if (focus == EditFocus::Field) {
        focused = FocusAddressField(a);
        a.Type("ab");
        CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "ab"; }));
    } else if (focus == EditFocus::Log) {
        const uint64_t before = log->lineCount;
        a.Keys({"ctrl+shift+m"});
        CHILD_CHECK(a.FramesUntil([&] { return log->lineCount > before; }));
        a.Click(log);
        focused = log;
    } else {
        a.gui->ClearFocus();
    }
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == focused; }));
    mqtest::ChildProcess owner;
    OwnClipboard(a, "PASTED", owner);

    v::GUIMenu* edit = OpenEditMenu(a, focused);
    CheckEditStates(edit);
    if (focus == EditFocus::Field) a.WindowPicture("osc_address_filter_edit_menu.png");
    // The greyed items take no pick; the menu stays open until Select All is picked after them.
    a.Click(EditRow(edit, "paste"));
    a.Click(EditRow(edit, "delete"));
    CHILD_CHECK(!a.gui->GetPopupStack().empty());
    a.Click(EditRow(edit, "select_all"));
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetPopupStack().empty(); }));
    CHILD_CHECK(a.gui->GetFocusedView() == focused);
    if (focus == EditFocus::Field) {
        CHILD_CHECK(a.FramesUntil([&] { return SelectionIs(field, "ab"); }));
        CHILD_CHECK(field->GetText() == "ab");
    } else if (focus == EditFocus::Log) {
        CHILD_CHECK(a.FramesUntil([&] { return log->HasSelection(); }));
    }

    edit = OpenEditMenu(a, focused);
    a.Click(EditRow(edit, "copy"));
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetPopupStack().empty(); }));
    CHILD_CHECK(a.gui->GetFocusedView() == focused);
    if (focus == EditFocus::Field) {
        CHILD_CHECK(ClipboardHolding(a, "ab") == "ab");
        // Greyed in the menu, their shortcuts act: paste, undo, redo, cut.
        a.Keys({"End", "ctrl+v"});
        CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "abab"; }));
        a.Keys({"ctrl+z"});
        CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "ab"; }));
        a.Keys({"ctrl+y"});
        CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "abab"; }));
        a.Keys({"ctrl+a", "ctrl+x"});
        CHILD_CHECK(a.FramesUntil([&] { return field->GetText().empty(); }));
        CHILD_CHECK(ClipboardHolding(a, "abab") == "abab");
    } else if (focus == EditFocus::Log) {
        const std::string selected = log->GetSelectedText();
        CHILD_CHECK(!selected.empty());
        CHILD_CHECK(ClipboardHolding(a, selected) == selected);
    }
    // Still the same states after all that.
    CheckEditStates(OpenEditMenu(a, focused));
    owner.Stop();
    std::_Exit(0);
}

// Edit > Copy clicked, then End and Ctrl+V, all reaching the program in one frame's drain while
// another program's text is on the clipboard: the paste takes what the menu copied.
void MenuCopyThenCtrlVChild() {
    App a({});
    v::GUITextField* field = FocusAddressField(a);
    a.Type("/abc");
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "/abc"; }));
    mqtest::ChildProcess owner;
    OwnClipboard(a, "NONE", owner);
    a.Keys({"ctrl+a"});
    CHILD_CHECK(a.FramesUntil([&] { return SelectionIs(field, "/abc"); }));
    v::GUIView* copy = EditRow(OpenEditMenu(a, field), "copy");
    CHILD_CHECK(a.FramesUntil([&] { return App::Related(a.ViewAt(App::Centre(copy)), copy) && a.Focused(); }));
    const v::GUIPoint p = App::Centre(copy);
    // No frame runs until xdotool is done: the click and the keys wait for the same drain.
    mqtest::ChildProcess tool;
    CHILD_CHECK(tool.Start({"xdotool", "mousemove", "--window", a.window, std::to_string(static_cast<int>(p.x)),
                            std::to_string(static_cast<int>(p.y)), "click", "1", "key", "--window", a.window,
                            "--delay", "5", "End", "ctrl+v"}));
    CHILD_CHECK(tool.Wait(std::chrono::milliseconds(20000)));
    CHILD_CHECK(tool.ExitCode() == 0);
    const bool pasted = a.FramesUntil([&] { return field->GetText().size() >= 8; });
    if (field->GetText() != "/abc/abc") std::fprintf(stderr, "the field holds \"%s\"\n", field->GetText().c_str());
    CHILD_CHECK(pasted);
    CHILD_CHECK(field->GetText() == "/abc/abc");
    owner.Stop();
    std::_Exit(0);
}

// Owns the clipboard and answers no request for it, as a program that stopped.
class SilentOwner {
public:
    SilentOwner() {
        c = xcb_connect(nullptr, nullptr);
        CHILD_CHECK(!xcb_connection_has_error(c));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        CHILD_CHECK(atom != nullptr);
        xcb_set_selection_owner(c, window, atom->atom, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        CHILD_CHECK(owner != nullptr && owner->owner == window);
        std::free(owner);
        std::free(atom);
    }
    ~SilentOwner() { xcb_disconnect(c); }
    SilentOwner(const SilentOwner&) = delete;
    SilentOwner& operator=(const SilentOwner&) = delete;

private:
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
};

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    CHILD_CHECK(reply != nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Owns the clipboard and gives its text in pieces (INCR), a piece of pieceBytes a given time after
// the pasting program took the last one, on a thread of its own, as a slow program does. Held,
// it keeps the empty piece that ends the text until Release; each piece stays within the time a
// reader gives a step.
class TricklingOwner {
public:
    TricklingOwner(std::string text, std::size_t pieceBytes, std::chrono::milliseconds interval, bool held)
        : text(std::move(text)), pieceBytes(pieceBytes), interval(interval), held(held) {
        c = xcb_connect(nullptr, nullptr);
        CHILD_CHECK(!xcb_connection_has_error(c));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard = InternAtom(c, "CLIPBOARD");
        incr = InternAtom(c, "INCR");
        utf8 = InternAtom(c, "UTF8_STRING");
        xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
        CHILD_CHECK(owner != nullptr && owner->owner == window);
        std::free(owner);
        thread = std::thread([this] { Run(); });
    }
    ~TricklingOwner() {
        stop.store(true);
        thread.join();
        xcb_disconnect(c);
    }
    TricklingOwner(const TricklingOwner&) = delete;
    TricklingOwner& operator=(const TricklingOwner&) = delete;

    // The text may end now.
    void Release() { held.store(false); }
    // Whether a program asked for the text.
    bool Asked() const { return asked.load(); }

private:
    using Clock = std::chrono::steady_clock;

    void Run() {
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        while (!stop.load()) {
            poll(&fd, 1, 10);
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                const uint8_t type = e->response_type & 0x7f;
                if (type == XCB_SELECTION_REQUEST)
                    OnRequest(*reinterpret_cast<xcb_selection_request_event_t*>(e));
                else if (type == XCB_PROPERTY_NOTIFY)
                    OnProperty(*reinterpret_cast<xcb_property_notify_event_t*>(e));
                std::free(e);
            }
            if (waiting && Clock::now() >= next) SendPiece();
            xcb_flush(c);
        }
    }
    void OnRequest(const xcb_selection_request_event_t& q) {
        xcb_atom_t property = XCB_NONE;
        if (!busy && (q.target == utf8 || q.target == XCB_ATOM_STRING)) {
            busy = true;
            asked.store(true);
            requestor = q.requestor;
            target = q.target;
            piece = q.property;
            sent = 0;
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &mask);
            const uint32_t announced = static_cast<uint32_t>(text.size());
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, piece, incr, 32, 1, &announced);
            property = q.property;
        }
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = q.time;
        n.requestor = q.requestor;
        n.selection = q.selection;
        n.target = q.target;
        n.property = property;
        xcb_send_event(c, 0, q.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
    }
    void OnProperty(const xcb_property_notify_event_t& p) {
        // The reader took the last piece: the next one comes a little later.
        if (!busy || p.window != requestor || p.atom != piece || p.state != XCB_PROPERTY_DELETE) return;
        waiting = true;
        next = Clock::now() + interval;
    }
    void SendPiece() {
        const std::size_t n = std::min(pieceBytes, text.size() - sent);
        if (n == 0 && held.load()) return;
        waiting = false;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, piece, target, 8, static_cast<uint32_t>(n),
                            text.data() + sent);
        sent += n;
        // The empty piece ends the text.
        if (n == 0) busy = false;
    }

    const std::string text;
    const std::size_t pieceBytes;
    const std::chrono::milliseconds interval;
    std::atomic<bool> held;
    std::atomic<bool> stop{false};
    std::atomic<bool> asked{false};
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0, incr = 0, utf8 = 0;
    // The transfer under way; only on the owner's thread.
    bool busy = false;
    bool waiting = false;
    Clock::time_point next;
    xcb_window_t requestor = 0;
    xcb_atom_t target = 0, piece = 0;
    std::size_t sent = 0;
    std::thread thread;
};

// A small window of another program that takes the keyboard focus when asked.
class OtherWindow {
public:
    OtherWindow() {
        c = xcb_connect(nullptr, nullptr);
        CHILD_CHECK(!xcb_connection_has_error(c));
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 40, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    ~OtherWindow() { xcb_disconnect(c); }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    bool Viewable() {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }
    std::string Id() const { return std::to_string(window); }

private:
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
};

struct CommitCount {
    int count = 0;
    bool On(void*, v::VoidEventArg*) {
        ++count;
        return false;
    }
};

// "abc" typed into the "Address Filter" field, then Ctrl+V while the clipboard's owner gives its
// text slowly, "xyz", and another window takes the focus before the text has come: the keys land
// after the text in that field, which the focus loss then commits.
void KeysBeforeAFocusLossChild() {
    App a({});
    v::GUITextField* field = FocusAddressField(a);
    CommitCount commits;
    field->commitEvent.AddHandler(v::EventHandler<CommitCount, v::VoidEventArg>(&commits, &CommitCount::On));
    a.Type("abc");
    CHILD_CHECK(a.FramesUntil([&] { return field->GetText() == "abc"; }));
    TricklingOwner owner("PASTED", 1, std::chrono::milliseconds(800), true);
    OtherWindow other;
    CHILD_CHECK(a.FramesUntil([&] { return other.Viewable(); }));
    a.Keys({"ctrl+v", "x", "y", "z"}, 5);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->HasPastes(); }));
    a.Run({"xdotool", "windowfocus", "--sync", other.Id()});
    v::Display* display = a.app->GetMainDisplay();
    CHILD_CHECK(a.FramesUntil([&] { return !display->IsFocused(); }));
    // Nothing has landed yet: the keys wait for the text.
    CHILD_CHECK(a.gui->HasPastes());
    CHILD_CHECK(field->GetText() == "abc");
    owner.Release();
    CHILD_CHECK(a.FramesUntil([&] { return !a.gui->HasPastes(); }));
    const std::string expected = "abcPASTEDxyz";
    a.FramesUntil([&] { return field->GetText().size() >= expected.size(); }, std::chrono::seconds(5));
    if (field->GetText() != expected) std::fprintf(stderr, "the field holds \"%s\"\n", field->GetText().c_str());
    CHILD_CHECK(field->GetText() == expected);
    CHILD_CHECK(a.gui->GetFocusedView() == nullptr);
    CHILD_CHECK(commits.count == 1);
    a.Picture("osc_address_filter_keys_before_focus_loss.png");
    std::_Exit(0);
}

// Ctrl+V in the "Address Filter" field and the window's close or Ctrl+Q, all reaching the
// program together, while the clipboard's owner trickles its text (10 bytes a second, which
// would hold a paste for its whole time): the program ends without waiting for the paste.
void CloseWithTheCtrlVChild(bool byKey) {
    App a({});
    FocusAddressField(a);
    TricklingOwner owner(std::string(4000, 'p'), 10, std::chrono::milliseconds(1000), false);
    if (byKey) {
        a.KeysAtOnce({"ctrl+v", "ctrl+q"});
    } else {
        a.KeysAtOnce({"ctrl+v"});
        CHILD_CHECK(mqtest::RequestClose("Moniquor"));
    }
    CHILD_CHECK(a.FramesUntil([&] { return a.receiver.quit; }, std::chrono::seconds(10)));
    CHILD_CHECK(!a.gui->HasPastes());
    std::_Exit(0);
}

double g_pasteClock = 1000.0;
double PasteClock() { return g_pasteClock; }

// Ctrl+V and x in the "Address Filter" field while the clipboard's owner trickles its text for
// longer than a paste may wait: the frames hold x until the paste's time (a driven clock) and the
// wait for the clipboard's answer are up, then the paste ends without text and x lands.
void PasteTimeUpInTheFramesChild() {
    App a({});
    v::GUITextField* field = FocusAddressField(a);
    a.gui->SetPasteClock(&PasteClock);
    TricklingOwner owner(std::string(4000, 'p'), 10, std::chrono::milliseconds(1000), false);
    a.Keys({"ctrl+v", "x"}, 5);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->HasPastes() && owner.Asked(); }));
    a.Frames(10);
    CHILD_CHECK(a.gui->HasPastes());
    CHILD_CHECK(field->GetText().empty());
    // Past the paste's time and the wait for the clipboard's answer after it: the clipboard's own
    // read goes on by the real clock, so only the frames can end the paste.
    g_pasteClock += v::GUI::kPasteWaitMilliseconds + v::GUI::kPasteAnswerGraceMilliseconds;
    CHILD_CHECK(a.FramesUntil([&] { return !a.gui->HasPastes() && field->GetText() == "x"; }, std::chrono::seconds(10)));
    std::_Exit(0);
}

// Ctrl+V three times in the "Address Filter" field while the clipboard's owner answers nothing,
// then the window's close or Ctrl+Q: the program ends without waiting for the pastes, which
// would each have waited 30 s for the owner.
void CloseWhilePastesWaitChild(bool byKey) {
    App a({});
    FocusAddressField(a);
    SilentOwner owner;
    a.Keys({"ctrl+v", "ctrl+v", "ctrl+v"}, 5);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->HasPastes(); }));
    if (byKey)
        a.KeysAtOnce({"ctrl+q"});
    else
        CHILD_CHECK(mqtest::RequestClose("Moniquor"));
    CHILD_CHECK(a.FramesUntil([&] { return a.receiver.quit; }, std::chrono::seconds(10)));
    CHILD_CHECK(!a.gui->HasPastes());
    std::_Exit(0);
}

// Ctrl+V where no field takes text (the log view focused) while the clipboard's owner answers
// nothing: no paste waits, and the keys after it act at once.
void PasteIntoTheLogViewChild() {
    App a({});
    MQOSCLogView* osc = ShowOSCTab(a);
    v::GUILogView* log = osc->GetLogView();
    a.Click(log);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->GetFocusedView() == log; }));
    SilentOwner owner;
    v::GUITabPanel* tabs = a.app->GetTabPanel();
    const int before = tabs->GetSelectedIndex();
    a.KeysAtOnce({"ctrl+v", before == 0 ? "ctrl+2" : "ctrl+1"});
    // A paste begun would wait 5 s for the owner, and the tab's key with it.
    a.Frames(3);
    CHILD_CHECK(!a.gui->HasPastes());
    CHILD_CHECK(a.FramesUntil([&] { return tabs->GetSelectedIndex() != before; }));
    std::_Exit(0);
}


// ---- the window's close with a slow clipboard manager, and a paste's time

// A raw X client of the test's own, used from one thread at a time.
struct XClient {
    XClient() {
        display = XOpenDisplay(nullptr);
        CHILD_CHECK(display != nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSync(display, False);
    }
    Atom A(const char* name) { return XInternAtom(display, name, False); }
    void Own(const char* selection) {
        XSetSelectionOwner(display, A(selection), window, CurrentTime);
        XSync(display, False);
        CHILD_CHECK(XGetSelectionOwner(display, A(selection)) == window);
    }
    // Waits for an event the predicate accepts, polling; false after the limit.
    template <typename Accept>
    bool Wait(XEvent& event, Accept accept, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            while (XPending(display)) {
                XNextEvent(display, &event);
                if (accept(event)) return true;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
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
    ::Display* display = nullptr;
    Window window = 0;
};

// A clipboard manager that, asked to save the clipboard at the close, takes the text in pieces,
// each 200 ms after the last. Before its second piece it waits for the program's window to be
// off the screen (at most four seconds, within the program's step limit), then takes the rest.
struct SlowManager {
    explicit SlowManager(Window watched) : watched(watched) { client.Own("CLIPBOARD_MANAGER"); }
    bool Viewable() {
        XWindowAttributes attributes;
        return XGetWindowAttributes(client.display, watched, &attributes) && attributes.map_state == IsViewable;
    }
    void Run() {
        XEvent e = {};
        XSelectionRequestEvent request = {};
        if (!client.Wait(e, [&](const XEvent& x) {
                return x.type == SelectionRequest && x.xselectionrequest.target == client.A("SAVE_TARGETS");
            }))
            return;
        request = e.xselectionrequest;
        const Atom p = client.A("MQ_SAVED");
        XSelectInput(client.display, client.window, PropertyChangeMask);
        XConvertSelection(client.display, client.A("CLIPBOARD"), client.A("UTF8_STRING"), p, client.window, CurrentTime);
        XFlush(client.display);
        if (!client.Wait(e, [&](const XEvent& x) { return x.type == SelectionNotify && x.xselection.property == p; }))
            return;
        const auto newPiece = [&](const XEvent& x) {
            return x.type == PropertyNotify && x.xproperty.atom == p && x.xproperty.state == PropertyNewValue;
        };
        for (int n = 0;; ++n) {
            if (n > 0 && !client.Wait(e, newPiece, std::chrono::seconds(20))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (n == 1) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
                while (Viewable() && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                hiddenWhileTaking = !Viewable();
            }
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(client.display, client.window, p, 0, 1 << 22, True, AnyPropertyType, &type, &format,
                               &count, &after, &data);
            const std::string piece = data ? std::string(reinterpret_cast<char*>(data), count) : std::string();
            if (data) XFree(data);
            if (n == 0) {
                if (type != client.A("INCR")) return;
                continue;
            }
            if (piece.empty()) break;
            saved += piece;
            ++pieces;
        }
        whole = true;
        // Before the answer: the program's exit follows it.
        done = true;
        client.Answer(request, request.property);
    }

    XClient client;
    Window watched;
    std::string saved;
    int pieces = 0;
    bool hiddenWhileTaking = false;
    bool whole = false;
    std::atomic<bool> done{false};
};

SlowManager* g_manager = nullptr;
std::size_t g_copiedBytes = 0;

// At the program's exit, once the hand-over has ended: the manager has the whole text, and the
// window was off the screen while it still took it. Ends the process.
void CheckTheManagerAtExit() {
    SlowManager& m = *g_manager;
    if (!m.done || !m.hiddenWhileTaking || m.saved.size() != g_copiedBytes)
        std::fprintf(stderr, "the manager: done %d, window hidden while it took pieces %d, %zu of %zu bytes\n",
                     m.done.load() ? 1 : 0, m.hiddenWhileTaking ? 1 : 0, m.saved.size(), g_copiedBytes);
    // As the other children end: without the leak check of a process that never tears down.
    std::_Exit(m.done && m.hiddenWhileTaking && m.saved.size() == g_copiedBytes ? 0 : 3);
}

// Two MB copied, a clipboard manager that takes each piece 200 ms after the last, and the
// window's close: the window is off the screen while the manager still takes the text, and the
// manager gets all of it.
void CloseHidesTheWindowBeforeTheHandOverChild() {
    App a({});
    std::string text, shown;
    AddressLines(2u << 20, text, shown);
    g_copiedBytes = text.size();
    v::SetClipboardText(text);
    CHILD_CHECK(a.FramesUntil([&] { return a.Run({"xclip", "-o", "-selection", "clipboard"}).size() == text.size(); }));
    g_manager = new SlowManager(static_cast<Window>(std::stoul(a.window)));
    std::thread(&SlowManager::Run, g_manager).detach();
    std::atexit(CheckTheManagerAtExit);
    CHILD_CHECK(mqtest::RequestClose("Moniquor"));
    CHILD_CHECK(a.FramesUntil([&] { return a.receiver.quit; }));
    a.app->Exit();
}

// The paste's clock: the program's own, moved on by the test.
std::atomic<double> g_pasteClockOffset{0.0};
double TestPasteNow() { return v::GetElapsedMilliseconds() + g_pasteClockOffset.load(); }

// Owns the clipboard; answers nothing to the first request, and the second with its text in
// pieces of 100 bytes, 100 ms apart, the empty one that ends it at `finish`. whole: the reader
// took that last piece too.
struct LateOwner {
    LateOwner() { client.Own("CLIPBOARD"); }
    void Run() {
        XEvent e = {};
        const auto request = [&](const XEvent& x) { return x.type == SelectionRequest; };
        if (!client.Wait(e, request) || !client.Wait(e, request)) return;
        const XSelectionRequestEvent q = e.xselectionrequest;
        XSelectInput(client.display, q.requestor, PropertyChangeMask);
        const long announced = 100;
        XChangeProperty(client.display, q.requestor, q.property, client.A("INCR"), 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&announced), 1);
        client.Answer(q, q.property);
        const auto deleted = [&](const XEvent& x) {
            return x.type == PropertyNotify && x.xproperty.window == q.requestor && x.xproperty.atom == q.property &&
                   x.xproperty.state == PropertyDelete;
        };
        const std::string piece(100, 'x');
        for (bool last = false; !last;) {
            if (!client.Wait(e, deleted, std::chrono::seconds(5))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            last = std::chrono::steady_clock::now() >= finish.load() - std::chrono::milliseconds(100);
            if (last) std::this_thread::sleep_until(finish.load());
            XChangeProperty(client.display, q.requestor, q.property, client.A("UTF8_STRING"), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(piece.data()), last ? 0 : 100);
            XFlush(client.display);
            if (!last) sent += piece;
        }
        whole = client.Wait(e, deleted, std::chrono::seconds(5));
    }

    XClient client;
    std::atomic<std::chrono::steady_clock::time_point> finish{std::chrono::steady_clock::time_point::max()};
    std::string sent;
    std::atomic<bool> whole{false};
};

struct PasteTime {
    const char* name;
    int finish; // milliseconds from the paste's time to the owner's last piece
    bool pasted;
};

// Ctrl+V twice in the "Address Filter" field: the owner answers nothing to the first paste,
// whose read ends after 5 s, so the second shares its time, about 5 s of it left then. The owner
// gives the second its text in pieces until shortly before or after that time: the paste ends
// when its time does, its text pasted when the clipboard took it whole by then and only then,
// and the log says the owner did not give it in time only when it did not, and that it did not
// give it whole rather than that it did not answer.
void PasteEndsWithItsTimeChild(const PasteTime& c) {
    App a({});
    v::GUITextField* field = FocusAddressField(a);
    a.gui->SetPasteClock(&TestPasteNow);
    auto* owner = new LateOwner();
    std::thread running(&LateOwner::Run, owner);
    a.Keys({"ctrl+v", "ctrl+v"}, 5);
    CHILD_CHECK(a.FramesUntil([&] { return a.gui->HasPastes(); }));
    // As if 20 s had passed since: the pastes' time is up within 10 s.
    const auto seen = std::chrono::steady_clock::now();
    g_pasteClockOffset = 20000.0;
    const auto due = seen + std::chrono::seconds(10);
    owner->finish = due + std::chrono::milliseconds(c.finish);
    CHILD_CHECK(a.FramesUntil([&] { return !a.gui->HasPastes() && std::chrono::steady_clock::now() > due; },
                              std::chrono::seconds(60)));
    running.join();
    CHILD_CHECK(!owner->sent.empty());
    a.Frames(3);
    const bool pasted = field->GetText().find(owner->sent) != std::string::npos;
    const std::string appLog = mqtest::ReadWholeFile(a.home + "/.Moniquor/app.log");
    const auto count = [&](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = appLog.find(part, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    const std::size_t late = count("the clipboard's owner did not give its text in time");
    std::fprintf(stderr, "%s: whole %d, pasted %d, lines about a late owner %zu\n", c.name, owner->whole.load() ? 1 : 0,
                 pasted ? 1 : 0, late);
    CHILD_CHECK(owner->whole == pasted);
    CHILD_CHECK(pasted == c.pasted);
    // The first paste's owner gave nothing; the second's, when its text was not pasted.
    CHILD_CHECK(late == (c.pasted ? 1u : 2u));
    CHILD_CHECK(appLog.find("no answer from the clipboard came in time") == std::string::npos);
    // The clipboard's own words: the first owner did not answer; the second answered and was
    // still giving pieces when the time ended.
    CHILD_CHECK(count("The clipboard's owner did not answer in time; nothing was read.") == 1u);
    CHILD_CHECK(count("The clipboard's owner did not give its whole text in time (") == (c.pasted ? 0u : 1u));
    std::_Exit(0);
}

class ClipboardProcess : public mqtest::WindowAppTest {
protected:
    ClipboardProcess() : WindowAppTest({"xdotool", "xclip", "xsel", "import"}) {}
};

} // namespace

TEST_F(ClipboardProcess, CopyLargerThanOneRequestReachesXclipWhole) {
    EXPECT_EXIT(LargeCopyChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardProcess, LargePasteIntoTheAddressFilterTakesKeysAtOnce) {
    EXPECT_EXIT(LargePasteChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardProcess, KeysTypedAfterAPasteLandAfterItsText) {
    const PasteThenKeys cases[] = {
        {"13 MB, a key every 100 ms", 13u << 20, 100, "osc_address_filter_paste_then_keys_100ms.png"},
        {"1 MB, a key every 5 ms", 1u << 20, 5, "osc_address_filter_paste_then_keys_5ms.png"},
        {"1 MB, the keys at once", 1u << 20, -1, "osc_address_filter_paste_then_keys_at_once.png"},
    };
    for (const PasteThenKeys& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(PasteThenKeysChild(c), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ClipboardProcess, KeysTypedAfterEditingShortcutsLandAfterTheirCommands) {
    for (bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "at once" : "5 ms apart");
        EXPECT_EXIT(ShortcutsThenKeysChild(atOnce), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ClipboardProcess, APasteRightAfterACopyOrCutPastesWhatWasCopied) {
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        EXPECT_EXIT(CopyThenPasteChild(cut), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ClipboardProcess, EditMenuGreysItsTextCommandsAndActsOnTheFocusedView) {
    const struct {
        const char* name;
        EditFocus focus;
    } cases[] = {{"the Address Filter", EditFocus::Field}, {"the OSC log", EditFocus::Log}, {"nothing", EditFocus::Nothing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(EditMenuChild(c.focus), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ClipboardProcess, ACtrlVRightAfterAMenuCopyPastesWhatWasCopied) {
    EXPECT_EXIT(MenuCopyThenCtrlVChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardProcess, CloseAndQuitWaitForNoPaste) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Ctrl+Q" : "the window's close");
        EXPECT_EXIT(CloseWhilePastesWaitChild(byKey), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ClipboardProcess, ACloseThatComesWithTheCtrlVWaitsForNoPaste) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Ctrl+Q" : "the window's close");
        EXPECT_EXIT(CloseWithTheCtrlVChild(byKey), ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(ClipboardProcess, KeysTypedBeforeTheWindowLostTheFocusLandAfterThePastedText) {
    EXPECT_EXIT(KeysBeforeAFocusLossChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardProcess, TheFramesEndAPasteWhoseTimeIsUp) {
    EXPECT_EXIT(PasteTimeUpInTheFramesChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardProcess, PasteWhereNoFieldTakesTextHoldsNothing) {
    EXPECT_EXIT(PasteIntoTheLogViewChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardProcess, ClosedWindowLeavesTheScreenBeforeTheHandOverToAClipboardManager) {
    EXPECT_EXIT(CloseHidesTheWindowBeforeTheHandOverChild(), ::testing::ExitedWithCode(0), "");
}

TEST_F(ClipboardProcess, APasteEndsWithItsTimeAndPastesWhatTheClipboardTookByThen) {
    const PasteTime cases[] = {
        {"the owner done 1.5 s after the paste's time", 1500, false},
        {"the owner done 1.5 s before it", -1500, true},
    };
    for (const PasteTime& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(PasteEndsWithItsTimeChild(c), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace MQ_TEST_FILE

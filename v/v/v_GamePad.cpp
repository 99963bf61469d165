/*
 * Provides game pad input through a process-wide GamePads service, created lazily under a mutex.
 * The service holds one GamePad per slot, with its connection state, name, GUID and one value per
 * GamePadInput, and it registers itself in the app's frame loop. Raw button and axis arrays are
 * fetched from the service by slot; the base class has none. GamePadEventAdapter also joins the
 * frame loop and compares its slot's pad against the values it last saw. It turns differences into
 * connected, disconnected and per-input events, and GamePadRawEventAdapter adds per-index events
 * for the raw axes and buttons.
 */
#include "v/v_GamePad.h"

#include "v/native/v_GamePad_GLFW.h"

#include <Poco/Mutex.h>

#include <algorithm>

namespace v {

namespace {

// Entry i is returned for input i, so the order follows GamePadInput's numbering.
const char* const kInputNames[GamePadInput::kCount] = {
    "STICK_LEFT_X",  "STICK_LEFT_Y",  "STICK_RIGHT_X",     "STICK_RIGHT_Y",      "TRIGGER_LEFT",
    "TRIGGER_RIGHT", "BUTTON_UP",     "BUTTON_DOWN",       "BUTTON_LEFT",        "BUTTON_RIGHT",
    "BUTTON_A",      "BUTTON_B",      "BUTTON_X",          "BUTTON_Y",           "BUTTON_STICK_LEFT",
    "BUTTON_STICK_RIGHT", "BUMPER_LEFT", "BUMPER_RIGHT",   "BUTTON_START",       "BUTTON_SELECT",
    "BUTTON_HOME"};

// The process-wide service; deleted when the process exits.
struct Holder {
    GamePads* instance = nullptr;
    Poco::Mutex mutex;
    // Runs at static destruction, deleting the service even if no one else did.
    ~Holder() {
        delete instance;
        instance = nullptr;
    }
};

Holder& GetHolder() {
    static Holder holder;
    return holder;
}

// Nothing is removed when there is no app or the app is exiting.
void RemoveFromFrameLoop(Updateable* updateable) {
    App* app = App::GetInstance();
    if (app && !app->IsExiting()) app->RemoveUpdateable(updateable);
}

} // namespace

const char* GamePadInput::GetName(int input) {
    // Out-of-range inputs get an empty string rather than null.
    if (input < 0 || input >= kCount) return "";
    return kInputNames[input];
}

// ---------------------------------------------------------------------------------------------

GamePad::GamePad(int slot) : slot(slot) { Reset(); }

void GamePad::Reset() {
    connected = false;
    isGamepad = false;
    GUID = "Unknown";
    name = "Unknown";
    std::fill(values, values + GamePadInput::kCount, 0.0f);
}

// Forwards to the service with this pad's slot; the base service returns null.
const unsigned char* GamePad::GetRawButtons(int* count) const {
    return GamePads::GetInstance()->GetRawButtons(slot, count);
}

const float* GamePad::GetRawAxes(int* count) const {
    return GamePads::GetInstance()->GetRawAxes(slot, count);
}

// ---------------------------------------------------------------------------------------------

GamePads* GamePads::GetInstance() {
    Holder& holder = GetHolder();
    // The lock makes concurrent first calls create a single instance. The returned pointer is then
    // used without the lock.
    Poco::ScopedLock<Poco::Mutex> lock(holder.mutex);
    if (!holder.instance) holder.instance = new PdrGamePads();
    return holder.instance;
}

GamePads::GamePads() {
    for (int i = 0; i < GamePadSlot::kCount; ++i) gamePads[i] = new GamePad(i);
    if (App* app = App::GetInstance()) app->AddUpdateable(this);
}

GamePads::~GamePads() {
    for (GamePad*& pad : gamePads) {
        delete pad;
        pad = nullptr;
    }
    RemoveFromFrameLoop(this);
}

// The base has no raw data: it returns null and leaves *count unwritten, so callers must preset
// it.
const unsigned char* GamePads::GetRawButtons(int, int*) { return nullptr; }

const float* GamePads::GetRawAxes(int, int*) { return nullptr; }

GamePad* GamePads::GetGamePad(int slot) const {
    if (slot < 0 || slot >= GamePadSlot::kCount) return nullptr;
    return gamePads[slot];
}

void GamePads::NotifyPluggedIn(int slot) {
    if (slot < 0 || slot >= GamePadSlot::kCount) return;
    pluggedInEvent.Notify(this, static_cast<GamePadSlot::Type>(slot));
}

void GamePads::NotifyUnplugged(int slot) {
    if (slot < 0 || slot >= GamePadSlot::kCount) return;
    unpluggedEvent.Notify(this, static_cast<GamePadSlot::Type>(slot));
}

// Sends pluggedInEvent for each pad connected now; disconnected pads send nothing.
void GamePads::NotifyGamePads() {
    for (int i = 0; i < GamePadSlot::kCount; ++i)
        if (gamePads[i]->connected) NotifyPluggedIn(i);
}

// ---------------------------------------------------------------------------------------------

GamePadEventAdapter::GamePadEventAdapter(int slot)
    : gamePad(GamePads::GetInstance()->GetGamePad(slot)), slot(slot) {
    // An out-of-range slot leaves gamePad null; the names stay "Unknown" and Update does nothing.
    if (gamePad) {
        name = gamePad->name;
        GUID = gamePad->GUID;
    } else {
        name = "Unknown";
        GUID = "Unknown";
    }
    std::fill(previousValues, previousValues + GamePadInput::kCount, 0.0f);
    if (App* app = App::GetInstance()) app->AddUpdateable(this);
}

GamePadEventAdapter::~GamePadEventAdapter() { RemoveFromFrameLoop(this); }

float GamePadEventAdapter::GetValue(int input) const {
    if (input < 0 || input >= GamePadInput::kCount) return 0.0f;
    // This is the value seen at the last Update, not a live reading.
    return previousValues[input];
}

void GamePadEventAdapter::Update(double) {
    if (!gamePad) return;
    const bool c = gamePad->connected;
    // Connection changes come first. On a disconnect the stored values are left as they were and
    // no input events follow. On a connect, name and GUID are refreshed before the event.
    if (c != previousConnected) {
        previousConnected = c;
        if (c) {
            name = gamePad->name;
            GUID = gamePad->GUID;
            connectedEvent.Notify(this, VoidEventArg());
        } else {
            disconnectedEvent.Notify(this, VoidEventArg());
            return;
        }
    }
    if (!previousConnected) return;
    for (int i = 0; i < GamePadInput::kCount; ++i) {
        const float value = gamePad->values[i];
        // Not-equal, so that a value that is not a number counts as changed.
        if (!(value == previousValues[i])) {
            previousValues[i] = value;
            inputEvent.Notify(this, static_cast<GamePadInput::Type>(i));
        }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Brings the stored copy of one raw array up to date and notifies an event per changed entry.
template <typename T>
void CompareRaw(const T* current, int count, int& previousCount, std::unique_ptr<T[]>& previous,
                Event<unsigned long>& event, void* sender) {
    // A negative count is treated as zero. A new count drops the stored copy and starts from
    // zeros, so every non-zero entry is reported. Example: axes going from 0 to 4 entries with {0,
    // 0.5, -1, 0} notify indices 1 and 2. With no data nothing is stored and nothing is notified.
    if (count < 0) count = 0;
    if (count != previousCount) {
        previousCount = count;
        previous.reset();
        if (!current || count <= 0) return;
        previous.reset(new T[static_cast<std::size_t>(count)]());
    } else {
        if (!current || count <= 0) return;
        if (!previous) previous.reset(new T[static_cast<std::size_t>(count)]());
    }
    for (int j = 0; j < count; ++j) {
        if (!(current[j] == previous[j])) {
            previous[j] = current[j];
            event.Notify(sender, static_cast<unsigned long>(j));
        }
    }
}

} // namespace

GamePadRawEventAdapter::GamePadRawEventAdapter(int slot) : GamePadEventAdapter(slot) {}

GamePadRawEventAdapter::~GamePadRawEventAdapter() = default;

float GamePadRawEventAdapter::GetAxis(int index) const {
    // Indices outside the last stored array, or a slot with nothing stored, read as 0.
    if (!previousAxes || index < 0 || index >= previousAxisCount) return 0.0f;
    return previousAxes[index];
}

unsigned char GamePadRawEventAdapter::GetButton(int index) const {
    if (!previousButtons || index < 0 || index >= previousButtonCount) return 0;
    return previousButtons[index];
}

void GamePadRawEventAdapter::Update(double interval) {
    // Raw comparison uses the connection state from the previous Update, so raw events start one
    // Update after a connect and run once more on the Update that reports the disconnect. count is
    // reset because the base GetRaw methods leave it unwritten.
    if (previousConnected && gamePad) {
        int count = 0;
        const float* axes = gamePad->GetRawAxes(&count);
        CompareRaw(axes, count, previousAxisCount, previousAxes, axisEvent, this);
        count = 0;
        const unsigned char* buttons = gamePad->GetRawButtons(&count);
        CompareRaw(buttons, count, previousButtonCount, previousButtons, buttonEvent, this);
    }
    GamePadEventAdapter::Update(interval);
}

} // namespace v

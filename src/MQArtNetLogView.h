#pragma once

#include "MQArtNetLogLine.h"
#include "MQArtNetSliderView.h"
#include "MQLogView.h"

#include "v/v_ArtNet.h"
#include "v/v_Event.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIStepper.h"

#include <Poco/Logger.h>
#include <Poco/Net/NetworkInterface.h>

#include <map>
#include <string>
#include <vector>

namespace v {
class ConfigNotification;
class GUISplitView;
}

// One row of the Messages menu: configuration key, opcode, label.
struct MQArtNetMessageRow {
    const char* key;
    int opcode;
    const char* label;
};
extern const MQArtNetMessageRow kMQArtNetMessageRows[37];

// The "ARTNET" tab: a node on UDP port 6454 of one interface that answers ArtPoll, polls every
// 2600 ms, logs every packet its filters pass and shows one DMX universe in a grid of cells.
// Filters, the universe, the interface and the enabled state come from the "artnet.*" keys and
// follow their configuration notifications. Main thread only.
class MQArtNetLogView : public MQLogView {
public:
    // fontId is the log font (-1: the default); the controller's events go to eventQueue, or to
    // the application's event queue when it is null.
    explicit MQArtNetLogView(int fontId = -1, v::EventQueue* eventQueue = nullptr);

    bool IsEnabled() override;
    void SetEnabled(bool on) override;
    // Periodic poll, then the rate label and the auto-marker.
    void Update() override;
    void Clear() override;
    void AddMarker() override;
    std::string GetText() override;
    double GetLastLogTime() override;
    v::GUILogView* GetLogView() override { return logView; }
    // Keeps three lines of the log above the universe pane.
    void OnLayout() override;
    void Reconnect() override;

    void Poll();
    void ReplyToPoll(const Poco::Net::SocketAddress& peer);
    bool OnPacket(void* sender, Poco::SharedPtr<v::ArtNetPacket>* packet);
    // The controller's handler: as OnPacket, but the lines wait for FlushLines at the end of the drain.
    bool OnPacketQueued(void* sender, Poco::SharedPtr<v::ArtNetPacket>* packet);
    void FlushLines();
    // The universe stepper's value goes to "artnet.dmx.universe".
    bool OnSelection(void* sender, v::VoidEventArg* arg);
    void OnConfig(v::ConfigNotification* notification);

    void ResetCells();
    void ApplyPercentDisplay();
    // Opens the channel pop-up with the cell's history below the cell.
    void ShowChannelInfo(MQArtNetSliderView* cell);

    // The interface named name when it is up with an IPv4 address, else the automatic choice:
    // the last such non-loopback entry, else the first loopback one, else the default entry.
    static Poco::Net::NetworkInterface FindInterface(const std::string& name);
    static Poco::Net::NetworkInterface ChooseInterface(const Poco::Net::NetworkInterface::List& list,
                                                       const std::string& name);

    v::GUIMenu* GetMessagesMenu() const { return messagesMenu; }
    v::GUIStepper<int>* GetUniverseStepper() const { return universeStepper; }

    unsigned eventFilter = 0;
    std::map<int, bool> opcodeFilter;
    v::GUIView* cellGrid = nullptr;
    v::GUIStepper<int>* universeStepper = nullptr;
    unsigned selectedUniverse = 0;
    bool percentDisplay = true;
    v::GUILogView* logView = nullptr;
    // The log over the universe pane.
    v::GUISplitView* split = nullptr;
    double lastPollTime = 0.0;
    v::GUIMenu* messagesMenu = nullptr;
    std::string interfaceName;
    v::ArtNetController* artNetController = nullptr;
    MQArtNetChannelInfoView* channelInfoView = nullptr;
    std::vector<MQArtNetSliderView*> cells;

protected:
    ~MQArtNetLogView() override;
    uint64_t GetDroppedMessages() override;

private:
    bool IsOn(int opcode) const;
    void CloseEndpoint(bool writeLine);
    void ReadEvents();
    void ReadMessages();
    void ApplyFontSize(unsigned size);
    void SelectUniverse(unsigned universe);

    v::EventQueue* eventQueue;
    // Packets the endpoints closed so far dropped.
    uint64_t droppedByClosedEndpoints = 0;
    SyntaxHighlightingArtNetLog highlighter;
    Poco::Logger& logger;
};

#pragma once

#include "MQArtNetLogLine.h"
#include "MQArtNetSliderView.h"

#include "v/v_ArtNet.h"
#include "v/v_Event.h"
#include "v/v_GUILogView.h"
#include "v/v_GUIView.h"

#include <Poco/Logger.h>
#include <Poco/Net/NetworkInterface.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One row of the Messages menu: configuration key, opcode, label.
struct MQArtNetMessageRow {
    const char* key;
    int opcode;
    const char* label;
};
extern const MQArtNetMessageRow kMQArtNetMessageRows[37];

// The Art-Net tab: a node on UDP port 6454 of one interface that answers ArtPoll, polls every
// 2600 ms, logs every packet its filters pass and shows one DMX universe in a grid of cells.
// Main thread only.
// The tab base with toolbar, menus and configuration is not here yet: the filters, the enabled
// state and the interface name are set through the fields below.
class MQArtNetLogView : public v::GUIView {
public:
    // eventQueue receives the controller's events (the application's queue in the program).
    explicit MQArtNetLogView(v::EventQueue* eventQueue, int fontSize = 12, float scale = 1.0f);

    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool on);
    void Update();
    void Clear();
    void AddMarker();
    v::GUILogView* GetLogView() const { return logView; }
    void Reconnect();
    void Poll();
    void ReplyToPoll(const Poco::Net::SocketAddress& peer);
    bool OnPacket(void* sender, Poco::SharedPtr<v::ArtNetPacket>* packet);

    void ResetCells();
    void ApplyPercentDisplay();
    // Selects another universe: every cell back to 0.
    void SelectUniverse(unsigned universe);

    // The interface named name when it is up with an IPv4 address, else the automatic choice:
    // the last such non-loopback entry, else the first loopback one, else the default entry.
    static Poco::Net::NetworkInterface FindInterface(const std::string& name);
    static Poco::Net::NetworkInterface ChooseInterface(const Poco::Net::NetworkInterface::List& list,
                                                       const std::string& name);
    // All opcode entries on or off.
    void SetAllMessages(bool on);

    unsigned eventFilter = 0;
    std::map<int, bool> opcodeFilter;
    v::GUIView* cellGrid = nullptr;
    unsigned selectedUniverse = 0;
    bool percentDisplay = true;
    v::GUILogView* logView = nullptr;
    std::uint64_t packetCount = 0;
    double lastRateTime = 0.0;
    double lastPollTime = 0.0;
    std::string interfaceName;
    v::ArtNetController* artNetController = nullptr;
    MQArtNetChannelInfoView* channelInfoView = nullptr;
    std::vector<MQArtNetSliderView*> cells;
    // The packets-per-second text of the last rate update.
    std::string rateText = "0.00";

protected:
    ~MQArtNetLogView() override;

private:
    bool IsOn(int opcode) const;
    void CloseEndpoint(bool writeLine);

    bool enabled = false;
    v::EventQueue* eventQueue;
    SyntaxHighlightingArtNetLog highlighter;
    Poco::Logger& logger;
};

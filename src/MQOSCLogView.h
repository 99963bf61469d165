#pragma once

#include "MQLogView.h"

#include "v/v_Event.h"

#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>

#include <memory>
#include <string>
#include <vector>

namespace v {
class GUIOSCLogView;
class GUITextField;
class OSCReceivedMessage;
class OSCUDPSocket;
class ZeroConfAdvertiser;
}

// The "OSC" tab: owns the receive socket, multicast, ZeroConf advertising and forwarding, and
// writes the connection lines; the lines themselves go through the framework OSC log widget.
class MQOSCLogView : public MQLogView {
public:
    MQOSCLogView(int fontId);

    static int ParseAdvertiseMode(const std::string& text);

    bool IsEnabled() override;
    void SetEnabled(bool on) override;
    v::GUILogView* GetLogView() override;
    void Reconnect() override;

    void OnConfig(v::ConfigNotification* notification);
    // Logs (and forwards) one received message; its lines go in at once.
    bool OnMessage(void* sender, Poco::SharedPtr<v::OSCReceivedMessage>* message);
    // The socket's handler: as OnMessage, but the lines wait for FlushLines at the end of the drain,
    // and the message is consumed (taken from the event) and given back to the socket there.
    bool OnMessageQueued(void* sender, Poco::SharedPtr<v::OSCReceivedMessage>* message);
    void FlushLines();
    // Commits of the port field and the address field.
    bool OnFieldCommit(void* sender, v::VoidEventArg* arg);
    // An unsigned decimal with leading blanks, an optional plus sign and commas between digits.
    static bool ParsePortText(const std::string& text, unsigned int& value);

    v::GUIOSCLogView* GetWidget() const { return widget; }
    v::OSCUDPSocket* GetSocket() const { return socket; }
    v::GUITextField* GetPortField() const { return portField; }
    v::GUITextField* GetAddressField() const { return addressField; }
    bool IsForwarding() const { return forwardAddress != nullptr; }
    // How often the forward destination was worked out (its host resolved) since construction.
    unsigned GetForwardLookups() const { return forwardLookups; }

protected:
    ~MQOSCLogView() override;
    uint64_t GetDroppedMessages() override;

private:
    void CloseSocket();
    // Works out the forward destination again when the forward keys differ from the last time.
    void ResolveForward();
    // Forwards to the resolved destination unless it is this tab's own receive endpoint.
    void UpdateForward();
    void AppendConnectionLine(const std::string& head, const std::string& suffix);
    // Forwards the message and queues its SEND line.
    void Forward(const v::OSCReceivedMessage& message);

    v::GUIOSCLogView* widget = nullptr;
    v::GUITextField* portField = nullptr;
    v::GUITextField* addressField = nullptr;
    int port = 8000;
    bool ipv6 = true;
    int advertiseMode = 1;
    v::OSCUDPSocket* socket = nullptr;
    std::string multicastGroup;
    v::ZeroConfAdvertiser* advertiser = nullptr;
    std::unique_ptr<Poco::Net::SocketAddress> forwardAddress;
    // The forward keys last worked out and their destination (null: none).
    bool forwardKeysRead = false;
    bool forwardOn = false;
    std::string forwardHost;
    unsigned int forwardPort = 0;
    std::unique_ptr<Poco::Net::SocketAddress> resolvedForward;
    unsigned forwardLookups = 0;
    // The reasons of failed forwards already logged since the forward keys last changed.
    std::vector<std::string> forwardFailures;
    // Messages the sockets closed so far dropped.
    uint64_t droppedByClosedSockets = 0;
    // The messages of the drain so far, for the socket's receive thread to free.
    std::vector<Poco::SharedPtr<v::OSCReceivedMessage>> handled;
    Poco::Logger& log;
};

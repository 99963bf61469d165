#pragma once

#include "MQLogView.h"

#include "v/v_Event.h"
#include "v/v_OSC.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>

#include <memory>
#include <string>
#include <vector>

namespace v {
class GUIOSCLogView;
class GUITextField;
class ZeroConfAdvertiser;
}

// Forwards every received message, on the socket's delivery thread, so that a message the queue
// to the main thread drops is forwarded all the same. A message that went out records where; a
// failure is said once per cause until the destination is set again with its failures forgotten.
class MQOSCForwarder final : public v::OSCMessageForwarder {
public:
    explicit MQOSCForwarder(Poco::Logger& log);

    // The destination; null turns forwarding off. Main thread.
    void SetDestination(const Poco::Net::SocketAddress* to, bool sayFailuresAgain);
    void Forward(v::UDPSocket& socket, const v::OSCReceivedMessage& message) override;

private:
    Poco::FastMutex mutex;
    std::shared_ptr<const Poco::Net::SocketAddress> destination;
    // The reasons of failed forwards already said.
    std::vector<std::string> failures;
    Poco::Logger& log;
};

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
    // The socket's handler: queues the lines of one received message (and of its forward) for
    // FlushLines at the end of the drain; the message is consumed (taken from the event) and given
    // back to the socket there.
    bool OnMessageQueued(void* sender, Poco::SharedPtr<v::OSCReceivedMessage>* message);
    void FlushLines();
    // Commits of the port field and the address field.
    bool OnFieldCommit(void* sender, v::VoidEventArg* arg);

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
    // Forwards to the resolved destination unless it is this tab's own receive endpoint (when
    // receiving, on the configured port).
    void UpdateForward(bool receiving);
    void AppendConnectionLine(const std::string& head, const std::string& suffix);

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
    MQOSCForwarder forwarder;
    // Messages the sockets closed so far dropped.
    uint64_t droppedByClosedSockets = 0;
    // The messages of the drain so far, for the socket's delivery thread to free.
    std::vector<Poco::SharedPtr<v::OSCReceivedMessage>> handled;
    Poco::Logger& log;
};

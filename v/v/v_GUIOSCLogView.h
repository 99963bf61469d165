#pragma once

#include "v/v_Event.h"
#include "v/v_GUIView.h"

#include <Poco/SharedPtr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace v {

class GUILogView;
class OSCReceivedMessage;
class OSCUDPSocket;
class SyntaxHighlightingOSCLog;
class ZeroConfAdvertiser;

// The OSC log widget: hosts one log view with the OSC highlighter and writes each OSC message
// it is given as one line. Can also log sockets attached to it, or a socket of its own (own-socket
// mode). Main thread only.
class GUIOSCLogView : public GUIView {
public:
    explicit GUIOSCLogView(bool ownSocket);

    void SetShowTimestamp(bool on);
    // Sets or clears bit (modulo 64) of eventFilter.
    void SetEventFilter(unsigned bit, bool on);
    // Writes one message line: received true for a received message, false for a sent one.
    void LogMessage(const OSCReceivedMessage& message, bool received);
    // As LogMessage, but the line waits in the log view's queue for FlushLines; a received
    // message's line as its receiving thread wrote it when there is one.
    void QueueMessage(const OSCReceivedMessage& message, bool received);
    // As QueueMessage for a received message whose sole owner the caller is: the line its
    // receiving thread wrote is handed to the log, not copied; the message's line is empty after.
    void QueueOwnedMessage(OSCReceivedMessage& message);
    // Appends the queued lines at once.
    void FlushLines();
    // Starts or stops logging; subscribes to or unsubscribes from the attached sockets.
    void SetActive(bool on);
    bool IsActive() const { return active; }

    void AddSocket(OSCUDPSocket* s);
    void RemoveSocket(OSCUDPSocket* s);
    void RemoveAllSockets();

    // Own-socket mode: the port and ZeroConf advertising; a change reconnects.
    void SetPort(int port);
    void SetAdvertise(bool on);
    void Reconnect();

    // Handler of the sockets' received-message events; never consumes the value.
    bool OnMessageEvent(void* sender, Poco::SharedPtr<OSCReceivedMessage>* message);

    GUILogView* GetLogView() const { return logView; }

    Event<bool> activeEvent;
    bool active = false;
    GUILogView* logView = nullptr;
    // Bit 0 connect lines, 1 disconnect lines, 2 received messages, 3 sent messages.
    uint64_t eventFilter = 15;
    // When not empty, only messages whose address contains it (case-sensitive) are written.
    std::string addressFilter;
    std::vector<OSCUDPSocket*> sockets;
    bool ownSocket = false;
    bool advertise = false;
    int port = 8000;
    OSCUDPSocket* socket = nullptr;
    ZeroConfAdvertiser* advertiser = nullptr;

protected:
    ~GUIOSCLogView() override;

private:
    void AppendConnectionLine(const char* direction, OSCUDPSocket* s);
    // The active state, the direction bits and the address filter let the message's line in.
    bool Passes(const OSCReceivedMessage& message, bool received) const;
    void Subscribe(OSCUDPSocket* s);
    void Unsubscribe(OSCUDPSocket* s);

    // Owned here, installed in the log view (which only points to it).
    SyntaxHighlightingOSCLog* highlighter = nullptr;
    std::string line;
};

} // namespace v

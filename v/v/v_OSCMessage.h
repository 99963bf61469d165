#pragma once

#include "v/v_UDPPacket.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <Poco/Buffer.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timestamp.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace v {

// One received OSC message: its own copy of the message bytes, the sender, the time of receipt
// and oscpack's parsed view over the copy. Never changed after construction; not copyable,
// because the view points into the copy.
class OSCReceivedMessage {
public:
    // Messages up to this size keep their bytes inside the object.
    static const std::size_t kInlineBytes = 64;

    // As below, sharing the sender's address and with the given time of receipt.
    OSCReceivedMessage(const void* data, std::size_t size, std::shared_ptr<const Poco::Net::SocketAddress> peer,
                       const Poco::Timestamp& time);

    // Copies the bytes and the peer, takes the current time and parses the copy. Throws
    // osc::MalformedPacketException for a size of 0, a size that is not a multiple of 4 or a
    // size above 2147483644, and osc::MalformedMessageException for bytes that are not one
    // well-formed OSC message.
    OSCReceivedMessage(const void* data, std::size_t size, const Poco::Net::SocketAddress& peer);

    // Copies the packet's bytes, sender and receive time, then parses as above. A null packet
    // raises Poco::NullPointerException.
    explicit OSCReceivedMessage(const Poco::SharedPtr<UDPReceivedPacket>& packet);

    OSCReceivedMessage(const OSCReceivedMessage&) = delete;
    OSCReceivedMessage& operator=(const OSCReceivedMessage&) = delete;

    const Poco::Buffer<char>& GetBytes() const { return bytes; }
    const char* GetData() const { return bytes.begin(); }
    std::size_t GetSize() const { return bytes.size(); }
    const Poco::Net::SocketAddress& GetPeer() const { return *peer; }
    const Poco::Timestamp& GetTime() const { return time; }
    const osc::ReceivedMessage& GetMessage() const { return message; }

    // The message's "RECEIVE" line as a log view shows it (escaped, valid UTF-8), written by the
    // receiving thread before it shares the message; empty when that thread wrote none.
    const std::string& GetLogLine() const { return logLine; }
    // Only before the message is shared: the line is part of what it holds, not a change.
    void SetLogLine(std::string line) const { logLine = std::move(line); }
    // The line's storage, for the message's sole owner to take the line from instead of copying it.
    std::string& LogLineStorage() { return logLine; }

    // Where the receiving side forwarded the message (null: nowhere). Set, like the log line,
    // only before the message is shared.
    const std::shared_ptr<const Poco::Net::SocketAddress>& GetForwardedTo() const { return forwardedTo; }
    void SetForwardedTo(std::shared_ptr<const Poco::Net::SocketAddress> to) const { forwardedTo = std::move(to); }

private:
    char inlineBytes[kInlineBytes];
    Poco::Buffer<char> bytes;
    std::shared_ptr<const Poco::Net::SocketAddress> peer;
    Poco::Timestamp time;
    osc::ReceivedMessage message;
    mutable std::string logLine;
    mutable std::shared_ptr<const Poco::Net::SocketAddress> forwardedTo;
};

// An outgoing OSC packet: owned storage of a fixed capacity and oscpack's stream writing into it.
class OSCOutboundPacket {
public:
    explicit OSCOutboundPacket(std::size_t capacity);

    OSCOutboundPacket(const OSCOutboundPacket&) = delete;
    OSCOutboundPacket& operator=(const OSCOutboundPacket&) = delete;

    osc::OutboundPacketStream& GetStream() { return stream; }
    const osc::OutboundPacketStream& GetStream() const { return stream; }

private:
    Poco::Buffer<char> bytes;
    osc::OutboundPacketStream stream;
};

// Raises osc::MalformedMessageException ("arguments exceed message size") when the size field or
// the data of a blob argument reach past size bytes: oscpack 1.1.0 reads the one unchecked and
// accepts the other. Called on every message before oscpack parses it.
void CheckOSCBlobArguments(const char* data, std::size_t size);

// Raises osc::MalformedBundleException ("negative bundle element size") when an element of the
// bundle in these bytes has a negative size: oscpack 1.1.0 steps by it and then loops forever or
// reads before the datagram. Called on every bundle before oscpack reads it.
void CheckOSCBundleElements(const char* data, std::size_t size);

using OSCBundleCallback = std::function<void(const osc::ReceivedBundle&)>;
using OSCMessageCallback = std::function<void(const Poco::SharedPtr<OSCReceivedMessage>&)>;

// Parses one received datagram as an OSC packet. A bundle is checked by oscpack and handed to
// onBundle; a message is built from the packet (bytes, sender, receive time) and handed to
// onMessage. Malformed input raises an osc::Exception.
void ParseOSCPacket(const Poco::SharedPtr<UDPReceivedPacket>& packet,
                    const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage);
// As above for the bytes of a datagram still in the receive buffer, its sender and its time of
// receipt; a message copies the bytes and shares the sender.
void ParseOSCPacket(const char* data, std::size_t size, const std::shared_ptr<const Poco::Net::SocketAddress>& sender,
                    const Poco::Timestamp& time, const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage);

// Visits the elements of a bundle in order: a nested bundle goes to onBundle, any other element
// is built into a message with the given peer (time: now) and handed to onMessage. Catches
// nothing: an exception stops the walk after the elements already handed on.
void WalkOSCBundle(const osc::ReceivedBundle& bundle, const Poco::Net::SocketAddress& peer,
                   const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage);

} // namespace v

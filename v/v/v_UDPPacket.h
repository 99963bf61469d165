#pragma once

#include <Poco/Buffer.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timestamp.h>

#include <cstddef>

namespace v {

// One received UDP datagram: an owned copy of its bytes, its sender and the moment it was taken.
// Made on a receive thread and never changed afterwards; shared through Poco::SharedPtr.
class UDPReceivedPacket {
public:
    UDPReceivedPacket(const void* data, std::size_t size, const Poco::Net::SocketAddress& sender);

    UDPReceivedPacket(const UDPReceivedPacket&) = delete;
    UDPReceivedPacket& operator=(const UDPReceivedPacket&) = delete;

    const Poco::Buffer<char>& GetBytes() const { return bytes; }
    const char* GetData() const { return bytes.begin(); }
    std::size_t GetSize() const { return bytes.size(); }
    const Poco::Net::SocketAddress& GetSender() const { return sender; }
    const Poco::Timestamp& GetTime() const { return time; }

private:
    Poco::Buffer<char> bytes;
    Poco::Net::SocketAddress sender;
    Poco::Timestamp time;
};

} // namespace v

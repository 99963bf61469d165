#include "v/v_UDPPacket.h"

namespace v {

// Members are built in order: the bytes are copied first, so the time stamp (taken by the
// Timestamp constructor) is the moment right after the copy.
UDPReceivedPacket::UDPReceivedPacket(const void* data, std::size_t size,
                                     const Poco::Net::SocketAddress& sender)
    : bytes(static_cast<const char*>(data), size), sender(sender) {}

} // namespace v

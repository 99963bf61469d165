/*
 * Wraps received OSC bytes for oscpack and walks packets and bundles. OSCReceivedMessage copies
 * the message bytes before parsing them (inside the object when they fit in kInlineBytes,
 * otherwise into a heap buffer), so its parsed view points at its own copy and outlives the
 * datagram. Before oscpack builds a message or a bundle, CheckOSCBlobArguments and
 * CheckOSCBundleElements walk the bytes and throw osc exceptions for a blob longer than the
 * message or a negative element size; every other malformation is left for oscpack. ParseOSCPacket
 * sends a datagram to the bundle or the message callback, and WalkOSCBundle does the same for each
 * bundle element.
 */
#include "v/v_OSCMessage.h"

#include <cstdint>
#include <cstring>

namespace v {

namespace {

// Where oscpack ends the zero-padded string that starts at offset pos: a string whose first
// byte is zero takes 4 bytes, any other ends after the first 4-byte group whose last byte is
// zero. 0 when that group is not inside size (pos and size are multiples of 4).
std::size_t EndOfPaddedString(const char* data, std::size_t pos, std::size_t size) {
    if (pos >= size) {
        return 0;
    }
    if (data[pos] == '\0') {
        return pos + 4;
    }
    // Only the last byte of each 4-byte group is checked: for "abc\0" at 0 the end is 4; for
    // "abcd\0\0\0\0" byte 3 is 'd', byte 7 is zero, and the end is 8.
    for (std::size_t i = pos + 3; i < size; i += 4) {
        if (data[i] == '\0') {
            return i + 1;
        }
    }
    return 0;
}

std::uint32_t ReadUInt32(const char* p) {
    // Big-endian, as OSC stores integers; going through unsigned char keeps bytes above 0x7F from
    // sign-extending.
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) | (std::uint32_t(u[2]) << 8) |
           std::uint32_t(u[3]);
}

} // namespace

// Walks the arguments the way oscpack does; everything else that is malformed is left for
// oscpack to report.
void CheckOSCBlobArguments(const char* data, std::size_t size) {
    if (size % 4 != 0) {
        return; // rejected by oscpack's size check
    }
    std::size_t tags = EndOfPaddedString(data, 0, size);
    // tags equal to size means the address fills the message, and no leading ',' means no type
    // tags; both are left for oscpack. data[tags] is read only once tags is below size.
    if (tags == 0 || tags == size || data[tags] != ',') {
        return;
    }
    // arg is the offset of the first argument, just past the padded type tag string.
    std::size_t arg = EndOfPaddedString(data, tags, size);
    if (arg == 0) {
        return;
    }
    // Stops at the tag string's zero byte, which EndOfPaddedString already found inside size.
    for (std::size_t t = tags + 1; data[t] != '\0'; ++t) {
        switch (data[t]) {
        // Tags that take no argument bytes.
        case 'T': case 'F': case 'N': case 'I': case '[': case ']':
            break;
        case 'i': case 'f': case 'c': case 'r': case 'm':
            // A short fixed-size argument returns without throwing: oscpack reports it.
            if (size - arg < 4) {
                return;
            }
            arg += 4;
            break;
        case 'h': case 't': case 'd':
            if (size - arg < 8) {
                return;
            }
            arg += 8;
            break;
        case 's': case 'S':
            arg = EndOfPaddedString(data, arg, size);
            if (arg == 0) {
                return;
            }
            break;
        case 'b': {
            if (size - arg < 4) {
                throw osc::MalformedMessageException("arguments exceed message size");
            }
            const std::uint64_t length = ReadUInt32(data + arg);
            // Rounding in 64 bits cannot wrap: length 0xFFFFFFFF gives 0x100000000, which exceeds
            // any size. Length 5 pads to 8, and arg advances by 12.
            const std::uint64_t padded = (length + 3) & ~std::uint64_t(3);
            // size - arg - 4 cannot wrap, since at least 4 bytes were checked to remain.
            if (padded > size - arg - 4) {
                throw osc::MalformedMessageException("arguments exceed message size");
            }
            arg += 4 + static_cast<std::size_t>(padded);
            break;
        }
        default:
            return;
        }
    }
}

void CheckOSCBundleElements(const char* data, std::size_t size) {
    // "#bundle", its zero byte and the 8-byte time tag come first; oscpack reports anything shorter.
    const std::size_t header = 16;
    // The 8 bytes compared include the zero byte that ends "#bundle".
    if (size < header || size % 4 != 0 || std::memcmp(data, "#bundle", 8) != 0) {
        return;
    }
    std::size_t p = header;
    while (size - p >= 4) {
        // Read as signed, so a size with its top bit set, such as 0xFFFFFFFC (-4), throws.
        const std::int32_t elementSize = static_cast<std::int32_t>(ReadUInt32(data + p));
        if (elementSize < 0) {
            throw osc::MalformedBundleException("negative bundle element size");
        }
        p += 4;
        // An element that runs past the end stops the check without throwing.
        if (static_cast<std::size_t>(elementSize) > size - p) {
            return; // oscpack reports it
        }
        p += static_cast<std::size_t>(elementSize);
    }
}

namespace {

osc::ReceivedMessage ParseMessage(const Poco::Buffer<char>& bytes) {
    const osc::ReceivedPacket packet(bytes.begin(), bytes.size());
    // The check runs before the ReceivedMessage is built, so its blob errors come first.
    CheckOSCBlobArguments(packet.Contents(), static_cast<std::size_t>(packet.Size()));
    return osc::ReceivedMessage(packet);
}

const UDPReceivedPacket& Deref(const Poco::SharedPtr<UDPReceivedPacket>& packet) {
    return *packet; // raises Poco::NullPointerException for a null pointer
}

// A copy of the bytes, inside the message when they fit.
Poco::Buffer<char> CopyBytes(char* inlineBytes, const void* data, std::size_t size) {
    // Poco::Buffer copies from a const pointer but only wraps the non-const inlineBytes, so small
    // messages keep their bytes inside the object with no allocation.
    if (size > OSCReceivedMessage::kInlineBytes) return Poco::Buffer<char>(static_cast<const char*>(data), size);
    if (size > 0) std::memcpy(inlineBytes, data, size);
    return Poco::Buffer<char>(inlineBytes, size);
}

} // namespace

// message is parsed from bytes, so it depends on bytes being initialised before it.
OSCReceivedMessage::OSCReceivedMessage(const void* data, std::size_t size,
                                       std::shared_ptr<const Poco::Net::SocketAddress> sender,
                                       const Poco::Timestamp& receiveTime)
    : bytes(CopyBytes(inlineBytes, data, size)),
      peer(std::move(sender)),
      time(receiveTime),
      message(ParseMessage(bytes)) {}

OSCReceivedMessage::OSCReceivedMessage(const void* data, std::size_t size,
                                       const Poco::Net::SocketAddress& peer)
    : bytes(CopyBytes(inlineBytes, data, size)),
      peer(std::make_shared<const Poco::Net::SocketAddress>(peer)),
      message(ParseMessage(bytes)) {}

OSCReceivedMessage::OSCReceivedMessage(const Poco::SharedPtr<UDPReceivedPacket>& packet)
    : bytes(CopyBytes(inlineBytes, Deref(packet).GetData(), packet->GetSize())),
      peer(std::make_shared<const Poco::Net::SocketAddress>(packet->GetSender())),
      time(packet->GetTime()),
      message(ParseMessage(bytes)) {}

// stream writes into the storage of bytes, so bytes must be built first; capacity bounds what a
// packet can hold.
OSCOutboundPacket::OSCOutboundPacket(std::size_t capacity)
    : bytes(capacity), stream(bytes.begin(), capacity) {}

void ParseOSCPacket(const Poco::SharedPtr<UDPReceivedPacket>& packet,
                    const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage) {
    // Deref raises for a null packet before any member of it is read.
    const osc::ReceivedPacket received(Deref(packet).GetData(), packet->GetSize());
    if (received.IsBundle()) {
        CheckOSCBundleElements(received.Contents(), static_cast<std::size_t>(received.Size()));
        onBundle(osc::ReceivedBundle(received));
    } else {
        onMessage(Poco::SharedPtr<OSCReceivedMessage>(new OSCReceivedMessage(packet)));
    }
}

void ParseOSCPacket(const char* data, std::size_t size, const std::shared_ptr<const Poco::Net::SocketAddress>& sender,
                    const Poco::Timestamp& time, const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage) {
    const osc::ReceivedPacket received(data, size);
    if (received.IsBundle()) {
        CheckOSCBundleElements(received.Contents(), static_cast<std::size_t>(received.Size()));
        onBundle(osc::ReceivedBundle(received));
    } else {
        // Only the message path copies data; the bundle passed to onBundle views the caller's
        // bytes and is valid only during that call.
        onMessage(Poco::SharedPtr<OSCReceivedMessage>(new OSCReceivedMessage(data, size, sender, time)));
    }
}

void WalkOSCBundle(const osc::ReceivedBundle& bundle, const Poco::Net::SocketAddress& peer,
                   const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage) {
    for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) {
        const osc::osc_bundle_element_size_t size = it->Size();
        // An element starting with '#' is treated as a nested bundle; an empty one takes the
        // message path.
        if (size > 0 && it->Contents()[0] == '#') {
            CheckOSCBundleElements(it->Contents(), static_cast<std::size_t>(size));
            onBundle(osc::ReceivedBundle(*it));
        } else {
            // Each message of the bundle carries the enclosing peer and is given no receive time
            // of its own.
            onMessage(Poco::SharedPtr<OSCReceivedMessage>(
                new OSCReceivedMessage(it->Contents(), static_cast<std::size_t>(size), peer)));
        }
    }
}

} // namespace v

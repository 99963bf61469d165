/*
 * Converts Art-Net datagrams to packet objects and back. DecodeArtNetPacket checks the header and
 * takes the low-byte-first opcode. It then rejects datagrams shorter than the operation's fixed
 * fields and builds the matching ArtNetPacket subclass from fixed byte offsets through Reader.
 * WriteArtPoll and WriteArtPollReply build outgoing datagrams in the caller's buffer from a header
 * plus fixed fields. The reply puts the address at 10, names at 26 and 44, style at 200 and MAC at
 * 201, the offsets the decoder reads, so decoding an own reply gives back the values written.
 */
#include "v/v_ArtNetPacket.h"

#include "v/v_Log.h"

#include <Poco/Format.h>
#include <Poco/Net/IPAddress.h>

#include <algorithm>
#include <cstring>
#include <netinet/in.h>

namespace v {

ArtNetPacket::ArtNetPacket(int opcode, const Poco::Net::SocketAddress& peer,
                           const Poco::Timestamp& time)
    : opcode(opcode), peer(peer), time(time) {}

ArtNetPacket::~ArtNetPacket() = default;

ArtNetPollReplyPacket::ArtNetPollReplyPacket(const Poco::Net::SocketAddress& peer,
                                             const Poco::Timestamp& time,
                                             const std::string& ipAddress, const std::string& oem,
                                             const std::string& esta, const std::string& portName,
                                             const std::string& longName, int numPorts, int style,
                                             const std::string& macAddress)
    : ArtNetPacket(ARTNET_OP_POLL_REPLY, peer, time),
      ipAddress(ipAddress),
      oem(oem),
      esta(esta),
      portName(portName),
      longName(longName),
      numPorts(numPorts),
      style(style),
      macAddress(macAddress) {}

ArtNetDiagDataPacket::ArtNetDiagDataPacket(const Poco::Net::SocketAddress& peer,
                                           const Poco::Timestamp& time, unsigned char priority,
                                           unsigned char logicalPort, const std::string& data)
    : ArtNetPacket(ARTNET_OP_DIAG_DATA, peer, time),
      priority(priority),
      logicalPort(logicalPort),
      data(data) {}

ArtNetCommandPacket::ArtNetCommandPacket(const Poco::Net::SocketAddress& peer,
                                         const Poco::Timestamp& time, const std::string& esta,
                                         const std::string& data)
    : ArtNetPacket(ARTNET_OP_COMMAND, peer, time), esta(esta), data(data) {}

ArtNetDataRequestPacket::ArtNetDataRequestPacket(const Poco::Net::SocketAddress& peer,
                                                 const Poco::Timestamp& time,
                                                 const std::string& oem, const std::string& esta,
                                                 const std::string& request)
    : ArtNetPacket(ARTNET_OP_DATA_REQUEST, peer, time), oem(oem), esta(esta), request(request) {}

ArtNetDMXPacket::ArtNetDMXPacket(const Poco::Net::SocketAddress& peer, const Poco::Timestamp& time,
                                 unsigned char sequence, unsigned char physical, int universe,
                                 const unsigned char* data, std::size_t size)
    : ArtNetPacket(ARTNET_OP_DMX, peer, time),
      sequence(sequence),
      physical(physical),
      universe(universe),
      data(data, size) {}

ArtNetTimeCodePacket::ArtNetTimeCodePacket(const Poco::Net::SocketAddress& peer,
                                           const Poco::Timestamp& time, unsigned char frames,
                                           unsigned char seconds, unsigned char minutes,
                                           unsigned char hours, unsigned char type)
    : ArtNetPacket(ARTNET_OP_TIME_CODE, peer, time),
      frames(frames),
      seconds(seconds),
      minutes(minutes),
      hours(hours),
      type(type) {}

namespace {

// Eight bytes including the closing zero, compared as a whole and written as the first eight bytes
// of every outgoing datagram.
const char kArtNetID[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};

// Bounds-checked reading of one datagram.
class Reader {
public:
    Reader(const unsigned char* bytes, std::size_t length) : bytes(bytes), length(length) {}

    // No check of its own: callers stay below the length MinimumLength guaranteed, or below 12 for
    // the opcode bytes.
    int Byte(std::size_t offset) const { return bytes[offset]; }

    // "0x" and the two bytes in upper-case hexadecimal, the high byte first.
    std::string Code(std::size_t high, std::size_t low) const {
        // E.g. 0x12 at high and 0x0a at low give "0x120A"; each caller picks which offset is high.
        return Poco::format("0x%02?X%02?X", Byte(high), Byte(low));
    }

    // The bytes from offset up to the first zero byte, or up to the end of the datagram.
    std::string Text(std::size_t offset) const {
        if (offset >= length) {
            return std::string();
        }
        const unsigned char* begin = bytes + offset;
        const unsigned char* end = bytes + length;
        // A field with no zero byte runs to the end of the datagram, so it can take in the fields
        // after it.
        const unsigned char* zero = std::find(begin, end, static_cast<unsigned char>(0));
        return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(zero - begin));
    }

private:
    const unsigned char* bytes;
    std::size_t length;
};

// The shortest datagram each decoded operation needs; 0 for the others.
std::size_t MinimumLength(int opcode) {
    switch (opcode) {
    // Each minimum covers the highest offset read for that operation below, e.g. 207 for a poll
    // reply whose MAC ends at byte 206, 19 for time code read up to byte 18.
    case ARTNET_OP_POLL: return 14;
    case ARTNET_OP_POLL_REPLY: return 207;
    case ARTNET_OP_DIAG_DATA: return 18;
    case ARTNET_OP_COMMAND: return 16;
    case ARTNET_OP_DATA_REQUEST: return 40;
    case ARTNET_OP_DMX: return 18;
    case ARTNET_OP_TIME_CODE: return 19;
    default: return 0;
    }
}

// Names for the debug line only; decoded operations missing here are logged as UNKNOWN.
const char* Label(int opcode) {
    switch (opcode) {
    case ARTNET_OP_POLL_REPLY: return "POLL_REPLY";
    case ARTNET_OP_DMX: return "DMX";
    case ARTNET_OP_POLL: return "POLL";
    default: return "UNKNOWN";
    }
}

bool IsDecoded(int opcode) {
    switch (opcode) {
    case ARTNET_OP_POLL:
    case ARTNET_OP_POLL_REPLY:
    case ARTNET_OP_DIAG_DATA:
    case ARTNET_OP_COMMAND:
    case ARTNET_OP_DATA_REQUEST:
    case ARTNET_OP_DMX:
    case ARTNET_OP_TIME_CODE:
        return true;
    default:
        return false;
    }
}

const std::size_t kMaxDMXChannels = 512;

} // namespace

bool DecodeArtNetPacket(const UDPReceivedPacket& datagram, Poco::Logger& logger, bool makePacket,
                        Poco::SharedPtr<ArtNetPacket>& packet, ReceivedDataLog* lines) {
    // Cleared first, so every early return leaves no packet.
    packet = nullptr;
    const std::size_t length = datagram.GetSize();
    const Poco::Net::SocketAddress& peer = datagram.GetSender();
    const Poco::Timestamp& time = datagram.GetTime();

    V_LOG_RECEIVED(lines, logger, Poco::Message::PRIO_DEBUG, Poco::format("OnSocketReceive: Length: %?d Peer: %s", length, peer.toString()));

    // A passing datagram has at least 12 bytes, so opcode bytes 8 and 9 exist; a shorter one or
    // another ID is not Art-Net.
    if (length <= 11 || std::memcmp(datagram.GetData(), kArtNetID, sizeof(kArtNetID)) != 0) {
        V_LOG_RECEIVED(lines, logger, Poco::Message::PRIO_DEBUG, Poco::format("Malformed packet received from '%s'", peer.toString()));
        return false;
    }

    const Reader in(reinterpret_cast<const unsigned char*>(datagram.GetData()), length);
    // Low byte first: bytes 0x00 and 0x20 give 0x2000.
    const int opcode = in.Byte(8) + 256 * in.Byte(9);

    V_LOG_RECEIVED(lines, logger, Poco::Message::PRIO_DEBUG, Poco::format("%s from '%s'", std::string(Label(opcode)), peer.toString()));
    if (!IsDecoded(opcode)) {
        // An unknown opcode still counts as Art-Net; its minimum is 0, so it goes on to a bare
        // ArtNetPacket.
        V_LOG_RECEIVED(lines, logger, Poco::Message::PRIO_DEBUG, Poco::format("Unsupported opcode '%?d'", opcode));
    }

    const std::size_t minimum = MinimumLength(opcode);
    if (length < minimum) {
        V_LOG_RECEIVED(lines, logger, Poco::Message::PRIO_DEBUG, Poco::format("Malformed packet: %?d bytes (min = %?d)", length, minimum));
        // Too short for its fields yet still Art-Net, so true with no packet.
        return true;
    }
    if (!makePacket) {
        // The caller asked only for the check, so no packet is built.
        return true;
    }

    switch (opcode) {
    case ARTNET_OP_POLL_REPLY:
        // Address from bytes 10 to 13, two codes from byte pairs, names from 26 and 44, port count
        // at 173, style at 200 and the MAC as six hex pairs from 201.
        packet = new ArtNetPollReplyPacket(
            peer, time,
            Poco::format("%?d.%?d.%?d.%?d", in.Byte(10), in.Byte(11), in.Byte(12), in.Byte(13)),
            in.Code(20, 21), in.Code(25, 24), in.Text(26), in.Text(44), in.Byte(173), in.Byte(200),
            Poco::format("%02?X:%02?X:%02?X:%02?X:%02?X:%02?X", in.Byte(201), in.Byte(202),
                         in.Byte(203), in.Byte(204), in.Byte(205), in.Byte(206)));
        break;
    case ARTNET_OP_DIAG_DATA:
        packet = new ArtNetDiagDataPacket(peer, time, static_cast<unsigned char>(in.Byte(13)),
                                          static_cast<unsigned char>(in.Byte(14)), in.Text(18));
        break;
    case ARTNET_OP_COMMAND:
        packet = new ArtNetCommandPacket(peer, time, in.Code(12, 13), in.Text(16));
        break;
    case ARTNET_OP_DATA_REQUEST:
        packet = new ArtNetDataRequestPacket(peer, time, in.Code(14, 15), in.Code(12, 13),
                                             in.Code(16, 17));
        break;
    case ARTNET_OP_DMX: {
        // The declared channel count is high byte first, unlike the universe below, which is low
        // byte first.
        const std::size_t declared = static_cast<std::size_t>(256 * in.Byte(16) + in.Byte(17));
        // Capped by what the datagram holds and by 512: a declared 512 in a 100-byte datagram
        // keeps 82 bytes. Length is at least 18 here, so the subtraction cannot wrap.
        const std::size_t size = std::min({declared, length - 18, kMaxDMXChannels});
        packet = new ArtNetDMXPacket(peer, time, static_cast<unsigned char>(in.Byte(12)),
                                     static_cast<unsigned char>(in.Byte(13)),
                                     in.Byte(14) + 256 * in.Byte(15),
                                     reinterpret_cast<const unsigned char*>(datagram.GetData()) + 18,
                                     size);
        break;
    }
    case ARTNET_OP_TIME_CODE:
        packet = new ArtNetTimeCodePacket(peer, time, static_cast<unsigned char>(in.Byte(14)),
                                          static_cast<unsigned char>(in.Byte(15)),
                                          static_cast<unsigned char>(in.Byte(16)),
                                          static_cast<unsigned char>(in.Byte(17)),
                                          static_cast<unsigned char>(in.Byte(18)));
        break;
    default:
        // Poll and opcodes without fields of their own keep only opcode, sender and time.
        packet = new ArtNetPacket(opcode, peer, time);
        break;
    }
    return true;
}

namespace {

void AppendZeros(Poco::Buffer<char>& buffer, std::size_t count) {
    // Appended in chunks of up to 64 bytes, e.g. 150 zeros as 64, 64 and 22.
    static const char zeros[64] = {};
    while (count > 0) {
        const std::size_t n = std::min(count, sizeof(zeros));
        buffer.append(zeros, n);
        count -= n;
    }
}

void AppendBytes(Poco::Buffer<char>& buffer, std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes) {
        buffer.append(static_cast<char>(b));
    }
}

// The text cut to width bytes, then zero bytes up to width.
void AppendField(Poco::Buffer<char>& buffer, const std::string& text, std::size_t width) {
    // E.g. "Node" in width 18 gives 4 text bytes and 14 zeros.
    const std::size_t n = std::min(text.size(), width);
    buffer.append(text.data(), n);
    AppendZeros(buffer, width - n);
}

void AppendHeader(Poco::Buffer<char>& buffer, int opcode) {
    // Empties the buffer, so each write starts a new datagram; the 8-byte ID and the opcode, low
    // byte first, make a 10-byte header.
    buffer.resize(0);
    buffer.append(kArtNetID, sizeof(kArtNetID));
    AppendBytes(buffer, {static_cast<unsigned char>(opcode & 0xFF),
                         static_cast<unsigned char>((opcode >> 8) & 0xFF)});
}

} // namespace

void WriteArtPoll(Poco::Buffer<char>& buffer) {
    AppendHeader(buffer, ARTNET_OP_POLL);
    // Four bytes after the 10-byte header make the 14 bytes MinimumLength asks of a poll.
    AppendBytes(buffer, {0, 14, 0x02, 0});
}

void WriteArtPollReply(Poco::Buffer<char>& buffer, const Poco::Net::SocketAddress& local,
                       const std::vector<unsigned char>& mac, const std::string& shortName,
                       const std::string& longName, int style) {
    AppendHeader(buffer, ARTNET_OP_POLL_REPLY);

    const Poco::Net::IPAddress host = local.host();
    // A local address that is not IPv4 leaves the four address bytes zero.
    if (host.family() == Poco::Net::IPAddress::IPv4) {
        const in_addr* addr = static_cast<const in_addr*>(host.addr());
        buffer.append(reinterpret_cast<const char*>(&addr->s_addr), 4); // network order = text order
    } else {
        AppendZeros(buffer, 4);
    }

    // These 12 bytes fill offsets 14 to 25, the range the decoder's two codes read from.
    AppendBytes(buffer, {0x36, 0x19, 4, 0x20, 0, 0, 0xFF, 0xFF, 0, 0xF0, 0xFF, 0xFF});
    AppendField(buffer, shortName, 18);
    AppendField(buffer, longName, 64);
    // These zeros span offsets 108 to 171, just before the six bytes whose second, at 173, the
    // decoder reads as the port count (here 1).
    AppendZeros(buffer, 64);
    AppendBytes(buffer, {0, 1, 0x80, 0x80, 0x80, 0x80});
    AppendZeros(buffer, 12);
    AppendBytes(buffer, {0, 1, 2, 3});
    AppendZeros(buffer, 6);
    // Only the low byte of style is sent, at offset 200.
    AppendBytes(buffer, {static_cast<unsigned char>(style & 0xFF)});
    for (std::size_t i = 0; i < 6; ++i) {
        // Missing MAC bytes go out as zero; bytes past the sixth are ignored.
        AppendBytes(buffer, {i < mac.size() ? mac[i] : static_cast<unsigned char>(0)});
    }
    // Pads the reply to 239 bytes in all, above the 207 the decoder requires.
    AppendZeros(buffer, 32);
}

} // namespace v

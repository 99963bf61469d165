#pragma once

#include "v/v_Log.h"
#include "v/v_UDPPacket.h"

#include <Poco/Buffer.h>
#include <Poco/Logger.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timestamp.h>

#include <string>
#include <vector>

namespace v {

// Art-Net operation codes the framework knows.
enum ArtNetOpcode {
    ARTNET_OP_POLL = 0x2000,
    ARTNET_OP_POLL_REPLY = 0x2100,
    ARTNET_OP_DIAG_DATA = 0x2300,
    ARTNET_OP_COMMAND = 0x2400,
    ARTNET_OP_DATA_REQUEST = 0x2700,
    ARTNET_OP_DMX = 0x5000,
    ARTNET_OP_TIME_CODE = 0x9700
};

// The Art-Net UDP port.
const unsigned short ARTNET_PORT = 6454;

// A decoded Art-Net datagram: its opcode, sender and receive time. Plain packets carry OpPoll and
// every operation without a class of its own. Never changed after construction.
class ArtNetPacket {
public:
    ArtNetPacket(int opcode, const Poco::Net::SocketAddress& peer, const Poco::Timestamp& time);
    virtual ~ArtNetPacket();

    ArtNetPacket(const ArtNetPacket&) = delete;
    ArtNetPacket& operator=(const ArtNetPacket&) = delete;

    int GetOpcode() const { return opcode; }
    const Poco::Net::SocketAddress& GetPeer() const { return peer; }
    const Poco::Timestamp& GetTime() const { return time; }

private:
    int opcode;
    Poco::Net::SocketAddress peer;
    Poco::Timestamp time;
};

class ArtNetPollReplyPacket : public ArtNetPacket {
public:
    ArtNetPollReplyPacket(const Poco::Net::SocketAddress& peer, const Poco::Timestamp& time,
                          const std::string& ipAddress, const std::string& oem,
                          const std::string& esta, const std::string& portName,
                          const std::string& longName, int numPorts, int style,
                          const std::string& macAddress);

    const std::string& GetIPAddress() const { return ipAddress; }
    const std::string& GetOEM() const { return oem; }
    const std::string& GetESTA() const { return esta; }
    const std::string& GetPortName() const { return portName; }
    const std::string& GetLongName() const { return longName; }
    int GetNumPorts() const { return numPorts; }
    int GetStyle() const { return style; }
    const std::string& GetMACAddress() const { return macAddress; }

private:
    std::string ipAddress;
    std::string oem;
    std::string esta;
    std::string portName;
    std::string longName;
    int numPorts;
    int style;
    std::string macAddress;
};

class ArtNetDiagDataPacket : public ArtNetPacket {
public:
    ArtNetDiagDataPacket(const Poco::Net::SocketAddress& peer, const Poco::Timestamp& time,
                         unsigned char priority, unsigned char logicalPort,
                         const std::string& data);

    unsigned char GetPriority() const { return priority; }
    unsigned char GetLogicalPort() const { return logicalPort; }
    const std::string& GetData() const { return data; }

private:
    unsigned char priority;
    unsigned char logicalPort;
    std::string data;
};

class ArtNetCommandPacket : public ArtNetPacket {
public:
    ArtNetCommandPacket(const Poco::Net::SocketAddress& peer, const Poco::Timestamp& time,
                        const std::string& esta, const std::string& data);

    const std::string& GetESTA() const { return esta; }
    const std::string& GetData() const { return data; }

private:
    std::string esta;
    std::string data;
};

class ArtNetDataRequestPacket : public ArtNetPacket {
public:
    ArtNetDataRequestPacket(const Poco::Net::SocketAddress& peer, const Poco::Timestamp& time,
                            const std::string& oem, const std::string& esta,
                            const std::string& request);

    const std::string& GetOEM() const { return oem; }
    const std::string& GetESTA() const { return esta; }
    const std::string& GetRequest() const { return request; }

private:
    std::string oem;
    std::string esta;
    std::string request;
};

class ArtNetDMXPacket : public ArtNetPacket {
public:
    // Copies size channel values from data.
    ArtNetDMXPacket(const Poco::Net::SocketAddress& peer, const Poco::Timestamp& time,
                    unsigned char sequence, unsigned char physical, int universe,
                    const unsigned char* data, std::size_t size);

    unsigned char GetSequence() const { return sequence; }
    unsigned char GetPhysical() const { return physical; }
    int GetUniverse() const { return universe; }
    const Poco::Buffer<unsigned char>& GetData() const { return data; }

private:
    unsigned char sequence;
    unsigned char physical;
    int universe;
    Poco::Buffer<unsigned char> data;
};

class ArtNetTimeCodePacket : public ArtNetPacket {
public:
    ArtNetTimeCodePacket(const Poco::Net::SocketAddress& peer, const Poco::Timestamp& time,
                         unsigned char frames, unsigned char seconds, unsigned char minutes,
                         unsigned char hours, unsigned char type);

    unsigned char GetFrames() const { return frames; }
    unsigned char GetSeconds() const { return seconds; }
    unsigned char GetMinutes() const { return minutes; }
    unsigned char GetHours() const { return hours; }
    unsigned char GetType() const { return type; }

private:
    unsigned char frames;
    unsigned char seconds;
    unsigned char minutes;
    unsigned char hours;
    unsigned char type;
};

// Decodes one received datagram. Returns false when it is not Art-Net (under 12 bytes or a wrong
// ID), true otherwise. A packet is made only when makePacket is true and the datagram is long
// enough for its operation; otherwise packet is left null. Debug lines go to logger, within the
// limit of lines when one is given. Never reads past the datagram.
bool DecodeArtNetPacket(const UDPReceivedPacket& datagram, Poco::Logger& logger, bool makePacket,
                        Poco::SharedPtr<ArtNetPacket>& packet, ReceivedDataLog* lines = nullptr);

// Writes the 14-byte ArtPoll into buffer (cleared first; its storage is kept).
void WriteArtPoll(Poco::Buffer<char>& buffer);

// Writes the 239-byte ArtPollReply into buffer (cleared first; its storage is kept). The IP
// field holds the local host's four bytes when it is IPv4 and zeros otherwise; names longer than
// their field (18 and 64 bytes) are cut; the MAC field takes the first six bytes, zero-filled.
void WriteArtPollReply(Poco::Buffer<char>& buffer, const Poco::Net::SocketAddress& local,
                       const std::vector<unsigned char>& mac, const std::string& shortName,
                       const std::string& longName, int style);

} // namespace v

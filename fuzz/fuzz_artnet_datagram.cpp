// Decodes one datagram as Art-Net with debug logging on, reads every field of the packet and
// formats its log line, which must stay one line without markup.
#include "MQArtNetLogLine.h"

#include "v/v_ArtNetPacket.h"
#include "v/v_Log.h"

#include <Poco/NullChannel.h>

#include <cstddef>
#include <cstdint>

namespace {

// Made once: a debug-level logger whose lines are all built and then dropped by a null channel, so
// the decoder's debug formatting runs on every input.
Poco::Logger& QuietDebugLogger() {
    static Poco::Logger& logger = [&]() -> Poco::Logger& {
        Poco::Logger& l = v::GetLogger("fuzz.ArtNet");
        l.setChannel(new Poco::NullChannel());
        l.setLevel(Poco::Message::PRIO_DEBUG);
        return l;
    }();
    return logger;
}

// Volatile, so each sum written here counts as used and the reads behind it are kept.
volatile std::size_t g_sink;

void Touch(const std::string& s) {
    std::size_t sum = 0;
    for (char c : s) sum += static_cast<unsigned char>(c);
    g_sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The peer address is fixed, so only the datagram's bytes vary.
    const v::UDPReceivedPacket datagram(data, size, Poco::Net::SocketAddress("127.0.0.1", 6454));
    Poco::SharedPtr<v::ArtNetPacket> packet;
    const bool handled = v::DecodeArtNetPacket(datagram, QuietDebugLogger(), true, packet);
    // A decode that reports failure must not leave a packet behind.
    if (!handled && packet) __builtin_trap();
    if (!packet) return 0;
    // The opcode must fit in 16 bits.
    if (packet->GetOpcode() < 0 || packet->GetOpcode() > 0xFFFF) __builtin_trap();

    if (auto r = packet.cast<v::ArtNetPollReplyPacket>()) {
        Touch(r->GetIPAddress()); Touch(r->GetOEM()); Touch(r->GetESTA());
        Touch(r->GetPortName()); Touch(r->GetLongName()); Touch(r->GetMACAddress());
        // Names taken from the datagram can never be longer than the datagram itself.
        if (r->GetPortName().size() > size || r->GetLongName().size() > size) __builtin_trap();
    } else if (auto d = packet.cast<v::ArtNetDiagDataPacket>()) {
        Touch(d->GetData());
    } else if (auto c = packet.cast<v::ArtNetCommandPacket>()) {
        Touch(c->GetESTA()); Touch(c->GetData());
    } else if (auto q = packet.cast<v::ArtNetDataRequestPacket>()) {
        Touch(q->GetOEM()); Touch(q->GetESTA()); Touch(q->GetRequest());
    } else if (auto x = packet.cast<v::ArtNetDMXPacket>()) {
        const Poco::Buffer<unsigned char>& channels = x->GetData();
        // At most 512 channels, and the channel count plus 18 may not exceed the datagram's size;
        // a 100-byte datagram allows at most 82 channels.
        if (channels.size() > 512 || channels.size() + 18 > size) __builtin_trap();
        std::size_t sum = 0;
        for (std::size_t i = 0; i < channels.size(); ++i) sum += channels[i];
        g_sink = sum;
    } else if (auto t = packet.cast<v::ArtNetTimeCodePacket>()) {
        // A time code packet can only come from a datagram of 19 bytes or more.
        if (size < 19) __builtin_trap();
        g_sink = t->GetFrames() + t->GetSeconds() + t->GetMinutes() + t->GetHours() + t->GetType();
    }
    std::string line;
    // Every decoded packet has its line.
    if (!MQFormatArtNetPacketLine(line, *packet) || line.empty()) __builtin_trap();
    // A newline, carriage return or escape anywhere in the formatted line traps.
    if (line.find_first_of("\n\r\x1B") != std::string::npos) __builtin_trap();
    return 0;
}

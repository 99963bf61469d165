// Runs a TCP byte stream through the OSC stream decoder as the socket's thread does: the first
// byte picks the framing, the second the sizes of the reads, the rest is the stream. Each read's
// bytes go into a FIFO of the socket's size and are decoded at once. The messages delivered must
// not depend on how the stream was cut into reads: the same stream decoded all at once gives
// the same messages (unless a zero or negative length prefix discarded what happened to be held).
#include "v/v_Log.h"
#include "v/v_OSCStream.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/FIFOBuffer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Notes whether a decode discarded everything held.
class DiscardChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override {
        const std::string& t = msg.getText();
        if (t.find("zero length elements") != std::string::npos || t.find("invalid packet size") != std::string::npos)
            discarded = true;
    }
    bool discarded = false;
};

DiscardChannel* Channel() {
    static DiscardChannel* channel = [] {
        auto* c = new DiscardChannel();
        Poco::Logger& logger = v::GetFrameworkLogger();
        logger.setChannel(Poco::Channel::Ptr(c, true));
        logger.setLevel(Poco::Message::PRIO_INFORMATION);
        return c;
    }();
    return channel;
}

struct Run {
    std::vector<std::string> messages;
    bool discarded = false;
};

Run Decode(int mode, const std::uint8_t* data, std::size_t size, std::uint8_t cutSeed, bool whole) {
    Run run;
    Channel()->discarded = false;
    const Poco::Net::SocketAddress peer("127.0.0.1", 8000);
    v::OSCStreamDecoder decoder(mode);
    Poco::FIFOBuffer fifo(65536);
    const v::OSCMessageCallback onMessage = [&](const Poco::SharedPtr<v::OSCReceivedMessage>& m) {
        run.messages.emplace_back(m->GetData(), m->GetSize());
    };
    v::OSCBundleCallback onBundle = [&](const osc::ReceivedBundle& bundle) {
        v::WalkOSCBundle(bundle, peer, onBundle, onMessage);
    };
    std::size_t at = 0;
    std::uint32_t state = cutSeed | 1u;
    while (at < size) {
        std::size_t n = size - at;
        if (!whole) {
            state = state * 1103515245u + 12345u;
            n = std::min<std::size_t>(n, 1 + (state >> 16) % 23);
        }
        if (n > fifo.available()) break; // a full FIFO ends the connection
        fifo.copy(reinterpret_cast<const char*>(data + at), n);
        at += n;
        decoder.Decode(fifo, peer, onBundle, onMessage);
    }
    run.discarded = Channel()->discarded;
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int mode = data[0] % 4;
    const Run chunked = Decode(mode, data + 2, size - 2, data[1], false);
    const Run whole = Decode(mode, data + 2, size - 2, data[1], true);
    if (!chunked.discarded && !whole.discarded && chunked.messages != whole.messages) __builtin_trap();
    return 0;
}

#pragma once

#include "v/v_Log.h"
#include "v/v_OSCMessage.h"

#include <Poco/FIFOBuffer.h>
#include <Poco/Net/SocketAddress.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace v {

// Framings of OSC packets on a byte stream: 0 a 4-byte big-endian length, 2 a 4-byte
// little-endian length, any other value SLIP (END, the escaped bytes, END).
enum OSCFrameMode : int32_t {
    OSC_FRAME_LENGTH_BIG_ENDIAN = 0,
    OSC_FRAME_SLIP = 1,
    OSC_FRAME_LENGTH_LITTLE_ENDIAN = 2,
};

const unsigned char SLIP_END = 0xC0;
const unsigned char SLIP_ESC = 0xDB;
const unsigned char SLIP_ESC_END = 0xDC;
const unsigned char SLIP_ESC_ESC = 0xDD;

// Replaces out with the frame of the packet's n bytes in the given mode; an empty packet gives
// an empty frame.
void FrameOSCPacket(int32_t frameMode, const char* data, std::size_t size, std::vector<char>& out);

// Checks the frame size, then delivers the packet: a bundle to onBundle, a message (its own copy,
// the peer, time now) to onMessage. An osc::Exception is logged at priority 6 through the
// framework logger, within the limit of lines when one is given, and not passed on.
void DeliverOSCFrame(const char* data, int32_t size, const Poco::Net::SocketAddress& peer,
                     const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage,
                     ReceivedDataLog* lines = nullptr);

// Cuts complete frames out of a stream's FIFO. Incomplete frames stay in the FIFO for the next
// call. Each decoder has its own SLIP buffer, so streams never share partial frames. An
// incomplete SLIP frame is not decoded again: the next call goes on where the last one stopped,
// so a frame that arrives a byte at a time costs time linear in its size.
class OSCStreamDecoder {
public:
    explicit OSCStreamDecoder(int32_t frameMode);

    OSCStreamDecoder(const OSCStreamDecoder&) = delete;
    OSCStreamDecoder& operator=(const OSCStreamDecoder&) = delete;

    // Delivers every complete frame held in the FIFO, in order, with DeliverOSCFrame, and removes
    // the bytes it consumed. Holds the FIFO's mutex meanwhile.
    void Decode(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& peer,
                const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage);

    int32_t GetFrameMode() const { return frameMode; }

    // Forgets the incomplete frame, for a new stream in an emptied FIFO. Call with the FIFO's
    // mutex held, or while no other thread decodes.
    void Reset();

private:
    void DecodeLengthPrefixed(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& peer,
                              const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage);
    void DecodeSLIP(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& peer,
                    const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage);

    int32_t frameMode;
    // The incomplete SLIP frame: its first slipScanned bytes in the FIFO are decoded into slip.
    std::vector<char> slip;
    std::size_t slipScanned = 0;
    // Lines about malformed frames.
    ReceivedDataLog receivedLines{"about OSC frames"};
};

} // namespace v

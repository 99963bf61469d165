/*
 * Turns OSC packets into stream frames and cuts stream bytes back into packets. Decode locks a
 * FIFO and, by frame mode, runs the length-prefixed or the SLIP cutter. Each cutter hands every
 * complete frame to DeliverOSCFrame, then drains that frame's bytes. DeliverOSCFrame turns
 * osc::Exception into a log line, so one malformed frame never stops the frames after it. The SLIP
 * cutter keeps its partial frame in the decoder between calls, which is why a new stream needs
 * Reset.
 */
#include "v/v_OSCStream.h"

#include "v/v_Log.h"

#include <Poco/Format.h>

#include <string>

namespace v {

namespace {

bool IsLengthPrefixed(int32_t frameMode) {
    return frameMode == OSC_FRAME_LENGTH_BIG_ENDIAN || frameMode == OSC_FRAME_LENGTH_LITTLE_ENDIAN;
}

} // namespace

void FrameOSCPacket(int32_t frameMode, const char* data, std::size_t size, std::vector<char>& out) {
    out.clear();
    if (size == 0) return;
    if (IsLengthPrefixed(frameMode)) {
        // The prefix carries the size as 32 bits: 12 bytes give 00 00 00 0C big-endian and 0C 00
        // 00 00 little-endian.
        const uint32_t n = static_cast<uint32_t>(size);
        for (int i = 0; i < 4; ++i) {
            const int shift = frameMode == OSC_FRAME_LENGTH_BIG_ENDIAN ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<char>((n >> shift) & 0xFF));
        }
        out.insert(out.end(), data, data + size);
        return;
    }
    // Opening and closing with END lets a receiver cut back-to-back frames cleanly. Example: bytes
    // 01 C0 DB become C0 01 DB DC DB DD C0.
    out.push_back(static_cast<char>(SLIP_END));
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        if (b == SLIP_END) {
            out.push_back(static_cast<char>(SLIP_ESC));
            out.push_back(static_cast<char>(SLIP_ESC_END));
        } else if (b == SLIP_ESC) {
            out.push_back(static_cast<char>(SLIP_ESC));
            out.push_back(static_cast<char>(SLIP_ESC_ESC));
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
    out.push_back(static_cast<char>(SLIP_END));
}

void DeliverOSCFrame(const char* data, int32_t size, const Poco::Net::SocketAddress& peer,
                     const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage, ReceivedDataLog* lines) {
    try {
        // 2147483644 is the largest multiple of 4 that fits in int32_t; a negative size comes from
        // a length prefix with its top bit set.
        if (size < 0 || size > 2147483644) throw osc::MalformedPacketException("invalid packet size");
        if (size == 0) throw osc::MalformedPacketException("zero length elements not permitted");
        if (size % 4 != 0) throw osc::MalformedPacketException("element size must be multiple of four");
        const std::size_t n = static_cast<std::size_t>(size);
        // Reading data[0] is safe because a size of 0 was rejected above; a leading '#' marks an
        // OSC bundle.
        if (data[0] == '#') {
            const osc::ReceivedPacket packet(data, n);
            CheckOSCBundleElements(data, n);
            onBundle(osc::ReceivedBundle(packet));
        } else {
            // The message copies the frame, so the FIFO or SLIP buffer may be drained or reused
            // once onMessage returns.
            onMessage(Poco::SharedPtr<OSCReceivedMessage>(new OSCReceivedMessage(data, n, peer)));
        }
    } catch (const osc::Exception& e) {
        V_LOG_RECEIVED(lines, GetFrameworkLogger(), Poco::Message::PRIO_INFORMATION,
                       Poco::format("v::OSCTCPSocket::OnReceiveEvent: Exception: '%s'", std::string(e.what())));
    }
}

OSCStreamDecoder::OSCStreamDecoder(int32_t frameMode) : frameMode(frameMode) {}

void OSCStreamDecoder::Decode(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& peer,
                              const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage) {
    // Held across every callback, so handlers run while nothing else taking this mutex can change
    // the FIFO.
    Poco::ScopedLock<Poco::Mutex> lock(fifo.mutex());
    if (IsLengthPrefixed(frameMode)) {
        DecodeLengthPrefixed(fifo, peer, onBundle, onMessage);
    } else {
        DecodeSLIP(fifo, peer, onBundle, onMessage);
    }
}

void OSCStreamDecoder::DecodeLengthPrefixed(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& peer,
                                            const OSCBundleCallback& onBundle,
                                            const OSCMessageCallback& onMessage) {
    // Fewer than 8 bytes are never a frame worth cutting: the smallest valid packet has 4 bytes.
    while (fifo.used() >= 8) {
        const int64_t held = static_cast<int64_t>(fifo.used());
        unsigned char prefix[4];
        fifo.peek(reinterpret_cast<char*>(prefix), 4);
        const uint32_t raw = frameMode == OSC_FRAME_LENGTH_BIG_ENDIAN
                                 ? (uint32_t(prefix[0]) << 24) | (uint32_t(prefix[1]) << 16) |
                                       (uint32_t(prefix[2]) << 8) | uint32_t(prefix[3])
                                 : (uint32_t(prefix[3]) << 24) | (uint32_t(prefix[2]) << 16) |
                                       (uint32_t(prefix[1]) << 8) | uint32_t(prefix[0]);
        // A raw value of 2^31 or more turns negative here, so it never waits for more bytes and
        // takes the drain-all path below.
        const int32_t length = static_cast<int32_t>(raw);
        // Example: 10 bytes held with prefix 12 gives 6 < 12, so the prefix stays and the next
        // call reads it again.
        if (held - 4 < length) return; // the frame is not complete yet
        fifo.drain(4);
        // The frame's bytes now start at the beginning of the storage.
        const char* frame = fifo.begin();
        // A malformed frame is only logged; the loop still drains it and goes on.
        DeliverOSCFrame(frame, length, peer, onBundle, onMessage, &receivedLines);
        // A zero or negative length cannot be skipped over: everything held goes with it.
        if (length <= 0 || static_cast<std::size_t>(length) >= fifo.used()) {
            fifo.drain();
        } else {
            fifo.drain(static_cast<std::size_t>(length));
        }
    }
}

void OSCStreamDecoder::Reset() {
    slip.clear();
    slipScanned = 0;
}

void OSCStreamDecoder::DecodeSLIP(Poco::FIFOBuffer& fifo, const Poco::Net::SocketAddress& peer,
                                  const OSCBundleCallback& onBundle, const OSCMessageCallback& onMessage) {
    // Decoded bytes never outnumber the scanned FIFO bytes, so this reserve keeps the push_back
    // calls below from reallocating.
    if (slip.capacity() < fifo.size()) slip.reserve(fifo.size());
    // Bytes taken out behind this decoder's back: the frame starts again from the FIFO's start.
    if (slipScanned > fifo.used()) Reset();
    for (;;) {
        const std::size_t held = fifo.used();
        if (held == 0) return;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(fifo.begin());
        std::size_t i = slipScanned;
        for (;;) {
            // The frame goes on past the bytes held: the next call goes on from here.
            if (i >= held) {
                slipScanned = i;
                return;
            }
            const unsigned char b = bytes[i];
            // Bytes before the first END form a frame of their own; an END right after another has
            // nothing to deliver.
            if (b == SLIP_END) {
                if (!slip.empty()) {
                    DeliverOSCFrame(slip.data(), static_cast<int32_t>(slip.size()), peer, onBundle, onMessage,
                                    &receivedLines);
                }
                Reset();
                fifo.drain(i + 1);
                break;
            }
            if (b == SLIP_ESC) {
                // slipScanned stops on the ESC, not after it, so the next call decodes the pair
                // whole.
                if (i + 1 >= held) { // wait for the byte after ESC
                    slipScanned = i;
                    return;
                }
                // Example: DB DC decodes to C0, and DB DD to DB.
                const unsigned char next = bytes[i + 1];
                if (next == SLIP_ESC_END) {
                    slip.push_back(static_cast<char>(SLIP_END));
                    i += 2;
                } else if (next == SLIP_ESC_ESC) {
                    slip.push_back(static_cast<char>(SLIP_ESC));
                    i += 2;
                } else {
                    i += 1; // a stray ESC is dropped; the byte after it stands for itself
                }
                continue;
            }
            slip.push_back(static_cast<char>(b));
            i += 1;
        }
    }
}

} // namespace v

// A peer that sends one OSC packet over TCP a byte at a time: decodes a frame of about 60 KB fed
// to the stream decoder one byte per read, as the socket's thread would get it, in SLIP and in
// the big-endian length framing. Prints the time per frame and per byte; the cost per byte must
// not grow with the frame.

#include "v/v_OSCStream.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <Poco/FIFOBuffer.h>

#include <chrono>
#include <cstdio>
#include <vector>

int main() {
    for (const std::size_t blobSize : {6000u, 60000u}) {
        std::vector<char> blob(blobSize, 'b');
        std::vector<char> storage(blobSize + 64);
        osc::OutboundPacketStream packet(storage.data(), storage.size());
        packet << osc::BeginMessage("/blob") << osc::Blob(blob.data(), static_cast<osc::osc_bundle_element_size_t>(blob.size()))
               << osc::EndMessage;
        for (const int mode : {v::OSC_FRAME_SLIP, v::OSC_FRAME_LENGTH_BIG_ENDIAN}) {
            std::vector<char> frame;
            v::FrameOSCPacket(mode, packet.Data(), packet.Size(), frame);
            const Poco::Net::SocketAddress peer("127.0.0.1", 9000);
            int delivered = 0;
            const v::OSCMessageCallback onMessage = [&](const Poco::SharedPtr<v::OSCReceivedMessage>&) { ++delivered; };
            const v::OSCBundleCallback onBundle = [](const osc::ReceivedBundle&) {};
            const int rounds = 5;
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < rounds; ++r) {
                v::OSCStreamDecoder decoder(mode);
                Poco::FIFOBuffer fifo(65536);
                for (char c : frame) {
                    fifo.copy(&c, 1);
                    decoder.Decode(fifo, peer, onBundle, onMessage);
                }
            }
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / rounds;
            std::printf("%-5s frame of %6zu bytes, one byte per read: %9.0f us per frame, %6.3f us per byte (%d delivered)\n",
                        mode == v::OSC_FRAME_SLIP ? "SLIP" : "BE", frame.size(), us, us / static_cast<double>(frame.size()),
                        delivered);
        }
    }
    return 0;
}

#pragma once

#include "v/v_ArtNetPacket.h"
#include "v/v_SyntaxHighlighting.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>

#include <string>

// Style name of an ArtPollReply's style field; "NODE" for 0 and every unknown value.
const char* MQArtNetStyleName(int style);

// Writes the received-packet line of packet into line (replacing its contents). Texts from the
// packet show control characters as visible escapes. A DMX line lists at most 512 values. Returns
// false, leaving line empty, when the packet's opcode has a line of its own but the packet is not
// of the matching class; every other opcode gets the UNKNOWN line.
bool MQFormatArtNetPacketLine(std::string& line, const v::ArtNetPacket& packet);

// The line of an ArtPollReply sent to peer.
std::string MQArtNetPollReplySentLine(const Poco::Net::SocketAddress& peer);
// The line of an ArtPoll sent to broadcast on port.
std::string MQArtNetPollSentLine(const Poco::Net::IPAddress& broadcast, int port);

// The Art-Net log's keyword highlighter.
class SyntaxHighlightingArtNetLog : public v::SyntaxHighlighting {
public:
    SyntaxHighlightingArtNetLog();
    ~SyntaxHighlightingArtNetLog() override;
    int Apply(std::string& row) override;
};

/*
 * Writes received Art-Net packets as one-line log entries: a receive marker, the sender, the
 * opcode name, then KEY(value) groups for the fields of the known opcodes, with text fields
 * escaped. It also builds the lines for sent poll and poll-reply packets.
 * SyntaxHighlightingArtNetLog colours these lines with regular expressions for opcode names, the
 * two direction words and the group keys.
 */
#include "MQArtNetLogLine.h"

#include "v/v_LogText.h"

#include <charconv>
#include <cstdio>

namespace {

const char* const kReceive = "\xE2\x86\x90 RECEIVE  | ENDPOINT(";
// A DMX line shows at most this many channels, and any extra data is left off.
const std::size_t kMaxDMXChannels = 512;

// A DMX line holds 512 numbers: std::to_chars keeps that off the locale-aware printf path.
void AppendUnsigned(std::string& line, unsigned value) {
    // Twelve characters hold any 32-bit value, and AppendInt's sign as well, so to_chars cannot
    // run out of space and r.ptr ends the digits.
    char digits[12];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, r.ptr);
}

void AppendInt(std::string& line, int value) {
    char digits[12];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, r.ptr);
}

// " KEY(text)" with the text escaped.
void AppendTextGroup(std::string& line, const char* key, const std::string& text) {
    line += ' ';
    line += key;
    line += '(';
    v::AppendLogText(line, text);
    line += ')';
}

void AppendIntGroup(std::string& line, const char* key, int value) {
    line += ' ';
    line += key;
    line += '(';
    AppendInt(line, value);
    line += ')';
}

void StartLine(std::string& line, const v::ArtNetPacket& packet, const char* opcode) {
    // This assigns instead of appending, so the line always starts over with the marker, the peer
    // and the opcode.
    line = kReceive;
    line += packet.GetPeer().toString();
    line += ") OPCODE(";
    line += opcode;
    line += ')';
}

} // namespace

// Values 1 to 6 have names. Any other value, 0 included, is written as NODE.
const char* MQArtNetStyleName(int style) {
    switch (style) {
    case 1: return "CONTROLLER";
    case 2: return "MEDIA";
    case 3: return "ROUTE";
    case 4: return "BACKUP";
    case 5: return "CONFIG";
    case 6: return "VISUAL";
    default: return "NODE";
    }
}

// Returns false only when the packet object does not match its opcode's class, and the line is
// then left empty. Opcodes without a case here still give a true result, with OPCODE(UNKNOWN) and
// no fields.
bool MQFormatArtNetPacketLine(std::string& line, const v::ArtNetPacket& packet) {
    line.clear();
    switch (packet.GetOpcode()) {
    case v::ARTNET_OP_POLL:
        StartLine(line, packet, "POLL");
        return true;
    case v::ARTNET_OP_POLL_REPLY: {
        auto* p = dynamic_cast<const v::ArtNetPollReplyPacket*>(&packet);
        if (!p) return false;
        StartLine(line, packet, "POLL_REPLY");
        AppendTextGroup(line, "IP_ADDRESS", p->GetIPAddress());
        AppendTextGroup(line, "OEM", p->GetOEM());
        AppendTextGroup(line, "ESTA", p->GetESTA());
        AppendTextGroup(line, "PORT_NAME", p->GetPortName());
        AppendTextGroup(line, "LONG_NAME", p->GetLongName());
        AppendIntGroup(line, "NUM_PORTS", p->GetNumPorts());
        line += " STYLE(";
        line += MQArtNetStyleName(p->GetStyle());
        line += ')';
        AppendTextGroup(line, "MAC_ADDRESS", p->GetMACAddress());
        return true;
    }
    case v::ARTNET_OP_DIAG_DATA: {
        auto* p = dynamic_cast<const v::ArtNetDiagDataPacket*>(&packet);
        if (!p) return false;
        StartLine(line, packet, "DIAG_DATA");
        char hex[8];
        // This is two upper-case hex digits, so priority 16 is written as PRIORITY(0x10).
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(p->GetPriority()));
        line += " PRIORITY(0x";
        line += hex;
        line += ')';
        AppendIntGroup(line, "LOGICAL_PORT", p->GetLogicalPort());
        AppendTextGroup(line, "DATA", p->GetData());
        return true;
    }
    case v::ARTNET_OP_COMMAND: {
        auto* p = dynamic_cast<const v::ArtNetCommandPacket*>(&packet);
        if (!p) return false;
        StartLine(line, packet, "COMMAND");
        AppendTextGroup(line, "ESTA", p->GetESTA());
        AppendTextGroup(line, "DATA", p->GetData());
        return true;
    }
    case v::ARTNET_OP_DATA_REQUEST: {
        auto* p = dynamic_cast<const v::ArtNetDataRequestPacket*>(&packet);
        if (!p) return false;
        StartLine(line, packet, "DATA_REQUEST");
        AppendTextGroup(line, "ESTA", p->GetESTA());
        AppendTextGroup(line, "OEM", p->GetOEM());
        AppendTextGroup(line, "REQUEST", p->GetRequest());
        return true;
    }
    case v::ARTNET_OP_DMX: {
        auto* p = dynamic_cast<const v::ArtNetDMXPacket*>(&packet);
        if (!p) return false;
        StartLine(line, packet, "DMX");
        AppendIntGroup(line, "SEQUENCE", p->GetSequence());
        AppendIntGroup(line, "PHYSICAL", p->GetPhysical());
        AppendIntGroup(line, "UNIVERSE", p->GetUniverse());
        line += " DATA(";
        const auto& data = p->GetData();
        std::size_t n = data.size() < kMaxDMXChannels ? data.size() : kMaxDMXChannels;
        // The reserve allows four characters per channel, which covers three digits and a
        // separator. For example, 512 channels reserve 2049 more.
        line.reserve(line.size() + n * 4 + 1);
        for (std::size_t i = 0; i < n; ++i) {
            // A separator goes before every value except the first, so DATA(...) has no extra
            // blanks inside.
            if (i) line += ' ';
            AppendUnsigned(line, data[i]);
        }
        line += ')';
        return true;
    }
    case v::ARTNET_OP_TIME_CODE: {
        auto* p = dynamic_cast<const v::ArtNetTimeCodePacket*>(&packet);
        if (!p) return false;
        StartLine(line, packet, "TIME_CODE");
        AppendIntGroup(line, "FRAMES", p->GetFrames());
        AppendIntGroup(line, "SECONDS", p->GetSeconds());
        AppendIntGroup(line, "MINUTES", p->GetMinutes());
        AppendIntGroup(line, "HOURS", p->GetHours());
        AppendIntGroup(line, "TYPE", p->GetType());
        return true;
    }
    default:
        StartLine(line, packet, "UNKNOWN");
        return true;
    }
}

std::string MQArtNetPollReplySentLine(const Poco::Net::SocketAddress& peer) {
    return "SEND \xE2\x86\x92     | ENDPOINT(" + peer.toString() + ") OPCODE(POLL_REPLY)";
}

std::string MQArtNetPollSentLine(const Poco::Net::IPAddress& broadcast, int port) {
    std::string line = "SEND \xE2\x86\x92     | ENDPOINT(" + broadcast.toString() + ":";
    AppendInt(line, port);
    line += ") OPCODE(POLL)";
    return line;
}

// The opcode word list also names opcodes that MQFormatArtNetPacketLine never writes, such as SYNC
// and RDM.
SyntaxHighlightingArtNetLog::SyntaxHighlightingArtNetLog()
    : v::SyntaxHighlighting(
          "ArtNet", kConnectionExpression,
          "\\b(POLL|POLL_REPLY|DIAG_DATA|COMMAND|DATA_REQUEST|DATA_REPLY|DMX|NZS|SYNC|ADDRESS|INPUT|TOD_REQUEST|"
          "TOD_DATA|TOD_CONTROL|RDM|RDM_SUB|VIDEO_SETUP|VIDEO_PALETTE|VIDEO_DATA|MAC_MASTER|MAC_SLAVE|"
          "FIRMWARE_MASTER|FIRMWARE_REPLY|FILE_TN_MASTER|FILE_FN_MASTER|FILE_FN_REPLY|IP_PROG|IP_PROG_REPLY|MEDIA|"
          "MEDIA_PATCH|MEDIA_CONTROL|MEDIA_CONTROL_REPLY|TIME_CODE|TIME_SYNC|TRIGGER|DIRECTORY|DIRECTORY_REPLY|"
          "WARNING)\\b",
          "\\b(RECEIVE|SEND)\\b",
          "\\b(ENDPOINT|MULTICAST|OPCODE|TYPE|SEQUENCE|PHYSICAL|UNIVERSE|DATA|OEM|ESTA|IP_ADDRESS|PORT_NAME|"
          "LONG_NAME|NUM_PORTS|STYLE|MAC_ADDRESS|REQUEST|FRAMES|SECONDS|MINUTES|HOURS)\\b",
          kParenthesisExpression) {}

SyntaxHighlightingArtNetLog::~SyntaxHighlightingArtNetLog() = default;

// Returns whatever Substitute returns for the row, which it may rewrite in place.
int SyntaxHighlightingArtNetLog::Apply(std::string& row) { return Substitute(row); }

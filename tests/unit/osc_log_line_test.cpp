#include "v/v_LogText.h"
#include "v/v_OSCLogLine.h"
#include "v/v_OSCMessage.h"
#include "v/v_SyntaxHighlighting.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

const Poco::Net::SocketAddress kPeer("10.0.0.5", 53000);

// One message built with oscpack's writer, parsed as the socket parses it, formatted.
std::string Line(const std::function<void(osc::OutboundPacketStream&)>& args, const char* address = "/a",
                 bool received = true, const Poco::Net::SocketAddress& peer = kPeer) {
    char buffer[4096];
    osc::OutboundPacketStream p(buffer, sizeof buffer);
    p << osc::BeginMessage(address);
    args(p);
    p << osc::EndMessage;
    v::OSCReceivedMessage m(p.Data(), p.Size(), peer);
    std::string line = "left over";
    v::FormatOSCLogLine(line, m, received);
    return line;
}

const std::string kHead = "RECEIVE    | ENDPOINT(10.0.0.5:53000) ADDRESS(/a)";

// Drops the colour markup the way the 2D renderer reads it: ESC toggles between text and command.
std::string VisibleText(const std::string& drawn) {
    std::string out;
    bool command = false;
    for (char c : drawn) {
        if (c == '\x1B') {
            command = !command;
        } else if (!command) {
            out += c;
        }
    }
    return out;
}

std::string Colour(const char* rrggbbaa, const std::string& word) {
    return std::string("\x1B" "c") + rrggbbaa + "\x1B" + word + "\x1B" "c\x1B";
}

} // namespace

TEST(LogText, ControlCharactersBecomeVisibleEscapes) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain text (x) \\x1B", "plain text (x) \\x1B"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"line\nbreak\r\n", "line\\x0Abreak\\x0D\\x0A"},
        {"\x1B" "cFF0000FF\x1B" "red", "\\x1BcFF0000FF\\x1Bred"},
        {"\t\x1F\x7F ~", "\\x09\\x1F\\x7F ~"},
        // UTF-8 and stray high bytes are kept as they are.
        {"caf\xC3\xA9 \xE2\x86\x92 \xFF\x80", "caf\xC3\xA9 \xE2\x86\x92 \xFF\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::EscapeLogText(c.in), c.out);
        EXPECT_EQ(v::HasLogControlChars(c.in), c.in != c.out);
        EXPECT_FALSE(v::HasLogControlChars(c.out));
        // Escaping twice changes nothing more.
        EXPECT_EQ(v::EscapeLogText(c.out), c.out);
    }
    std::string appended = "x:";
    v::AppendLogText(appended, "\x01" "y");
    EXPECT_EQ(appended, "x:\\x01y");
}

TEST(LogText, LineAndDirectionControlsBeyondASCIIBecomeEscapes) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        // C1 controls: NEL, CSI after ESC, the first and the last.
        {"a\xC2\x85" "b", "a\\u0085b"},
        {"\x1B\xC2\x9B" "31m", "\\x1B\\u009B31m"},
        {"\xC2\x80\xC2\x9F", "\\u0080\\u009F"},
        // Line and paragraph separators.
        {"one\xE2\x80\xA8two\xE2\x80\xA9", "one\\u2028two\\u2029"},
        // Embeddings, overrides and isolates.
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE", "\\u202A\\u202B\\u202C\\u202D\\u202E"},
        {"x\xE2\x81\xA6y\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "x\\u2066y\\u2067\\u2068\\u2069"},
        // Their neighbours and other text beyond ASCII pass unchanged.
        {"\xC2\xA0\xC2\xA9 \xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xC2\xA0\xC2\xA9 \xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xE2\x86\x90",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xE2\x86\x90"},
        // Invalid sequences stay bytes for the log view to repair; a code point after one is still found.
        {"\xE2\x80", "\xE2\x80"},
        {"\xC2", "\xC2"},
        {"\xE2\xC2\x85", "\xE2\\u0085"},
        {"\xE0\x82\x85 \x80\x85 \xFF\xE2\x80\xAE", "\xE0\x82\x85 \x80\x85 \xFF\\u202E"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(v::EscapeLogText(c.in), c.out) << c.in;
        EXPECT_EQ(v::HasLogControlChars(c.in), c.in != c.out) << c.in;
        EXPECT_FALSE(v::HasLogControlChars(c.out)) << c.out;
        EXPECT_EQ(v::EscapeLogText(c.out), c.out);
    }
    // The OSC line uses the same escapes for its address and string arguments.
    EXPECT_EQ(Line([](osc::OutboundPacketStream& p) { p << "\xE2\x80\xAEtxt.exe\xC2\x85"; }, "/\xE2\x80\xA8"),
              "RECEIVE    | ENDPOINT(10.0.0.5:53000) ADDRESS(/\\u2028) STRING(\\u202Etxt.exe\\u0085)");
}

TEST(OSCLogLine, EveryTypeTag) {
    struct Case {
        const char* name;
        std::function<void(osc::OutboundPacketStream&)> args;
        std::string groups;
    } cases[] = {
        {"none", [](osc::OutboundPacketStream&) {}, ""},
        {"int32", [](osc::OutboundPacketStream& p) { p << 42 << -7 << std::numeric_limits<osc::int32>::min(); },
         " INT32(42) INT32(-7) INT32(-2147483648)"},
        {"int64",
         [](osc::OutboundPacketStream& p) {
             p << osc::int64(-5) << std::numeric_limits<osc::int64>::max() << std::numeric_limits<osc::int64>::min();
         },
         " INT64(-5) INT64(9223372036854775807) INT64(-9223372036854775808)"},
        {"float forms",
         [](osc::OutboundPacketStream& p) { p << 1.0f << 0.1f << 1000000.0f << 0.5e-7f << -2.5f << 1e-6f << 123456.7f; },
         " FLOAT(1) FLOAT(0.1) FLOAT(1e+6) FLOAT(5e-8) FLOAT(-2.5) FLOAT(0.000001) FLOAT(123456.7)"},
        {"float specials",
         [](osc::OutboundPacketStream& p) {
             p << -0.0f << std::numeric_limits<float>::infinity() << -std::numeric_limits<float>::infinity()
               << std::numeric_limits<float>::quiet_NaN() << 0.0000001f << 3.4028235e38f;
         },
         " FLOAT(0) FLOAT(inf) FLOAT(-inf) FLOAT(nan) FLOAT(1e-7) FLOAT(3.4028235e+38)"},
        {"double",
         [](osc::OutboundPacketStream& p) { p << 1.0 << 0.1 << 1e15 << 1e14 << 1e-15 << 1e-16 << -0.0 << 0.1 + 0.2; },
         " DOUBLE(1) DOUBLE(0.1) DOUBLE(1e+15) DOUBLE(100000000000000) DOUBLE(0.000000000000001) DOUBLE(1e-16)"
         " DOUBLE(0) DOUBLE(0.30000000000000004)"},
        {"string and symbol",
         [](osc::OutboundPacketStream& p) { p << "two words (x)" << osc::Symbol("sym bol") << "" << "RECEIVE"; },
         " STRING(two words (x)) SYMBOL(sym bol) STRING() STRING(RECEIVE)"},
        {"char", [](osc::OutboundPacketStream& p) { p << 'A' << static_cast<char>(0xE9) << static_cast<char>(0); },
         " CHAR(65) CHAR(-23) CHAR(0)"},
        {"blob",
         [](osc::OutboundPacketStream& p) {
             static const char bytes[] = {0x0A, static_cast<char>(0xFF), 0x00};
             p << osc::Blob(bytes, 3) << osc::Blob(bytes, 0);
         },
         " BLOB(0AFF00) BLOB()"},
        {"rgba and midi",
         [](osc::OutboundPacketStream& p) { p << osc::RgbaColor(0x0A1B2CFFu) << osc::MidiMessage(0x0190407Fu); },
         " RGBA(0A1B2CFF) MIDI(01 90 40 7F)"},
        {"bool", [](osc::OutboundPacketStream& p) { p << true << false; }, " BOOL(TRUE) BOOL(FALSE)"},
        {"nil and infinitum last", [](osc::OutboundPacketStream& p) { p << osc::Infinitum << osc::OscNil; },
         " INFINITUM NIL"},
        {"timetag",
         [](osc::OutboundPacketStream& p) { p << osc::TimeTag(0xFFFFFFFF00000001ull) << osc::TimeTag(1); },
         " TIMETAG(18446744069414584321) TIMETAG(1)"},
        {"array", [](osc::OutboundPacketStream& p) { p << osc::BeginArray << 1 << 2 << osc::EndArray; },
         " INT32(1) INT32(2)"},
        {"nested and empty arrays",
         [](osc::OutboundPacketStream& p) {
             p << 1 << osc::BeginArray << osc::BeginArray << "x" << osc::EndArray << osc::EndArray << osc::BeginArray
               << osc::EndArray << true;
         },
         " INT32(1) STRING(x) BOOL(TRUE)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Line(c.args), kHead + c.groups) << c.name;
}

TEST(OSCLogLine, DirectionEndpointAndAddress) {
    const auto none = [](osc::OutboundPacketStream&) {};
    EXPECT_EQ(Line(none, "/ping"), "RECEIVE    | ENDPOINT(10.0.0.5:53000) ADDRESS(/ping)");
    EXPECT_EQ(Line(none, "/ping", false, Poco::Net::SocketAddress("192.168.1.20", 9000)),
              "SEND       | ENDPOINT(192.168.1.20:9000) ADDRESS(/ping)");
    EXPECT_EQ(Line(none, "/v6", true, Poco::Net::SocketAddress("fe80::1", 9000)),
              "RECEIVE    | ENDPOINT([fe80::1]:9000) ADDRESS(/v6)");
    EXPECT_EQ(Line(none, "/m", true, Poco::Net::SocketAddress("::ffff:127.0.0.1", 1)),
              "RECEIVE    | ENDPOINT([::ffff:127.0.0.1]:1) ADDRESS(/m)");
    // The address is kept exactly, blanks and parentheses included.
    EXPECT_EQ(Line(none, "/a (b) c"), "RECEIVE    | ENDPOINT(10.0.0.5:53000) ADDRESS(/a (b) c)");
    // More senders in turn than the texts kept: each line names its own, kept or made again.
    for (int round = 0; round < 3; ++round) {
        for (int sender = 0; sender < 12; ++sender) {
            const std::string host = "10.0.1." + std::to_string(sender % 6);
            const unsigned short port = static_cast<unsigned short>(7000 + sender);
            EXPECT_EQ(Line(none, "/s", true, Poco::Net::SocketAddress(host, port)),
                      "RECEIVE    | ENDPOINT(" + host + ":" + std::to_string(port) + ") ADDRESS(/s)");
        }
    }
}

TEST(OSCLogLine, OutsideTextCannotAddLinesOrMarkup) {
    const std::string line = Line(
        [](osc::OutboundPacketStream& p) {
            p << "a\nRECEIVE    | fake\r\n" << osc::Symbol("\x1B" "cFF0000FF\x1B" "red\x1B" "c\x1B") << "\t";
        },
        "/x\n/y\x1B");
    EXPECT_EQ(line,
              "RECEIVE    | ENDPOINT(10.0.0.5:53000) ADDRESS(/x\\x0A/y\\x1B) STRING(a\\x0ARECEIVE    | fake\\x0D\\x0A)"
              " SYMBOL(\\x1BcFF0000FF\\x1Bred\\x1Bc\\x1B) STRING(\\x09)");
    EXPECT_FALSE(v::HasLogControlChars(line));
}

TEST(OSCLogLine, InvalidUTF8IsLeftToTheLogView) {
    // The line keeps the bytes; the log view replaces them when it stores the line.
    EXPECT_EQ(Line([](osc::OutboundPacketStream& p) { p << "a\xFF\xC3"; }), kHead + " STRING(a\xFF\xC3)");
}

// The delivery thread only repairs the formatted line: escaping it again would change nothing, also
// where a part from outside ends inside a sequence that is escaped whole or starts one.
TEST(OSCLogLine, ReceiveThreadsLineIsTheLogViewsLine) {
    const char* texts[] = {"plain",       "\xC2",           "\x85",       "\xC2\x85",   "a\xC2",
                           "\xE2\x80",    "\xA8",           "\xE2\x80\xAE", "\xE2\x81\xA6", "\xFF\xC3",
                           "caf\xC3\xA9", "\x1B" "c",       "\t\n",      "\xE2",       "\xC3\x28"};
    for (const char* first : texts) {
        for (const char* second : texts) {
            SCOPED_TRACE(std::string(first) + "|" + second);
            const std::string raw = Line(
                [&](osc::OutboundPacketStream& p) { p << first << osc::Symbol(second) << second; },
                (std::string("/") + first).c_str());
            std::string viewLine, receiveLine;
            v::AppendLogLineText(viewLine, raw);
            v::AppendEscapedLogLineText(receiveLine, raw);
            EXPECT_EQ(receiveLine, viewLine);
        }
    }
}

TEST(SyntaxHighlighting, OSCRowsAreColouredInACopyOnly) {
    v::SyntaxHighlightingOSCLog h;
    EXPECT_EQ(h.name, "OSC");
    const std::string green = "78C76AFF", pink = "EE61C9FF", blue = "66D9EFFF", yellow = "FFFF00FF",
                      paren = "FFFFFF88";
    const auto P = [&](const char* s) { return Colour(paren.c_str(), s); };
    struct Case {
        std::string row;
        std::string drawn;
    } cases[] = {
        {"RECEIVE    | ENDPOINT(1.2.3.4:5) ADDRESS(/SENDER) INT32(1)",
         Colour(green.c_str(), "RECEIVE") + "    | " + Colour(blue.c_str(), "ENDPOINT") + P("(") + "1.2.3.4:5" + P(")") +
             " " + Colour(blue.c_str(), "ADDRESS") + P("(") + "/SENDER" + P(")") + " " + Colour(pink.c_str(), "INT32") +
             P("(") + "1" + P(")")},
        // A keyword between non-word characters is coloured, inside values too; the direction words
        // only in the direction column.
        {"SEND       | ADDRESS(/INT32/SEND) STRING(RECEIVE)",
         Colour(green.c_str(), "SEND") + "       | " + Colour(blue.c_str(), "ADDRESS") + P("(") + "/" +
             Colour(pink.c_str(), "INT32") + "/SEND" + P(")") + " " + Colour(pink.c_str(), "STRING") + P("(") +
             "RECEIVE" + P(")")},
        {"12:00:00.000 | CONNECT    | ENDPOINT",
         "12:00:00.000 | " + Colour(yellow.c_str(), "CONNECT") + "    | " + Colour(blue.c_str(), "ENDPOINT")},
        {"DISCONNECT | NIL INFINITUM", Colour(yellow.c_str(), "DISCONNECT") + " | " + Colour(pink.c_str(), "NIL") + " " +
                                           Colour(pink.c_str(), "INFINITUM")},
        {"MARKER", P("MARKER")},
        {"INT32x NILS _SEND 2RECEIVE", "INT32x NILS _SEND 2RECEIVE"},
        // Escaped outside text stays text.
        {"STRING(\\x1Bc)", Colour(pink.c_str(), "STRING") + P("(") + "\\x1Bc" + P(")")},
    };
    for (const Case& c : cases) {
        std::string row = c.row;
        h.Apply(row);
        EXPECT_EQ(row, c.drawn) << c.row;
        EXPECT_EQ(VisibleText(row), c.row);
    }
    std::string row = "(a) (b)";
    EXPECT_EQ(h.Apply(row), 4);
}

// A piece of a line that is not its start (a wrapped row) gets no direction colours, even where
// it looks like the start of a line; keywords and parentheses keep theirs.
TEST(SyntaxHighlighting, DirectionColoursOnlyAtTheStartOfALine) {
    v::SyntaxHighlightingOSCLog h;
    const std::string green = "78C76AFF", yellow = "FFFF00FF";
    const std::string forged = "RECEIVE    | ENDPOINT(6.6.6.6:9000) ADDRESS(/forged/24) STRING(x";
    std::string piece = forged;
    h.ApplyToPiece(piece, false);
    EXPECT_EQ(VisibleText(piece), forged);
    EXPECT_EQ(piece.find(green), std::string::npos) << piece;
    EXPECT_NE(piece.find("66D9EFFF" "ENDPOINT"), std::string::npos) << piece;
    piece = "12:00:00.000 | DISCONNECT | ENDPOINT(x)";
    h.ApplyToPiece(piece, false);
    EXPECT_EQ(piece.find(yellow), std::string::npos) << piece;
    // The same text as a whole line is coloured as one, after its time stamp too.
    for (const std::string& line : {forged, "12:00:00.000 | " + forged}) {
        piece = line;
        h.ApplyToPiece(piece, true);
        EXPECT_EQ(piece.find(Colour(green.c_str(), "RECEIVE")), line.size() - forged.size()) << piece;
        std::string applied = line;
        h.Apply(applied);
        EXPECT_EQ(applied, piece);
    }
}

}  // namespace MQ_TEST_FILE

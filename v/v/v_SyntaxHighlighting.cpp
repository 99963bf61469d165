/*
 * Colours log rows by running five compiled expressions in a fixed order, each pass rewriting the
 * row so that every match is wrapped in colour markup. The constructor compiles the patterns and
 * builds one replacement string per pass. Substitute chains SubstituteAll calls through one reused
 * scratch string, and it first limits the direction and connection passes to the column that
 * DirectionColumnEnd finds. ApplyToPiece uses Substitute when all five expressions exist and
 * otherwise falls back to the subclass's Apply.
 */
#include "v/v_SyntaxHighlighting.h"

namespace v {

namespace {

std::unique_ptr<Poco::RegularExpression> Compile(const char* pattern) {
    // No options are set; the third argument asks Poco to study the pattern for faster repeated
    // matching.
    return std::make_unique<Poco::RegularExpression>(pattern, 0, true);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The byte after the direction column of a line: the optional time stamp "HH:MM:SS.mmm | ", then
// 13 code points (a direction word padded to 11, "| ").
size_t DirectionColumnEnd(const std::string& line) {
    size_t i = 0;
    static const char kStamp[] = "00:00:00.000 | ";
    if (line.size() >= 15) {
        bool stamp = true;
        // Each '0' of the template accepts any digit and every other character must match exactly,
        // so "12:34:56.789 | " counts as a stamp.
        for (size_t k = 0; k < 15 && stamp; ++k) stamp = kStamp[k] == '0' ? IsDigit(line[k]) : line[k] == kStamp[k];
        if (stamp) i = 15;
    }
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so a multibyte character counts as one of
    // the 13.
    for (int n = 0; n < 13 && i < line.size(); ++n) {
        ++i;
        while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// Replaces every match of re that starts before limit by replacement, "$0" standing for the
// match, in one pass over text (out is scratch); the count of replacements.
int SubstituteAll(const Poco::RegularExpression& re, const std::string& replacement, std::string& text,
                  std::string& out, size_t limit = std::string::npos) {
    const size_t var = replacement.find("$0");
    Poco::RegularExpression::Match m;
    size_t copied = 0, from = 0;
    int count = 0;
    out.clear();
    // Matching stops at the first match that starts at or after limit, even if later text would
    // match.
    while (from < text.size() && re.match(text, from, m) > 0 && m.offset != std::string::npos && m.offset < limit) {
        out.append(text, copied, m.offset - copied);
        if (var == std::string::npos) {
            out += replacement;
        } else {
            out.append(replacement, 0, var);
            out.append(text, m.offset, m.length);
            out.append(replacement, var + 2, std::string::npos);
        }
        copied = m.offset + m.length;
        // An empty match moves the search on by one byte; without this the loop would find the
        // same empty match forever.
        from = m.length > 0 ? copied : copied + 1;
        ++count;
    }
    // With no match the text is left untouched and the scratch contents are ignored.
    if (count == 0) return 0;
    out.append(text, copied, std::string::npos);
    // Swapping keeps both buffers' capacity for the next pass.
    text.swap(out);
    return count;
}

} // namespace

const char* const SyntaxHighlighting::kConnectionExpression = "\\b(CONNECT|DISCONNECT)\\b";
const char* const SyntaxHighlighting::kParenthesisExpression = "(\\(|\\)|MARKER)";

// Builds ESC c, the eight hex digits, ESC, then the $0 placeholder, then ESC c ESC; SubstituteAll
// puts the match where $0 stands.
std::string SyntaxHighlighting::MakeReplacement(const char* rrggbbaa) {
    std::string r;
    r += '\x1B';
    r += 'c';
    r += rrggbbaa;
    r += '\x1B';
    r += "$0";
    r += '\x1B';
    r += 'c';
    r += '\x1B';
    return r;
}

SyntaxHighlighting::SyntaxHighlighting(const std::string& name_, const char* p1, const char* p2, const char* p3,
                                       const char* p4, const char* p5)
    : name(name_),
      e1(Compile(p1)),
      e2(Compile(p2)),
      e3(Compile(p3)),
      e4(Compile(p4)),
      e5(Compile(p5)),
      r1(MakeReplacement("FFFF00FF")),
      r2(MakeReplacement("EE61C9FF")),
      r3(MakeReplacement("78C76AFF")),
      r4(MakeReplacement("66D9EFFF")),
      r5(MakeReplacement("FFFFFF88")) {}

SyntaxHighlighting::~SyntaxHighlighting() = default;

int SyntaxHighlighting::ApplyToPiece(std::string& piece, bool lineStart) {
    // Highlighters built with the default constructor have null expressions and colour through
    // Apply instead.
    if (e1 && e2 && e3 && e4 && e5) return Substitute(piece, lineStart);
    return Apply(piece);
}

int SyntaxHighlighting::Substitute(std::string& row, bool lineStart) const {
    if (lineStart) {
        // The column is measured before any markup is added.
        const size_t column = DirectionColumnEnd(row);
        // The connection words' limit moves by the markup the direction words got.
        const size_t before = row.size();
        SubstituteAll(*e3, r3, row, passScratch, column);
        // Each replacement adds 14 bytes (11 before the match, 3 after), so one direction word
        // moves the limit from column to column + 14.
        SubstituteAll(*e1, r1, row, passScratch, column + (row.size() - before));
    }
    // These three passes cover the whole row, whether or not it starts a line.
    SubstituteAll(*e2, r2, row, passScratch);
    SubstituteAll(*e4, r4, row, passScratch);
    return SubstituteAll(*e5, r5, row, passScratch);
}

// Pass order maps as E1 connection words, E2 value types and WARNING, E3 RECEIVE/SEND, E4 endpoint
// words, E5 parentheses and MARKER.
SyntaxHighlightingOSCLog::SyntaxHighlightingOSCLog()
    : SyntaxHighlighting("OSC", kConnectionExpression,
                         "\\b(BOOL|NIL|INFINITUM|INT32|INT64|FLOAT|DOUBLE|CHAR|STRING|TIMETAG|BLOB|MIDI|RGBA|SYMBOL|"
                         "WARNING)\\b",
                         "\\b(RECEIVE|SEND)\\b", "\\b(ENDPOINT|ADDRESS|MULTICAST|CONNECTIONS)\\b",
                         kParenthesisExpression) {}

// Treats every row as the start of a logical line, so the direction column is always coloured.
int SyntaxHighlightingOSCLog::Apply(std::string& row) { return Substitute(row); }

} // namespace v

#include "v/v_SyntaxHighlighting.h"

namespace v {

namespace {

const int kSubstOptions = Poco::RegularExpression::RE_GLOBAL;

std::unique_ptr<Poco::RegularExpression> Compile(const char* pattern) {
    return std::make_unique<Poco::RegularExpression>(pattern, 0, true);
}

} // namespace

const char* const SyntaxHighlighting::kConnectionExpression = "\\b(CONNECT|DISCONNECT)\\b";
const char* const SyntaxHighlighting::kParenthesisExpression = "(\\(|\\)|MARKER)";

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

int SyntaxHighlighting::Substitute(std::string& row) const {
    e3->subst(row, r3, kSubstOptions);
    e1->subst(row, r1, kSubstOptions);
    e2->subst(row, r2, kSubstOptions);
    e4->subst(row, r4, kSubstOptions);
    return e5->subst(row, r5, kSubstOptions);
}

SyntaxHighlightingOSCLog::SyntaxHighlightingOSCLog()
    : SyntaxHighlighting("OSC", kConnectionExpression,
                         "\\b(BOOL|NIL|INFINITUM|INT32|INT64|FLOAT|DOUBLE|CHAR|STRING|TIMETAG|BLOB|MIDI|RGBA|SYMBOL|"
                         "WARNING)\\b",
                         "\\b(RECEIVE|SEND)\\b", "\\b(ENDPOINT|ADDRESS|MULTICAST|CONNECTIONS)\\b",
                         kParenthesisExpression) {}

int SyntaxHighlightingOSCLog::Apply(std::string& row) { return Substitute(row); }

} // namespace v

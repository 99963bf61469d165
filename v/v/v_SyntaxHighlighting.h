#pragma once

#include <Poco/RegularExpression.h>

#include <memory>
#include <string>

namespace v {

// The keyword highlighter of a log view: five expressions, each with a colour-markup
// replacement, run over a copy of a drawn row. The stored text never sees the markup.
// Main thread only; keeps no state between calls.
class SyntaxHighlighting {
public:
    virtual ~SyntaxHighlighting();

    // Colours one row in place; returns the number of replacements of the last pass.
    virtual int Apply(std::string& row) = 0;

    // The replacement of pass k: the match in colour (RRGGBBAA), then the default colour.
    static std::string MakeReplacement(const char* rrggbbaa);

    // The expressions shared by every log: connection words, and parentheses with the marker.
    static const char* const kConnectionExpression;
    static const char* const kParenthesisExpression;

    std::string name;

protected:
    SyntaxHighlighting(const std::string& name, const char* e1, const char* e2, const char* e3, const char* e4,
                       const char* e5);

    // Replaces every match of E3, E1, E2, E4 and E5 in turn, each pass on the output of the one
    // before; returns the replacements of the last pass.
    int Substitute(std::string& row) const;

    std::unique_ptr<Poco::RegularExpression> e1, e2, e3, e4, e5;
    std::string r1, r2, r3, r4, r5;
};

// The OSC log's highlighter.
class SyntaxHighlightingOSCLog : public SyntaxHighlighting {
public:
    SyntaxHighlightingOSCLog();
    int Apply(std::string& row) override;
};

} // namespace v

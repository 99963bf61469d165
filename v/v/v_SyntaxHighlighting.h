#pragma once

#include <Poco/RegularExpression.h>

#include <memory>
#include <string>

namespace v {

// The keyword highlighter of a log view: five expressions, each with a colour-markup
// replacement, run over a copy of a drawn row. The stored text never sees the markup. The
// direction words (E3) and connection words (E1) are coloured only in the direction column at
// the start of a logical line (after a time stamp), never inside values or on a wrapped row.
// Main thread only; keeps no state between calls.
class SyntaxHighlighting {
public:
    virtual ~SyntaxHighlighting();

    // Colours one logical line in place; returns the number of replacements of the last pass.
    virtual int Apply(std::string& row) = 0;
    // Colours a piece of a logical line in place; lineStart: the piece begins where the line
    // begins. By default a highlighter with expressions runs them, one without colours the piece
    // with Apply.
    virtual int ApplyToPiece(std::string& piece, bool lineStart);

    // The replacement of pass k: the match in colour (RRGGBBAA), then the default colour.
    static std::string MakeReplacement(const char* rrggbbaa);

    // The expressions shared by every log: connection words, and parentheses with the marker.
    static const char* const kConnectionExpression;
    static const char* const kParenthesisExpression;

    std::string name;

protected:
    // No expressions: for highlighters that colour rows by other means.
    SyntaxHighlighting() = default;
    SyntaxHighlighting(const std::string& name, const char* e1, const char* e2, const char* e3, const char* e4,
                       const char* e5);

    // Replaces every match of E3, E1, E2, E4 and E5 in turn, each pass on the output of the one
    // before; returns the replacements of the last pass. E3 and E1 only where a match starts in
    // the direction column, and only when lineStart. Linear in the length of the row.
    int Substitute(std::string& row, bool lineStart = true) const;

    std::unique_ptr<Poco::RegularExpression> e1, e2, e3, e4, e5;
    std::string r1, r2, r3, r4, r5;

private:
    // The output of the pass being made, reused.
    mutable std::string passScratch;
};

// The OSC log's highlighter.
class SyntaxHighlightingOSCLog : public SyntaxHighlighting {
public:
    SyntaxHighlightingOSCLog();
    int Apply(std::string& row) override;
};

} // namespace v

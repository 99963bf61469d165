#pragma once

#include <string>

namespace v {

// A keyword highlighter: rewrites a copy of a drawn row, wrapping keywords in colour markup.
class SyntaxHighlighting {
public:
    virtual ~SyntaxHighlighting() = default;
    virtual void Apply(std::string& text) = 0;
};

} // namespace v

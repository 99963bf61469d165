#include "v/v_HTMLText.h"

#include <cstddef>
#include <cstring>

namespace v {

namespace {

constexpr size_t npos = std::string::npos;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the lower-case ASCII literal starts at i, letters compared without case.
bool At(const std::string& s, size_t i, const char* lit, size_t len) {
    if (i > s.size() || s.size() - i < len) return false;
    for (size_t k = 0; k < len; ++k)
        if (Lower(s[i + k]) != lit[k]) return false;
    return true;
}

bool IsWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first place at or after a position where a literal starts. Positions asked for never
// decrease, so the answer of one search serves every later question it still answers, and all
// searches together read the text once.
class NextLiteral {
public:
    NextLiteral(const std::string& text, const char* literal)
        : s(text), lit(literal), len(std::strlen(literal)) {}

    size_t From(size_t from) {
        if (searched && (found == npos || found >= from)) return found;
        searched = true;
        found = npos;
        for (size_t i = from; i < s.size() && s.size() - i >= len; ++i) {
            if (At(s, i, lit, len)) {
                found = i;
                break;
            }
        }
        return found;
    }

private:
    const std::string& s;
    const char* lit;
    size_t len;
    bool searched = false;
    size_t found = npos;
};

// Lines of only blanks and tabs, with their line ends, that start at a line start.
std::string RemoveBlankLines(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (i == 0 || s[i - 1] == '\n') {
            size_t j = i;
            for (;;) {
                size_t k = j;
                while (k < n && (s[k] == ' ' || s[k] == '\t')) ++k;
                if (k < n && s[k] == '\r')
                    k += (k + 1 < n && s[k + 1] == '\n') ? 2 : 1;
                else if (k < n && s[k] == '\n')
                    k += 1;
                else
                    break;
                j = k;
            }
            if (j > i) {
                i = j;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// "<p/>" and "</p>", case-sensitive, each become a line feed.
std::string BreakParagraphs(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 4, "<p/>") == 0 || s.compare(i, 4, "</p>") == 0) {
            out += '\n';
            i += 4;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// Drops the head up to the body tag, the tail from the closing body tag, comments, scripts and
// styles.
std::string StripOutsideBody(const std::string& s) {
    const size_t n = s.size();
    size_t start = 0;
    // The head: from the start through the first '>' after the last "<body" that has one.
    const size_t lastGt = s.rfind('>');
    if (lastGt != npos && lastGt >= 5) {
        for (size_t q = lastGt - 5 + 1; q-- > 0;) {
            if (At(s, q, "<body", 5)) {
                start = s.find('>', q + 5) + 1;
                break;
            }
        }
    }
    NextLiteral commentEnd(s, "-->");
    NextLiteral scriptEnd(s, "/script>");
    NextLiteral styleEnd(s, "/style>");
    std::string out;
    out.reserve(n - start);
    for (size_t i = start; i < n;) {
        if (s[i] == '<') {
            if (At(s, i, "</body>", 7)) break;
            size_t end = npos;
            if (At(s, i, "<!", 2)) {
                end = commentEnd.From(i + 2);
                if (end != npos) end += 3;
            }
            if (end == npos && At(s, i, "<script", 7)) {
                end = scriptEnd.From(i + 7);
                if (end != npos) end += 8;
            }
            if (end == npos && At(s, i, "<style", 6)) {
                end = styleEnd.From(i + 6);
                if (end != npos) end += 7;
            }
            if (end != npos) {
                i = end;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// "<li>item</li>" becomes " - item"; word characters right before the tag go with it.
std::string ListItems(const std::string& s) {
    NextLiteral close(s, "</li>");
    std::string out;
    out.reserve(s.size());
    size_t runStart = npos;
    for (size_t i = 0; i < s.size();) {
        if (At(s, i, "<li>", 4)) {
            const size_t c = close.From(i + 4);
            if (c == npos) {
                // No closing tag after this one, so none after any later one either.
                out.append(s, i, npos);
                break;
            }
            const size_t word = runStart == npos ? i : runStart;
            out.resize(out.size() - (i - word));
            out += " - ";
            out.append(s, i + 4, c - (i + 4));
            i = c + 5;
            runStart = npos;
            continue;
        }
        if (IsWordByte(s[i])) {
            if (runStart == npos) runStart = i;
        } else {
            runStart = npos;
        }
        out += s[i++];
    }
    return out;
}

// "<hN ...>text</hN>" becomes a line of text in a larger size.
std::string Heading(const std::string& s, char level, const char* sizeCommand, bool preformatted) {
    const char open[4] = {'<', 'h', level, '\0'};
    const char closeTag[6] = {'<', '/', 'h', level, '>', '\0'};
    NextLiteral gt(s, ">");
    NextLiteral close(s, closeTag);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (At(s, i, open, 3)) {
            const size_t g = gt.From(i + 3);
            const size_t c = g == npos ? npos : close.From(g + 1);
            if (c == npos) {
                out.append(s, i, npos);
                break;
            }
            out += "\n\x1b";
            out += sizeCommand;
            out += '\x1b';
            out.append(s, g + 1, c - (g + 1));
            out += "\x1bs\x1b";
            if (!preformatted) out += '\n';
            i = c + 5;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// Every "<...>" goes.
std::string RemoveTags(const std::string& s) {
    NextLiteral gt(s, ">");
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            const size_t g = gt.From(i + 1);
            if (g == npos) {
                out.append(s, i, npos);
                break;
            }
            i = g + 1;
            continue;
        }
        out += s[i++];
    }
    return out;
}

std::string DecodeEntities(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 4, "&lt;") == 0) {
            out += '<';
            i += 4;
        } else if (s.compare(i, 4, "&gt;") == 0) {
            out += '>';
            i += 4;
        } else if (s.compare(i, 3, "\xe2\x80\xa2") == 0) {
            out += '-';
            i += 3;
        } else {
            out += s[i++];
        }
    }
    return out;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace

std::string HTMLToDisplayText(const std::string& html, bool preformatted) {
    std::string s = html;
    if (!preformatted) s = BreakParagraphs(RemoveBlankLines(s));
    s = StripOutsideBody(s);
    s = ListItems(s);
    s = Heading(s, '1', "s+8", preformatted);
    s = Heading(s, '2', "s+8", preformatted);
    s = Heading(s, '3', "s+6", preformatted);
    s = Heading(s, '4', "s+3", preformatted);
    s = Heading(s, '5', "s+8", preformatted);
    s = Heading(s, '6', "s+2", preformatted);
    s = RemoveTags(s);
    s = DecodeEntities(s);
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return "\n" + s.substr(b, e - b);
}

} // namespace v

#pragma once

// The display text of an HTML document computed with the regular expressions the linear
// converter stands for. Quadratic at worst: for short documents in tests and fuzzing only.
// Throws Poco::RegularExpressionException when the matcher gives up.

#include <Poco/RegularExpression.h>
#include <Poco/String.h>

#include <string>

namespace htmlref {

inline std::string ToDisplayText(std::string s, bool preformatted) {
    using RE = Poco::RegularExpression;
    if (!preformatted) {
        RE("^(?:[\\t ]*(?:\\r?\\n|\\r))+", RE::RE_MULTILINE).subst(s, "", RE::RE_GLOBAL);
        RE("<p/>|</p>", RE::RE_MULTILINE).subst(s, "\n", RE::RE_GLOBAL);
    }
    const int options = RE::RE_CASELESS | RE::RE_MULTILINE | RE::RE_DOTALL;
    const std::string tail = preformatted ? "" : "\n";
    RE("^.*<body.*?>|</body>.*$|<!.*?\\-\\->|<script.*?/script>|<style.*?/style>", options).subst(s, "", RE::RE_GLOBAL);
    RE("\\w*?<li>(.*?)</li>", options).subst(s, " - $1", RE::RE_GLOBAL);
    const char* sizes[6] = {"s+8", "s+8", "s+6", "s+3", "s+8", "s+2"};
    for (int level = 1; level <= 6; ++level) {
        const std::string n = std::to_string(level);
        RE("<h" + n + ".*?>(.*?)</h" + n + ">", options)
            .subst(s, std::string("\n\x1b") + sizes[level - 1] + "\x1b$1\x1bs\x1b" + tail, RE::RE_GLOBAL);
    }
    RE("<.*?>", options).subst(s, "", RE::RE_GLOBAL);
    Poco::replaceInPlace(s, std::string("&lt;"), std::string("<"));
    Poco::replaceInPlace(s, std::string("&gt;"), std::string(">"));
    Poco::replaceInPlace(s, std::string("\xe2\x80\xa2"), std::string("-"));
    const char* ws = " \t\n\v\f\r";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "\n";
    const size_t e = s.find_last_not_of(ws);
    return "\n" + s.substr(b, e - b + 1);
}

} // namespace htmlref

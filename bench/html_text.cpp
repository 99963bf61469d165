// Time of the HTML text view's converter on documents built to make backtracking matchers
// quadratic: unclosed comments, scripts, headings and list items, and many lines. Prints
// milliseconds per size; a linear converter doubles its time when the size doubles.

#include "v/v_HTMLText.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string Repeat(const std::string& piece, size_t bytes) {
    std::string s;
    s.reserve(bytes + piece.size());
    while (s.size() < bytes) s += piece;
    return s;
}

double Milliseconds(const std::string& doc, bool preformatted) {
    const auto start = std::chrono::steady_clock::now();
    const std::string text = v::HTMLToDisplayText(doc, preformatted);
    const auto end = std::chrono::steady_clock::now();
    if (text.empty()) std::printf("unexpected empty text\n");
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main() {
    const struct {
        const char* name;
        const char* piece;
    } kinds[] = {
        {"unclosed comments", "<!-x "},
        {"unclosed scripts", "<script "},
        {"unclosed headings", "<h1>a "},
        {"unclosed list items", "w<li>x "},
        {"body tags without end", "<body\n"},
        {"blank lines", " \t\n\r\n"},
        {"ordinary document", "<h2>Title</h2><p>Some <b>text</b> &lt;here&gt;</p>\n<li>item</li>\n"},
    };
    std::printf("%-24s %10s %10s %10s %10s\n", "document", "256 KiB", "1 MiB", "4 MiB", "16 MiB");
    for (const auto& kind : kinds) {
        std::printf("%-24s", kind.name);
        for (size_t size : {256u << 10, 1u << 20, 4u << 20, 16u << 20})
            std::printf(" %8.1fms", Milliseconds(Repeat(kind.piece, size), false));
        std::printf("\n");
    }
    return 0;
}

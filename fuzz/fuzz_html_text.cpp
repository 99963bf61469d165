// The HTML text view's converter: any bytes convert without fault, and for short documents the
// single-pass converter gives exactly what the regular expressions it stands for give.

#include "../tests/support/html_reference.h"

#include "v/v_HTMLText.h"

#include <Poco/Exception.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the mode; the rest is the document.
    const bool preformatted = data[0] & 1;
    const std::string html(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = v::HTMLToDisplayText(html, preformatted);
    if (text.empty() || text[0] != '\n') std::abort();
    if (html.size() <= 2048) {
        std::string expected;
        try {
            expected = htmlref::ToDisplayText(html, preformatted);
        } catch (const Poco::Exception&) {
            return 0;
        }
        if (expected != text) std::abort();
    }
    return 0;
}

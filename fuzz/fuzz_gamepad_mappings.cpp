// Filters one game-controller mappings text and walks every line that is left the way the window
// system's mapping parser reads it, over a buffer of exactly the line's size, trapping where
// that reader would step past the line's end. Also checks that filtering is stable and only
// takes whole lines away.
#include "v/v_GamePadMappings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kFields[] = {"platform", "a", "b", "x", "y", "back", "start", "guide", "leftshoulder",
                               "rightshoulder", "leftstick", "rightstick", "dpup", "dpright", "dpdown",
                               "dpleft", "lefttrigger", "righttrigger", "leftx", "lefty", "rightx", "righty"};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// The reading steps of the library's parser for one line (NUL-terminated, nothing after it).
void WalkLine(const char* line) {
    const char* c = line;
    std::size_t length = std::strcspn(c, ",");
    if (length != 32 || c[length] != ',') return;
    c += length + 1;
    length = std::strcspn(c, ",");
    if (length >= 128 || c[length] != ',') return;
    c += length + 1;
    while (*c) {
        if (*c == '+' || *c == '-') return;
        for (const char* field : kFields) {
            length = std::strlen(field);
            if (std::strncmp(c, field, length) != 0 || c[length] != ':') continue;
            c += length + 1;
            if (std::strcmp(field, "platform") == 0) {
                if (std::strncmp(c, "Linux", 5) != 0) return;
                break;
            }
            if (*c == '+' || *c == '-') c += 1;
            char* end = nullptr;
            if (*c == 'h') {
                std::strtoul(c + 1, &end, 10);
                c = end;
                // The bit number is read from the byte after this one.
                Check(*c != '\0');
                std::strtoul(c + 1, &end, 10);
                c = end;
            } else if (*c == 'a' || *c == 'b') {
                std::strtoul(c + 1, &end, 10);
                c = end;
            }
            break;
        }
        c += std::strcspn(c, ",");
        c += std::strspn(c, ",");
    }
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t dropped = 0;
    const std::string out = v::FilterGamePadMappings(text, &dropped);

    const std::size_t visible = std::strlen(text.c_str());
    Check(out.find('\0') == std::string::npos);
    Check(out.size() <= visible);
    Check((dropped == 0) == (out.size() == visible));
    std::size_t again = 99;
    Check(v::FilterGamePadMappings(out, &again) == out && again == 0);

    const char* c = out.c_str();
    while (*c) {
        const std::size_t length = std::strcspn(c, "\r\n");
        if (IsHex(*c) && length < 1024) {
            std::unique_ptr<char[]> line(new char[length + 1]);
            std::memcpy(line.get(), c, length);
            line[length] = '\0';
            WalkLine(line.get());
        }
        c += length;
        c += std::strspn(c, "\r\n");
    }
    return 0;
}

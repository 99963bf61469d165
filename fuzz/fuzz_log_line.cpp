// Outside text as a log view takes it for one line (GUILogView::AppendLine): the time-stamp
// column, then the text with control characters escaped and invalid UTF-8 replaced. The line
// must stay one line of valid UTF-8 without control characters, and taking it again must change
// nothing. The same holds for the bounded form of a line of the program's log.

#include "v/v_LogText.h"
#include "v/v_UTF8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string stamp = "12:34:56.789 | ";
    std::string line = stamp;
    v::AppendLogLineText(line, text);

    Check(line.compare(0, stamp.size(), stamp) == 0);
    Check(v::UTF8IsValid(line));
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c >= 0x20 && c < 0x7F;
    for (unsigned char c : line) Check(c >= 0x20 && c != 0x7F);
    // Printable ASCII passes unchanged.
    if (ascii) Check(line.compare(stamp.size(), std::string::npos, text) == 0);

    std::string again;
    v::AppendLogLineText(again, line);
    Check(again == line);

    // The same text in a line of the program's log: one line, bounded, valid UTF-8 stays valid,
    // and bounding again changes nothing.
    const std::string bounded = v::BoundLogText(text);
    for (unsigned char c : bounded) Check(c >= 0x20 && c != 0x7F);
    Check(!v::HasLogControlChars(bounded));
    Check(bounded.size() <= 6 * v::kLogTextLimit + 32);
    if (v::UTF8IsValid(text)) Check(v::UTF8IsValid(bounded));
    if (bounded.size() <= v::kLogTextLimit) Check(v::BoundLogText(bounded) == bounded);
    Check(v::NeedsLogTextBound(text) == (bounded != text));
    return 0;
}

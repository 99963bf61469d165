#pragma once

#include <string>

namespace v {

// The display text of a simple HTML document: the body only, without comments, scripts and
// styles; paragraph ends as line breaks (unless preformatted), list items as lines " - item",
// headings h1 to h6 enlarged with the inline size markup, every other tag removed, "&lt;",
// "&gt;" and the bullet decoded, trimmed, with one line feed in front. Every pass is a single
// scan, so the time is linear in the document's size.
std::string HTMLToDisplayText(const std::string& html, bool preformatted);

} // namespace v

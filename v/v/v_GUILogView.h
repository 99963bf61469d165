#pragma once

#include "v/v_Event.h"
#include "v/v_GUITextArea.h"

#include <Poco/Timestamp.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace v {

// A read-only, append-only text view for protocol logs. Keeps at most maxLines lines by
// dropping the oldest, optionally prefixes each line with its local time, follows the newest
// line and announces every append. One append is always one line: control characters in the
// appended text are shown as visible escapes. Main thread only.
class GUILogView : public GUITextArea {
public:
    GUILogView();

    // Appends one line with its time stamp (the prefix when showTimestamp is on).
    void AppendLine(const std::string& text, const Poco::Timestamp& time);
    // Empties the log; lastLineTime stays.
    void Clear();
    // A new limit, applied at once: the oldest lines beyond it go.
    void SetMaxLines(size_t lines);
    // Removes the first line; lineCount stays.
    void RemoveFirstLine();

    // The time-stamp prefix of a line: local time as "HH:MM:SS.mmm | ".
    static std::string FormatTimestamp(const Poco::Timestamp& time);

    // Notified once per appended line, sender this view; bound to the application's event queue.
    Event<VoidEventArg> lineAppendedEvent;
    uint64_t maxLines = 100;
    uint64_t lineCount = 0;
    // GetElapsedMilliseconds at the end of the last append.
    double lastLineTime = 0.0;
    bool showTimestamp = false;

protected:
    ~GUILogView() override;

private:
    std::string scratch;
};

} // namespace v

#pragma once

#include "v/v_Event.h"
#include "v/v_GUITextArea.h"

#include <Poco/Timestamp.h>

#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace v {

// A read-only, append-only text view for protocol logs. Keeps at most maxLines lines by
// dropping the oldest, optionally prefixes each line with its local time, follows the newest
// line and announces every append. One append is always one line: control characters in the
// appended text are shown as visible escapes. Main thread only.
class GUILogView : public GUITextArea {
public:
    GUILogView();

    // Appends one line with its time stamp (the prefix when showTimestamp is on). Lines queued
    // before go in first.
    void AppendLine(const std::string& text, const Poco::Timestamp& time);
    // Queues a copy of one line for FlushLines; escaped: the text is already a log-view line (as
    // AppendLogLineText writes it). The queue is the caller's to flush, e.g. at the end of a drain.
    // The copy goes into the buffer of a line flushed before: no allocation in a steady flow.
    void QueueLine(const std::string& text, const Poco::Timestamp& time, bool escaped);
    // As above, but takes the text's buffer instead of copying it, and leaves the text a buffer of
    // a line flushed before (its content unspecified).
    void QueueLine(std::string&& text, const Poco::Timestamp& time, bool escaped);
    // Appends the queued lines as AppendLine one by one would, with one append and one trim for
    // all of them; announces them with one notification.
    void FlushLines();
    std::size_t GetQueuedLineCount() const { return queuedCount; }
    // Empties the log; lastLineTime stays.
    void Clear();
    // A new limit, applied at once: the oldest lines beyond it go.
    void SetMaxLines(size_t lines);
    // Removes the first line; lineCount stays.
    void RemoveFirstLine();

    // The time-stamp prefix of a line: local time as "HH:MM:SS.mmm | ".
    static std::string FormatTimestamp(const Poco::Timestamp& time);

    // Notified once per append with the number of lines it appended (1 for AppendLine, the whole
    // batch for FlushLines), sender this view; bound to the application's event queue.
    Event<uint64_t> lineAppendedEvent;
    uint64_t maxLines = 100;
    uint64_t lineCount = 0;
    // GetElapsedMilliseconds at the end of the last append.
    double lastLineTime = 0.0;
    bool showTimestamp = false;

protected:
    ~GUILogView() override;

private:
    // Moved without copying the text when the queue grows.
    struct QueuedLine {
        std::string text;
        Poco::Timestamp::TimeVal time = 0;
        bool escaped = false;
    };

    // The time-stamp prefix of a line into out.
    void AppendStamp(std::string& out, const Poco::Timestamp& time);

    // The first queuedCount entries wait; the others keep their buffers for the next lines.
    std::vector<QueuedLine> queued;
    std::size_t queuedCount = 0;
    std::vector<std::string> batchRows;
    std::string scratch;
    // The local "HH:MM:SS." of the whole second stampSecond: converting to local time asks the
    // system for its time zone, too slow to do for every line of a busy log.
    int64_t stampSecond = INT64_MIN;
    std::string stampText;
};

} // namespace v

#include "v/v_GUILogView.h"

#include "v/v_App.h"
#include "v/v_LogText.h"
#include "v/v_Time.h"
#include "v/v_UTF8.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>

#include <algorithm>
#include <type_traits>

namespace v {

namespace {
// Queued lines and batch rows whose buffers a log keeps between flushes (a few frames' worth of a
// flood), and their largest kept buffer.
constexpr std::size_t kKeptQueuedLines = 16384;
constexpr std::size_t kKeptLineBytes = 256;
} // namespace

GUILogView::GUILogView() {
    App* app = App::GetInstance();
    lineAppendedEvent.SetEventQueue(app ? app->GetEventQueue() : nullptr);
    editable = false;
    undoManager.enabled = false;
    undoManager.Clear();
    // A busy log appends faster than every line could be wrapped in each frame.
    lazyWrapBytes = 8192;
}

GUILogView::~GUILogView() = default;

std::string GUILogView::FormatTimestamp(const Poco::Timestamp& time) {
    return Poco::DateTimeFormatter::format(Poco::LocalDateTime(Poco::DateTime(time)), "%H:%M:%S.%i | ");
}

void GUILogView::RemoveFirstLine() { RemoveFirstLogicalLine(); }

void GUILogView::AppendStamp(std::string& out, const Poco::Timestamp& time) {
    const int64_t us = time.epochMicroseconds();
    const int64_t second = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
    if (second != stampSecond) {
        stampSecond = second;
        stampText = Poco::DateTimeFormatter::format(
            Poco::LocalDateTime(Poco::DateTime(Poco::Timestamp(second * 1000000))), "%H:%M:%S.");
    }
    const int ms = static_cast<int>((us - second * 1000000) / 1000);
    out += stampText;
    out += static_cast<char>('0' + ms / 100);
    out += static_cast<char>('0' + ms / 10 % 10);
    out += static_cast<char>('0' + ms % 10);
    out += " | ";
}

void GUILogView::AppendLine(const std::string& text, const Poco::Timestamp& time) {
    FlushLines();
    ClearSelection();
    if (++lineCount > maxLines) {
        lineCount = maxLines;
        RemoveFirstLine();
    }
    // The time-stamp prefix and the text go in with one insertion.
    scratch.clear();
    if (showTimestamp) AppendStamp(scratch, time);
    // A line break or ESC in the text would add lines the limit never removes, or drawing markup.
    AppendLogLineText(scratch, text);
    AppendToEnd(scratch, lineCount > 1);
    lastLineTime = GetElapsedMilliseconds();
    lineAppendedEvent.Notify(this, 1);
}

void GUILogView::QueueLine(const std::string& text, const Poco::Timestamp& time, bool escaped) {
    static_assert(std::is_nothrow_move_constructible<QueuedLine>::value, "a growing queue would copy every line");
    if (queuedCount == queued.size()) queued.emplace_back();
    QueuedLine& q = queued[queuedCount++];
    q.text.assign(text);
    q.time = time.epochMicroseconds();
    q.escaped = escaped;
}

void GUILogView::QueueLine(std::string&& text, const Poco::Timestamp& time, bool escaped) {
    if (queuedCount == queued.size()) queued.emplace_back();
    QueuedLine& q = queued[queuedCount++];
    // The bytes are not read here: lines beyond the limit in one batch are never read at all.
    q.text.swap(text);
    q.time = time.epochMicroseconds();
    q.escaped = escaped;
}

void GUILogView::FlushLines() {
    if (queuedCount == 0) return;
    std::vector<QueuedLine> batch;
    batch.swap(queued);
    const std::size_t n = queuedCount;
    queuedCount = 0;
    if (maxLines == 0) {
        // No line can stay: one by one, as the limit handles it.
        for (std::size_t i = 0; i < n; ++i) AppendLine(batch[i].text, Poco::Timestamp(batch[i].time));
        if (queued.empty()) queued.swap(batch);
        return;
    }
    ClearSelection();
    // Only the newest maxLines lines of the old and new ones stay.
    const uint64_t keep = std::min<uint64_t>(n, maxLines);
    const uint64_t total = lineCount + keep;
    const uint64_t remove = total > maxLines ? std::min<uint64_t>(lineCount, total - maxLines) : 0;
    if (remove > 0) RemoveFirstLogicalLines(remove);
    const bool newline = lineCount - remove > 0;
    lineCount = std::min<uint64_t>(lineCount + n, maxLines);
    if (batchRows.size() < keep) batchRows.resize(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        QueuedLine& q = batch[n - keep + i];
        std::string& row = batchRows[i];
        row.clear();
        if (showTimestamp) AppendStamp(row, Poco::Timestamp(q.time));
        if (q.escaped && row.empty())
            row.swap(q.text);
        else if (q.escaped)
            row += q.text;
        else
            AppendLogLineText(row, q.text);
    }
    AppendLinesToEnd(batchRows, keep, newline);
    lastLineTime = GetElapsedMilliseconds();
    lineAppendedEvent.Notify(this, n);
    // The entries and their buffers are kept for the next batch, up to a bound: a few long lines
    // must not leave every entry holding their size.
    if (batch.size() > kKeptQueuedLines) batch.resize(kKeptQueuedLines);
    if (batchRows.size() > kKeptQueuedLines) batchRows.resize(kKeptQueuedLines);
    for (std::size_t i = 0; i < std::min(n, batch.size()); ++i)
        if (batch[i].text.capacity() > kKeptLineBytes) std::string().swap(batch[i].text);
    for (std::size_t i = 0; i < std::min<std::size_t>(keep, batchRows.size()); ++i)
        if (batchRows[i].capacity() > kKeptLineBytes) std::string().swap(batchRows[i]);
    if (queued.empty()) queued.swap(batch);
}

void GUILogView::Clear() {
    FlushLines();
    lineCount = 0;
    SetText("");
}

void GUILogView::SetMaxLines(size_t lines) {
    FlushLines();
    if (lines == maxLines) return;
    maxLines = lines;
    while (lineCount > maxLines) {
        RemoveFirstLine();
        --lineCount;
    }
}

} // namespace v

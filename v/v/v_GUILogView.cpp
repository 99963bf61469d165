#include "v/v_GUILogView.h"

#include "v/v_App.h"
#include "v/v_LogText.h"
#include "v/v_Time.h"
#include "v/v_UTF8.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/LocalDateTime.h>

namespace v {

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

void GUILogView::AppendLine(const std::string& text, const Poco::Timestamp& time) {
    ClearSelection();
    if (++lineCount > maxLines) {
        lineCount = maxLines;
        RemoveFirstLine();
    }
    // The time-stamp prefix and the text go in with one insertion.
    scratch.clear();
    if (showTimestamp) {
        const int64_t us = time.epochMicroseconds();
        const int64_t second = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
        if (second != stampSecond) {
            stampSecond = second;
            stampText = Poco::DateTimeFormatter::format(
                Poco::LocalDateTime(Poco::DateTime(Poco::Timestamp(second * 1000000))), "%H:%M:%S.");
        }
        const int ms = static_cast<int>((us - second * 1000000) / 1000);
        scratch += stampText;
        scratch += static_cast<char>('0' + ms / 100);
        scratch += static_cast<char>('0' + ms / 10 % 10);
        scratch += static_cast<char>('0' + ms % 10);
        scratch += " | ";
    }
    // A line break or ESC in the text would add lines the limit never removes, or drawing markup.
    AppendLogLineText(scratch, text);
    AppendToEnd(scratch, lineCount > 1);
    lastLineTime = GetElapsedMilliseconds();
    lineAppendedEvent.Notify(this, VoidEventArg());
}

void GUILogView::Clear() {
    lineCount = 0;
    SetText("");
}

void GUILogView::SetMaxLines(size_t lines) {
    if (lines == maxLines) return;
    maxLines = lines;
    while (lineCount > maxLines) {
        RemoveFirstLine();
        --lineCount;
    }
}

} // namespace v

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
}

GUILogView::~GUILogView() = default;

std::string GUILogView::FormatTimestamp(const Poco::Timestamp& time) {
    return Poco::DateTimeFormatter::format(Poco::LocalDateTime(Poco::DateTime(time)), "%H:%M:%S.%i | ");
}

void GUILogView::RemoveFirstLine() {
    MoveToBeginningOfDocument();
    DeleteToEndOfLine(true);
    DeleteForward();
}

void GUILogView::AppendLine(const std::string& text, const Poco::Timestamp& time) {
    ClearSelection();
    if (++lineCount > maxLines) {
        lineCount = maxLines;
        RemoveFirstLine();
    }
    MoveToEndOfDocument();
    if (lineCount > 1) InsertNewline();
    if (showTimestamp) InsertString(FormatTimestamp(time));
    // A line break or ESC in the text would add lines the limit never removes, or drawing markup.
    scratch.clear();
    AppendLogText(scratch, text);
    if (UTF8IsValid(scratch))
        InsertString(scratch);
    else
        InsertString(UTF8ReplaceInvalid(scratch));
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

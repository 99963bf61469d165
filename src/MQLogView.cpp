#include "MQLogView.h"

#include "MQConfigKeys.h"
#include "Moniquor.h"

#include "v/v_GUILayout.h"
#include "v/v_GUILogView.h"

#include <Poco/Timestamp.h>

void MQLogView::Clear() {
    if (v::GUILogView* view = GetLogView()) view->Clear();
}

void MQLogView::AddMarker() {
    if (v::GUILogView* view = GetLogView()) view->AppendLine("MARKER", Poco::Timestamp());
}

std::string MQLogView::GetText() {
    v::GUILogView* view = GetLogView();
    return view ? view->GetText() : std::string();
}

double MQLogView::GetLastLogTime() {
    v::GUILogView* view = GetLogView();
    return view ? view->lastLineTime : 0.0;
}

size_t MQLogView::ConfiguredMaxLines() {
    unsigned int lines = g_moniquor ? g_moniquor->GetConfig().Get<unsigned int>(MQConfigKeys::kGeneralLogMax, 250u) : 250u;
    return lines == 0 ? 1 : lines;
}

MQPlainLogView::MQPlainLogView(const std::string& enableKey, int fontId) : enableKey(enableKey) {
    auto* layout = new v::GUILayoutVertical();
    layout->SetSizing(v::GUILayoutSizing{2, 2, 1.0f, 1.0f});
    SetLayout(layout);
    logView = new v::GUILogView();
    logView->SetMaxLines(ConfiguredMaxLines());
    if (fontId != -1) logView->SetFont(fontId);
    AddView(logView);
    logView->release();
}

bool MQPlainLogView::IsEnabled() { return g_moniquor && g_moniquor->GetConfig().Get<bool>(enableKey, false); }

void MQPlainLogView::SetEnabled(bool on) {
    if (g_moniquor) g_moniquor->GetConfig().Set<bool>(enableKey, on);
}

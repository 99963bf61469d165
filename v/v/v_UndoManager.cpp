#include "v/v_UndoManager.h"

namespace v {

bool UndoableActionGroup::Undo() {
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if (!(*it)->Undo()) return false;
    return true;
}

bool UndoableActionGroup::Redo() {
    for (auto& action : actions)
        if (!action->Redo()) return false;
    return true;
}

void UndoManager::Undo() {
    if (!enabled || current < 0) return;
    Poco::AutoPtr<UndoableAction> action = actions[static_cast<size_t>(current)];
    action->Undo();
    --current;
}

void UndoManager::Redo() {
    if (!enabled || static_cast<size_t>(current + 1) >= actions.size()) return;
    ++current;
    Poco::AutoPtr<UndoableAction> action = actions[static_cast<size_t>(current)];
    action->Redo();
}

void UndoManager::AddAction(const Poco::AutoPtr<UndoableAction>& action) {
    if (!enabled || action.isNull()) return;
    actions.resize(static_cast<size_t>(current + 1));
    actions.push_back(action);
    if (maxActions > 0 && actions.size() > maxActions)
        actions.erase(actions.begin());
    else
        ++current;
}

void UndoManager::Clear() {
    actions.clear();
    current = -1;
}

Poco::AutoPtr<UndoableAction> UndoManager::GetUndoAction() const {
    if (!enabled || current < 0) return nullptr;
    return actions[static_cast<size_t>(current)];
}

Poco::AutoPtr<UndoableAction> UndoManager::GetRedoAction() const {
    if (!enabled || static_cast<size_t>(current + 1) >= actions.size()) return nullptr;
    return actions[static_cast<size_t>(current + 1)];
}

} // namespace v

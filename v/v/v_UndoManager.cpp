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

size_t UndoableActionGroup::HeldBytes() const {
    size_t bytes = sizeof(*this);
    for (const auto& action : actions) bytes += action->HeldBytes();
    return bytes;
}

bool UndoManager::Undo() {
    if (!enabled || current < 0) return false;
    Poco::AutoPtr<UndoableAction> action = actions[static_cast<size_t>(current)];
    const bool done = action->Undo();
    --current;
    return done;
}

bool UndoManager::Redo() {
    if (!enabled || static_cast<size_t>(current + 1) >= actions.size()) return false;
    ++current;
    Poco::AutoPtr<UndoableAction> action = actions[static_cast<size_t>(current)];
    return action->Redo();
}

void UndoManager::AddAction(const Poco::AutoPtr<UndoableAction>& action) {
    if (!enabled || action.isNull()) return;
    for (size_t i = static_cast<size_t>(current + 1); i < actions.size(); ++i) heldBytes -= actions[i]->HeldBytes();
    actions.resize(static_cast<size_t>(current + 1));
    const size_t bytes = action->HeldBytes();
    if (maxBytes > 0 && bytes > maxBytes) {
        Clear();
        return;
    }
    actions.push_back(action);
    heldBytes += bytes;
    ++current;
    size_t dropped = 0;
    while (dropped + 1 < actions.size() && ((maxActions > 0 && actions.size() - dropped > maxActions) ||
                                            (maxBytes > 0 && heldBytes > maxBytes))) {
        heldBytes -= actions[dropped]->HeldBytes();
        ++dropped;
    }
    actions.erase(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(dropped));
    current -= static_cast<int>(dropped);
}

void UndoManager::Clear() {
    actions.clear();
    current = -1;
    heldBytes = 0;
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

/*
 * A linear undo history: entries 0 to current of actions can be undone, those after current form
 * the redo tail, and heldBytes is kept equal to the sum of every entry's HeldBytes. Adding drops
 * the redo tail, appends, then trims the oldest entries through DropOldest. MakeRoomForAction runs
 * the same trimming before the new step exists.
 */
#include "v/v_UndoManager.h"

#include <algorithm>

namespace v {

// A failing member stops the loop: the members after it stay undone, those before it stay done.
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
    // The group object itself is counted beside its members.
    size_t bytes = sizeof(*this);
    for (const auto& action : actions) bytes += action->HeldBytes();
    return bytes;
}

bool UndoManager::Undo() {
    if (!enabled || current < 0) return false;
    // Its own reference keeps the action alive through Undo.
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
    // This must precede push_back: afterwards, with current not yet advanced, the new action would
    // be cut as redo tail.
    DropRedoTail();
    actions.push_back(action);
    heldBytes += action->HeldBytes();
    ++current;
    // Sparing one keeps the new step whatever it holds. With maxActions 3 and four entries, index
    // 0 goes and current moves from 3 to 2.
    DropOldest(1, 0);
}

void UndoManager::MakeRoomForAction() {
    if (!enabled) return;
    DropRedoTail();
    // With maxActions 3 and three steps, one goes now, so that the next AddAction finds two plus
    // its own.
    DropOldest(0, 1);
}

size_t UndoManager::GetHeldBytesBeforeNewest() const {
    return actions.empty() ? 0 : heldBytes - actions.back()->HeldBytes();
}

void UndoManager::DropRedoTail() {
    for (size_t i = static_cast<size_t>(current + 1); i < actions.size(); ++i) heldBytes -= actions[i]->HeldBytes();
    actions.resize(static_cast<size_t>(current + 1));
}

void UndoManager::DropOldest(size_t spared, size_t coming) {
    size_t sparedBytes = 0;
    // The spared newest steps are left out of the byte check. With sizes 5, 5, 20, one spared and
    // maxBytes 8: 30 − 20 = 10 exceeds 8, so the first goes and 25 − 20 = 5 fits.
    for (size_t i = actions.size() - std::min(spared, actions.size()); i < actions.size(); ++i)
        sparedBytes += actions[i]->HeldBytes();
    size_t dropped = 0;
    while (actions.size() - dropped > spared &&
           ((maxActions > 0 && actions.size() - dropped + coming > maxActions) ||
            (maxBytes > 0 && heldBytes - sparedBytes > maxBytes))) {
        heldBytes -= actions[dropped]->HeldBytes();
        ++dropped;
    }
    // Shifting current by the number dropped keeps it on the same step.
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

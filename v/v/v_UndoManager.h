#pragma once

#include "v/v_RefCounted.h"

#include <Poco/AutoPtr.h>

#include <cstddef>
#include <list>
#include <vector>

namespace v {

// One undoable step. Undo and Redo answer false on failure.
class UndoableAction : public RefCounted {
public:
    virtual bool Undo() = 0;
    virtual bool Redo() = 0;

protected:
    ~UndoableAction() override = default;
};

// Actions done together: undone last to first, redone first to last, stopping at a failure.
class UndoableActionGroup : public UndoableAction {
public:
    bool Undo() override;
    bool Redo() override;

    std::list<Poco::AutoPtr<UndoableAction>> actions;

protected:
    ~UndoableActionGroup() override = default;
};

// A linear history with a redo tail. While disabled, Undo, Redo and AddAction do nothing.
class UndoManager {
public:
    void Undo();
    void Redo();
    // action must not be null.
    void AddAction(const Poco::AutoPtr<UndoableAction>& action);
    void Clear();
    Poco::AutoPtr<UndoableAction> GetUndoAction() const;
    Poco::AutoPtr<UndoableAction> GetRedoAction() const;

    bool enabled = true;
    int current = -1;
    // 0: no limit.
    size_t maxActions = 0;
    std::vector<Poco::AutoPtr<UndoableAction>> actions;
};

} // namespace v

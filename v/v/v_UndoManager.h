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
    // The bytes the action keeps (what a history's byte bound counts); it must not change once
    // the action is in a history.
    virtual size_t HeldBytes() const { return 0; }

protected:
    ~UndoableAction() override = default;
};

// Actions done together: undone last to first, redone first to last, stopping at a failure.
class UndoableActionGroup : public UndoableAction {
public:
    bool Undo() override;
    bool Redo() override;
    size_t HeldBytes() const override;

    std::list<Poco::AutoPtr<UndoableAction>> actions;

protected:
    ~UndoableActionGroup() override = default;
};

// A linear history with a redo tail. While disabled, Undo, Redo and AddAction do nothing.
class UndoManager {
public:
    // False when there is no step or its action failed; the history moves past a failed step all
    // the same.
    bool Undo();
    bool Redo();
    // action must not be null. The newest step is always kept, whatever it holds; the oldest
    // steps go while the history passes maxActions, or the steps before the newest pass
    // maxBytes. Steps go only from the oldest end: undo never passes a missing step.
    void AddAction(const Poco::AutoPtr<UndoableAction>& action);
    // Drops now what adding a step will drop: the redo tail, and the oldest steps until those
    // left fit within maxBytes, and within maxActions beside one more. For a caller about to
    // build a large step, so that the steps it replaces are gone before it holds its own.
    void MakeRoomForAction();
    void Clear();
    Poco::AutoPtr<UndoableAction> GetUndoAction() const;
    Poco::AutoPtr<UndoableAction> GetRedoAction() const;
    // What the steps hold together, the redo tail included.
    size_t GetHeldBytes() const { return heldBytes; }
    // What the steps before the newest hold together: at most maxBytes.
    size_t GetHeldBytesBeforeNewest() const;

    bool enabled = true;
    int current = -1;
    // 0: no limit.
    size_t maxActions = 0;
    // 0: no limit.
    size_t maxBytes = 0;
    std::vector<Poco::AutoPtr<UndoableAction>> actions;

private:
    void DropRedoTail();
    // Drops the oldest steps while more than `spared` are left and the bounds are passed: the
    // count with `coming` steps more, or the bytes of all but the `spared` newest.
    void DropOldest(size_t spared, size_t coming);

    size_t heldBytes = 0;
};

} // namespace v

#pragma once

#include <atomic>
#include <cstdint>

namespace v {

// Base of reference-counted objects. The count is 1 on creation and changed only atomically;
// the object deletes itself when the count reaches 0. The names match what Poco::AutoPtr
// expects, so AutoPtr<T> can hold any of them.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // Adds a reference.
    void duplicate() const;
    // Drops a reference; deletes the object when it was the last. Returns the new count.
    int32_t release() const;

    int32_t referenceCount() const;

protected:
    virtual ~RefCounted();

private:
    mutable std::atomic<int32_t> count{1};
};

} // namespace v

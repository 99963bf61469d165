#include "v/v_RefCounted.h"

namespace v {

RefCounted::~RefCounted() = default;

void RefCounted::duplicate() const {
    count.fetch_add(1, std::memory_order_relaxed);
}

int32_t RefCounted::release() const {
    // Release ordering on the way down, acquire before deleting, so that every write made
    // through other references happens before the destructor.
    int32_t n = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) delete this;
    return n;
}

int32_t RefCounted::referenceCount() const {
    return count.load(std::memory_order_relaxed);
}

} // namespace v

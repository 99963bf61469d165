#pragma once

namespace v {

// Makes objects of one kind; Create returns a new object owned by the caller, or null when it
// cannot make one.
template <class T>
class FactoryBase {
public:
    virtual ~FactoryBase() = default;
    virtual T* Create() = 0;
};

} // namespace v

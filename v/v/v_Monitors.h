#pragma once

namespace v {

// The list of connected monitors.
class Monitors {
public:
    virtual ~Monitors() = default;

    // The process-wide list; created when asked for with create and absent.
    static Monitors* GetInstance(bool create);

    // Reads the connected monitors again.
    virtual void Refresh() {}

protected:
    Monitors() = default;
};

} // namespace v

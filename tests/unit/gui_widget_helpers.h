#pragma once

// Small helpers shared by the widget tests.

#include "v/v_Event.h"

#include <vector>

namespace widgettest {

// Records the senders and values an event hands it; answers with `consume`.
template <class T>
struct Recorder {
    bool On(void* sender, T* value) {
        senders.push_back(sender);
        values.push_back(*value);
        return consume;
    }
    void Listen(v::Event<T>& event) { event.AddHandler(v::EventHandler<Recorder<T>, T>(this, &Recorder<T>::On)); }
    size_t Count() const { return values.size(); }
    std::vector<void*> senders;
    std::vector<T> values;
    bool consume = false;
};

} // namespace widgettest

#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstring>
#include <utility>

namespace v {

// A value for each of the last few socket addresses seen (floods come from few senders, often in
// turn), found by the address's bytes. One per thread.
template <class Value, std::size_t N = 8>
class RecentAddresses {
public:
    // The value kept for the address; null when it is not among them.
    Value* Find(const void* address, std::size_t length) {
        for (Entry& entry : entries) {
            if (entry.length != 0 && entry.length == length && std::memcmp(&entry.raw, address, length) == 0)
                return &entry.value;
        }
        return nullptr;
    }

    // Keeps the value for the address in place of the oldest. An address longer than any socket
    // address is not kept.
    Value& Keep(const void* address, std::size_t length, Value value) {
        Entry& entry = entries[next];
        next = (next + 1) % N;
        entry.value = std::move(value);
        entry.length = length <= sizeof entry.raw ? length : 0;
        std::memcpy(&entry.raw, address, entry.length);
        return entry.value;
    }

private:
    struct Entry {
        Value value{};
        sockaddr_storage raw{};
        std::size_t length = 0;
    };
    Entry entries[N];
    std::size_t next = 0;
};

} // namespace v

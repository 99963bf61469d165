// Runs one datagram through the OSC socket's parse and bundle walk and reads every argument of
// every message delivered. oscpack itself is not instrumented, so each input is also parsed by
// oscpack from a copy that ends right before an inaccessible page: any read past the datagram
// there faults.
#include "v/v_LogText.h"
#include "v/v_OSCLogLine.h"
#include "v/v_OSCMessage.h"
#include "v/v_UTF8.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

volatile std::size_t g_sink;

// Reads every argument the way a log view does, touching each byte it points at.
void ReadArguments(const osc::ReceivedMessage& m, const char* begin, const char* end) {
    std::size_t sum = std::strlen(m.AddressPattern());
    int arrays = 0;
    for (auto it = m.ArgumentsBegin(); it != m.ArgumentsEnd(); ++it) {
        switch (it->TypeTag()) {
        case osc::TRUE_TYPE_TAG: case osc::FALSE_TYPE_TAG: sum += it->AsBool(); break;
        case osc::INT32_TYPE_TAG: sum += static_cast<std::size_t>(it->AsInt32()); break;
        case osc::FLOAT_TYPE_TAG: sum += static_cast<std::size_t>(it->AsFloat() != 0.0f); break;
        case osc::CHAR_TYPE_TAG: sum += static_cast<std::size_t>(it->AsChar()); break;
        case osc::RGBA_COLOR_TYPE_TAG: sum += it->AsRgbaColor(); break;
        case osc::MIDI_MESSAGE_TYPE_TAG: sum += it->AsMidiMessage(); break;
        case osc::INT64_TYPE_TAG: sum += static_cast<std::size_t>(it->AsInt64()); break;
        case osc::TIME_TAG_TYPE_TAG: sum += static_cast<std::size_t>(it->AsTimeTag()); break;
        case osc::DOUBLE_TYPE_TAG: sum += static_cast<std::size_t>(it->AsDouble() != 0.0); break;
        case osc::STRING_TYPE_TAG: sum += std::strlen(it->AsString()); break;
        case osc::SYMBOL_TYPE_TAG: sum += std::strlen(it->AsSymbol()); break;
        case osc::BLOB_TYPE_TAG: {
            const void* data = nullptr;
            osc::osc_bundle_element_size_t n = 0;
            it->AsBlob(data, n);
            const char* p = static_cast<const char*>(data);
            if (n < 0 || p < begin || p + n > end) __builtin_trap();
            for (osc::osc_bundle_element_size_t i = 0; i < n; ++i) sum += static_cast<unsigned char>(p[i]);
            break;
        }
        case osc::ARRAY_BEGIN_TYPE_TAG:
            // Each count walks to the array's end: a few per message keep the work linear.
            if (arrays++ < 4) sum += it->ComputeArrayItemCount();
            break;
        default: break;
        }
    }
    g_sink = sum;
}

// The program's own path: messages are copied to the heap, where AddressSanitizer watches them.
void ParseAsTheSocketDoes(const std::uint8_t* data, std::size_t size) {
    const Poco::Net::SocketAddress peer("127.0.0.1", 8000);
    const Poco::SharedPtr<v::UDPReceivedPacket> packet(new v::UDPReceivedPacket(data, size, peer));
    const v::OSCMessageCallback onMessage = [](const Poco::SharedPtr<v::OSCReceivedMessage>& m) {
        ReadArguments(m->GetMessage(), m->GetData(), m->GetData() + m->GetSize());
        // The log line of any accepted message is one line without control characters, also
        // once the log view has repaired its invalid UTF-8.
        std::string line;
        v::FormatOSCLogLine(line, *m, true);
        if (line.compare(0, 13, "RECEIVE    | ") != 0 || v::HasLogControlChars(line) ||
            v::HasLogControlChars(v::UTF8ReplaceInvalid(line)))
            __builtin_trap();
    };
    v::OSCBundleCallback onBundle = [&](const osc::ReceivedBundle& bundle) {
        v::WalkOSCBundle(bundle, peer, onBundle, onMessage);
    };
    try {
        v::ParseOSCPacket(packet, onBundle, onMessage);
    } catch (const osc::Exception&) {
    }
}

// The same checks and oscpack calls on a copy that ends at a page boundary.
void ParseGuarded(const char* data, std::size_t size);

void WalkGuarded(const osc::ReceivedBundle& bundle) {
    for (auto it = bundle.ElementsBegin(); it != bundle.ElementsEnd(); ++it) {
        const osc::osc_bundle_element_size_t n = it->Size();
        if (n > 0 && it->Contents()[0] == '#') {
            v::CheckOSCBundleElements(it->Contents(), static_cast<std::size_t>(n));
            WalkGuarded(osc::ReceivedBundle(*it));
        } else {
            ParseGuarded(it->Contents(), static_cast<std::size_t>(n));
        }
    }
}

void ParseGuarded(const char* data, std::size_t size) {
    const osc::ReceivedPacket packet(data, size);
    if (packet.IsBundle()) {
        v::CheckOSCBundleElements(data, size);
        WalkGuarded(osc::ReceivedBundle(packet));
    } else {
        v::CheckOSCBlobArguments(data, size);
        const osc::ReceivedMessage m(packet);
        ReadArguments(m, data, data + size);
    }
}

struct GuardedRegion {
    std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t length = 65536 + pageSize;
    char* base = nullptr;
    GuardedRegion() {
        base = static_cast<char*>(mmap(nullptr, length + pageSize, PROT_READ | PROT_WRITE,
                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED || mprotect(base + length, pageSize, PROT_NONE) != 0) __builtin_trap();
    }
    // A copy of the bytes whose last byte is the last one before the inaccessible page.
    const char* Place(const std::uint8_t* data, std::size_t size) {
        char* p = base + length - size;
        std::memcpy(p, data, size);
        return p;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    ParseAsTheSocketDoes(data, size);

    static GuardedRegion region;
    try {
        ParseGuarded(region.Place(data, size), size);
    } catch (const osc::Exception&) {
    }
    return 0;
}

/*
 * Tests drive the rendering core through fakes whose effects land in a process-wide journal of
 * strings. FakeDevice appends one entry per release call and one on destruction, and FakeFactory
 * one per Create, so a test can count entries after the device is gone. Factory registers three
 * fake back-ends in the device factory map on first use; ResetDevices releases the default device
 * and disables and zeroes them, and MakeDevice builds a default FAKE device on a cleared journal.
 * FakeContext records texture uploads and counts draws and binds. Capture installs a log channel
 * that keeps each message's text without its bracketed prefix.
 */
#pragma once

// A render device and context that record the calls they get, a registry of fake back-ends, and a
// log capture for the rendering-core tests.

#include "v/v_Log.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Resource.h"
#include "v/v_TextureResource.h"

#include <Poco/Channel.h>
#include <Poco/File.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/Path.h>
#include <Poco/UUIDGenerator.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace fakes {

// Calls that reached a device, kept beyond the device's life: "ReleaseShader <id>", ...
inline std::vector<std::string>& Journal() {
    // A static local, shared by every test in the binary and never freed.
    static std::vector<std::string> journal;
    return journal;
}

inline int CountJournal(const std::string& entry) {
    const auto& j = Journal();
    return static_cast<int>(std::count(j.begin(), j.end(), entry));
}

// Prints the address as a decimal number, so entries for buffers and targets can be matched
// against a pointer the test holds.
inline std::string Ptr(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

class FakeContext;

class FakeDevice : public v::RenderDevice {
public:
    explicit FakeDevice(const std::string& name) : v::RenderDevice(name) {}
    ~FakeDevice() override { Journal().push_back("~Device " + name); }

    v::RenderContext* CreateRenderContext(const v::RenderOptions& options) override;
    void ReleaseAll() override { Journal().push_back("ReleaseAll"); }
    void ReleaseVertexBuffer(v::VertexBuffer* b) override { Journal().push_back("ReleaseVertexBuffer " + Ptr(b)); }
    void ReleaseIndexBuffer(v::IndexBuffer* b) override { Journal().push_back("ReleaseIndexBuffer " + Ptr(b)); }
    void ReleaseTexture(v::TextureResource* t) override {
        // Reading the id proves the resource is still alive (AddressSanitizer).
        Journal().push_back("ReleaseTexture " + t->GetId());
    }
    // Reads the id just as ReleaseTexture does, so the shader must still be alive here.
    void ReleaseShader(v::ShaderResource* s) override { Journal().push_back("ReleaseShader " + s->GetId()); }
    void ReleaseRenderTarget(v::RenderTarget* t) override { Journal().push_back("ReleaseRenderTarget " + Ptr(t)); }
    void ReleaseVertexFormat(v::VertexFormat* f) override { Journal().push_back("ReleaseVertexFormat " + Ptr(f)); }
    // Both validators report failure without examining their input.
    bool ValidateShaderStage(int, const std::string&, std::string&) override { return false; }
    bool ValidateShaderProgram(const std::array<std::string, 6>&, std::array<std::string, 6>&,
                               std::string&) override {
        return false;
    }
};

// One recorded texture upload.
struct TextureUpdate {
    std::string op;
    v::TextureResource* texture = nullptr;
    int level = 0, x = 0, y = 0, width = 0, height = 0;
    int32_t format = 0;
    // The caller's pointer rather than a copy, so it only stays meaningful while the caller keeps
    // its data.
    const uint8_t* pixels = nullptr;
};

class FakeContext : public v::RenderContext {
public:
    FakeContext(v::RenderDevice* device, const v::RenderOptions& options) : v::RenderContext(device, options) {}

    void UploadVertexBuffer(v::VertexBuffer*) override {}
    void UploadIndexBuffer(v::IndexBuffer*) override {}
    void UpdateTexture2D(v::TextureResource* t, int level, int x, int y, int w, int h, int32_t format,
                         const uint8_t* pixels) override {
        updates.push_back({"UpdateTexture2D", t, level, x, y, w, h, format, pixels});
    }
    void UpdateTexture2DRegion(v::TextureResource* t, int level, int x, int y, int w, int h, int32_t format,
                               const uint8_t* pixels) override {
        updates.push_back({"UpdateTexture2DRegion", t, level, x, y, w, h, format, pixels});
    }
    void MakeCurrent() override { SetCurrent(this); }
    void BindRenderTarget() override { ++bindCalls; }
    void Present() override {}
    // Adds the vertex count to the inherited counters; Clear also counts as a draw call.
    void Draw(int32_t, int, int count, const v::PipelineState*, int) override {
        vertexCounter += static_cast<uint64_t>(count);
        ++drawCallCounter;
    }
    void Clear(const v::ClearState*) override { ++drawCallCounter; }

    // Forgets the calling thread's current context.
    static void ClearCurrent() { SetCurrent(nullptr); }

    std::vector<TextureUpdate> updates;
    int bindCalls = 0;
};

// Starts from DefaultContextOptions and lets each given option replace its key; for example,
// defaults {a:1, b:2} with options {b:3} give {a:1, b:3}.
inline v::RenderContext* FakeDevice::CreateRenderContext(const v::RenderOptions& options) {
    v::RenderOptions merged = DefaultContextOptions;
    for (const auto& entry : options) merged[entry.first] = entry.second;
    return new FakeContext(this, merged);
}

// A back-end factory whose result the test chooses; counts its calls.
class FakeFactory : public v::FactoryBase<v::RenderDevice> {
public:
    explicit FakeFactory(const std::string& key_) : key(key_) {}
    // Counts and journals every call, enabled or not, so tests can also see attempts on disabled
    // back-ends; a disabled factory returns null.
    v::RenderDevice* Create() override {
        ++calls;
        Journal().push_back("Create " + key);
        return enabled ? new FakeDevice(key) : nullptr;
    }
    std::string key;
    bool enabled = false;
    int calls = 0;
};

// The fake back-ends, registered once for the whole test binary (the registry is never emptied).
// "GL3", "GL2" and "ES3" are never registered in these tests.
inline FakeFactory& Factory(const std::string& key) {
    // Allocated once and never deleted, so the global factory map keeps valid pointers for the
    // whole process; at() throws std::out_of_range for any key other than ES2, FAKE or NULL.
    static std::map<std::string, FakeFactory*>* factories = [] {
        auto* m = new std::map<std::string, FakeFactory*>();
        for (const char* k : {"ES2", "FAKE", "NULL"}) {
            auto* f = new FakeFactory(k);
            (*m)[k] = f;
            v::GetRenderDeviceFactoryMap()[k] = f;
        }
        return m;
    }();
    return *factories->at(key);
}

// No device, every fake factory disabled, counters and journal cleared.
inline void ResetDevices() {
    // Anything journaled while the device is released is discarded by the clear at the end.
    v::RenderDevice::ReleaseDefaultRenderDevice();
    for (const char* k : {"ES2", "FAKE", "NULL"}) {
        Factory(k).enabled = false;
        Factory(k).calls = 0;
    }
    v::RenderDevicePreferenceList.clear();
    Journal().clear();
}

// Makes a "FAKE" device current.
inline FakeDevice* MakeDevice() {
    ResetDevices();
    Factory("FAKE").enabled = true;
    // The cast relies on the FAKE factory making only FakeDevice objects.
    auto* device = static_cast<FakeDevice*>(v::RenderDevice::CreateDefaultRenderDevice("FAKE"));
    // Cleared again so that the journal starts without the Create entry and holds only what the
    // test itself causes.
    Journal().clear();
    return device;
}

// Empties the resource manager, sources included.
inline void ResetResources() {
    v::RenderDevice::ReleaseDefaultRenderDevice();
    v::Resources::GetInstance().ReleaseAll();
    v::Resources::GetInstance().sources.clear();
}

struct LogLine {
    std::string source;
    int priority;
    std::string text;
};

class CaptureChannel : public Poco::Channel {
public:
    void log(const Poco::Message& msg) override {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        // The chain hands over formatted lines: "[time][P][source] text".
        std::string text = msg.getText();
        size_t pos = 0;
        for (int i = 0; i < 3 && pos != std::string::npos; ++i) {
            pos = text.find(']', pos);
            if (pos != std::string::npos) ++pos;
        }
        // Cuts up to the third closing bracket and the space after it, so "[t][I][net] ready"
        // becomes "ready". A line with fewer than three brackets, or with no space after the
        // third, is kept whole.
        if (pos != std::string::npos && pos < text.size() && text[pos] == ' ') text.erase(0, pos + 1);
        lines.push_back({msg.getSource(), static_cast<int>(msg.getPriority()), text});
    }
    // Swapping hands over the lines gathered so far and leaves the capture empty, so each call
    // returns only the lines logged since the previous call.
    std::vector<LogLine> Take() {
        Poco::ScopedLock<Poco::Mutex> lock(mutex);
        std::vector<LogLine> out;
        out.swap(lines);
        return out;
    }

    Poco::Mutex mutex;
    std::vector<LogLine> lines;
};

// The capture lives for the rest of the process (the log chain keeps its channels).
inline CaptureChannel& Capture() {
    static CaptureChannel* capture = [] {
        auto* c = new CaptureChannel();
        // The extra reference keeps the channel alive whatever the log chain does with its own
        // references; the channel is never deleted.
        c->duplicate();
        v::AddLogChannel(c);
        return c;
    }();
    return *capture;
}

inline int CountLines(const std::vector<LogLine>& lines, const std::string& text) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

// A prefix longer than the text simply fails the comparison; nothing throws, because position 0 is
// always in range.
inline bool HasLineStartingWith(const std::vector<LogLine>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LogLine& l) { return l.text.compare(0, prefix.size(), prefix) == 0; });
}

// A fresh directory under the temporary directory, removed with the object.
class TempDir {
public:
    TempDir() {
        Poco::Path p(Poco::Path::temp());
        // A random UUID in the name keeps concurrent test processes from sharing a directory.
        p.pushDirectory("mq-render-" + Poco::UUIDGenerator::defaultGenerator().createRandom().toString());
        path = p.toString();
        Poco::File(path).createDirectories();
    }
    ~TempDir() {
        try {
            // Removes recursively; any error is swallowed so that the destructor never throws.
            Poco::File(path).remove(true);
        } catch (...) {
        }
    }
    // Plain concatenation: the directory path from toString ends with a separator, so the name
    // lands inside the directory.
    std::string File(const std::string& name) const { return path + name; }

    std::string path;
};

} // namespace fakes

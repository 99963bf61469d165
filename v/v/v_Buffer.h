#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace v {

struct BufferUsage {
    enum Value : int32_t { Static = 0, Dynamic = 1 };
};

// Lock modes: Write and Discard mark the contents changed, Read does not.
struct BufferLockMode {
    enum Value : int32_t { Read = 0, Write = 1, Discard = 2 };
};

// CPU-side bytes that a back-end copies to the GPU while they are marked changed.
class Buffer {
public:
    // A buffer count of 0 is stored as 1.
    Buffer(uint64_t size, int32_t usage, int32_t bufferCount);
    virtual ~Buffer();

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // The data pointer; modes 1 and 2 set the changed mark, any other mode clears it.
    uint8_t* Lock(int32_t mode);
    void Unlock();

    uint64_t size = 0;
    int32_t usage = BufferUsage::Static;
    // GPU copies the back-end cycles through, at least 1.
    int32_t bufferCount = 1;
    bool locked = false;
    // The contents differ from the GPU copy; the back-end clears it after uploading.
    bool changed = true;
    uint8_t* data = nullptr;
    bool ownsData = true;
};

class VertexBuffer : public Buffer {
public:
    VertexBuffer(int32_t vertexCount, int32_t stride, int32_t usage, int32_t bufferCount);
    ~VertexBuffer() override;

    int32_t vertexCount = 0;
    int32_t stride = 0;
};

class IndexBuffer : public Buffer {
public:
    // An element size of 1, 2 or 4 bytes; an index count of 0 draws without indices.
    IndexBuffer(int32_t indexCount, int32_t elementSize, int32_t usage, int32_t bufferCount);
    ~IndexBuffer() override;

    int32_t indexCount = 0;
    int32_t elementSize = 0;
};

// Codes 0-19, four per base type; the component count is code mod 4 plus 1.
struct VertexAttributeType {
    enum Value : int32_t {
        Float1 = 0, Float2, Float3, Float4,
        Byte1, Byte2, Byte3, Byte4,
        UByte1, UByte2, UByte3, UByte4,
        Short1, Short2, Short3, Short4,
        UShort1, UShort2, UShort3, UShort4
    };
    // Bytes of one attribute of the type; 0 for an unknown code.
    static int32_t GetSize(int32_t type);
};

struct VertexAttribute {
    // Shader inputs are bound by this name.
    std::string name;
    int32_t type = VertexAttributeType::Float1;
    // The attribute's role, chosen by the caller.
    int32_t usage = 0;
    // Bytes from the start of a vertex of its stream.
    int32_t offset = 0;
    int32_t componentCount = 1;
    // 0-15, of which 0-7 can be drawn.
    int32_t stream = 0;
    bool normalized = false;
};

// Splits the bytes of a vertex into named attributes, back to back per stream.
class VertexFormat {
public:
    static const int kMaxStreams = 16;

    VertexFormat();
    ~VertexFormat();

    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    void AddAttribute(const std::string& name, int32_t type, int32_t usage, int32_t stream, bool normalized);
    void Finalize() {}

    int GetAttributeCount() const { return static_cast<int>(attributes.size()); }
    VertexAttribute* GetAttribute(int index) const { return attributes[index]; }
    // The first attribute with exactly that name, or null.
    VertexAttribute* FindAttribute(const std::string& name) const;

    int32_t strides[kMaxStreams] = {};
    std::vector<VertexAttribute*> attributes;
};

} // namespace v

/*
 * Holds vertex and index bytes on the CPU, zero-filled, with Lock and Unlock tracking whether the
 * bytes changed. Subclasses derive the byte size from their counts and, on destruction, ask the
 * default render device to release their GPU objects. VertexFormat packs attributes back to back
 * within each stream, advancing that stream's stride.
 */
#include "v/v_Buffer.h"

#include "v/v_Log.h"
#include "v/v_RenderDevice.h"

#include <cstring>

namespace v {

Buffer::Buffer(uint64_t size_, int32_t usage_, int32_t bufferCount_)
    : size(size_), usage(usage_), bufferCount(bufferCount_ == 0 ? 1 : bufferCount_) {
    // A size of 0 leaves data null; the parentheses zero-fill the bytes.
    if (size > 0) data = new uint8_t[size]();
}

Buffer::~Buffer() {
    // When ownsData is false, the bytes belong to someone else and are not freed.
    if (ownsData) delete[] data;
    data = nullptr;
}

uint8_t* Buffer::Lock(int32_t mode) {
    if (locked) V_LOG_INFO(GetFrameworkLogger(), "v::Buffer::Lock: Locking buffer that is already locked!");
    locked = true;
    changed = (mode == BufferLockMode::Write || mode == BufferLockMode::Discard);
    return data;
}

void Buffer::Unlock() { locked = false; }

VertexBuffer::VertexBuffer(int32_t vertexCount_, int32_t stride_, int32_t usage_, int32_t bufferCount_)
    : Buffer(static_cast<uint64_t>(vertexCount_) * static_cast<uint64_t>(stride_), usage_, bufferCount_),
      vertexCount(vertexCount_), stride(stride_) {}

VertexBuffer::~VertexBuffer() {
    // The release is asked for only when a default render device is returned.
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false)) device->ReleaseVertexBuffer(this);
}

IndexBuffer::IndexBuffer(int32_t indexCount_, int32_t elementSize_, int32_t usage_, int32_t bufferCount_)
    : Buffer(static_cast<uint64_t>(indexCount_) * static_cast<uint64_t>(elementSize_), usage_, bufferCount_),
      indexCount(indexCount_), elementSize(elementSize_) {}

IndexBuffer::~IndexBuffer() {
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false)) device->ReleaseIndexBuffer(this);
}

int32_t VertexAttributeType::GetSize(int32_t type) {
    static const int32_t kComponentBytes[5] = {4, 1, 1, 2, 2};
    if (type < 0 || type > UShort4) return 0;
    // type/4 picks the base type and type%4+1 the component count: UByte4 (11) gives 1 byte × 4 =
    // 4, and Short3 (14) gives 2 × 3 = 6.
    return kComponentBytes[type / 4] * (type % 4 + 1);
}

VertexFormat::VertexFormat() = default;

VertexFormat::~VertexFormat() {
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false)) device->ReleaseVertexFormat(this);
    for (VertexAttribute* attribute : attributes) delete attribute;
    attributes.clear();
}

void VertexFormat::AddAttribute(const std::string& name, int32_t type, int32_t usage, int32_t stream,
                                bool normalized) {
    auto* attribute = new VertexAttribute();
    attribute->name = name;
    attribute->type = type;
    attribute->usage = usage;
    // The offset is the stream's current stride: Float3 and then UByte4 on stream 0 get offsets 0
    // and 12, leaving a stride of 16.
    attribute->offset = strides[stream];
    attribute->componentCount = type % 4 + 1;
    attribute->stream = stream;
    attribute->normalized = normalized;
    attributes.push_back(attribute);
    strides[stream] += VertexAttributeType::GetSize(type);
}

VertexAttribute* VertexFormat::FindAttribute(const std::string& name) const {
    for (VertexAttribute* attribute : attributes) {
        if (attribute->name == name) return attribute;
    }
    return nullptr;
}

} // namespace v

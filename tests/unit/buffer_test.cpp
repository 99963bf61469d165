/*
 * Tests v::VertexBuffer, v::IndexBuffer and v::VertexFormat. A buffer's byte size is count times
 * element size, and its stored buffer count is at least 1. Lock sets the changed mark by mode, and
 * relocking a locked buffer logs a message each time. Destructors release the GPU copy through the
 * fake device only while a device exists, and the fakes' Journal records those calls in order.
 * VertexFormat derives each attribute's size, offset and stream stride from its type code and the
 * order attributes are added.
 */
#include "render_fakes.h"

#include "v/v_Buffer.h"

#include <gtest/gtest.h>

#include <memory>

namespace MQ_TEST_FILE {

using fakes::Journal;

// Each row gives count × element size = size, for example 16384 × 20 = 327680. A requested buffer
// count of 0 is stored as 1, and a zero count leaves data null.
TEST(Buffer, SizesAndCounts) {
    struct Case {
        int count, elementSize, bufferCount;
        bool index;
        uint64_t size;
        int storedBufferCount;
    } cases[] = {
        {16384, 20, 3, false, 327680, 3},
        {65536, 2, 3, true, 131072, 3},
        {10, 4, 0, true, 40, 1},
        {7, 12, 0, false, 84, 1},
        {0, 20, 1, false, 0, 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<v::Buffer> buffer;
        if (c.index) {
            auto* b = new v::IndexBuffer(c.count, c.elementSize, v::BufferUsage::Dynamic, c.bufferCount);
            EXPECT_EQ(b->indexCount, c.count);
            EXPECT_EQ(b->elementSize, c.elementSize);
            buffer.reset(b);
        } else {
            auto* b = new v::VertexBuffer(c.count, c.elementSize, v::BufferUsage::Static, c.bufferCount);
            EXPECT_EQ(b->vertexCount, c.count);
            EXPECT_EQ(b->stride, c.elementSize);
            buffer.reset(b);
        }
        EXPECT_EQ(buffer->size, c.size) << c.count;
        EXPECT_EQ(buffer->bufferCount, c.storedBufferCount) << c.count;
        // A new buffer starts marked changed, unlocked and owning its data.
        EXPECT_TRUE(buffer->changed);
        EXPECT_FALSE(buffer->locked);
        EXPECT_TRUE(buffer->ownsData);
        EXPECT_EQ(buffer->data == nullptr, c.size == 0);
        if (buffer->data) {
            // Writable over its whole size (AddressSanitizer checks the bounds).
            buffer->data[buffer->size - 1] = 0xAB;
        }
    }
}

TEST(Buffer, LockMarksTheContents) {
    v::VertexBuffer buffer(4, 20, v::BufferUsage::Dynamic, 1);
    struct Step {
        int mode;
        bool changedAfter;
    } steps[] = {{1, true}, {0, false}, {2, true}, {0, false}, {5, false}, {1, true}};
    for (const Step& s : steps) {
        buffer.changed = !s.changedAfter;
        uint8_t* p = buffer.Lock(s.mode);
        EXPECT_EQ(p, buffer.data);
        EXPECT_TRUE(buffer.locked);
        EXPECT_EQ(buffer.changed, s.changedAfter) << "mode " << s.mode;
        buffer.Unlock();
        EXPECT_FALSE(buffer.locked);
        // Unlocking keeps the mark for the back-end.
        EXPECT_EQ(buffer.changed, s.changedAfter);
    }
}

TEST(Buffer, LockingALockedBufferIsReportedEachTime) {
    // Information level is enabled so the lock message is captured, and Take first drains lines
    // left by earlier tests.
    v::GetFrameworkLogger().setLevel(Poco::Message::PRIO_INFORMATION);
    fakes::Capture().Take();
    v::IndexBuffer buffer(6, 2, v::BufferUsage::Dynamic, 1);
    uint8_t* first = buffer.Lock(1);
    EXPECT_TRUE(fakes::Capture().Take().empty());
    // A second Lock on a locked buffer returns the same pointer and logs again, in any mode. It
    // does not nest: one Unlock at the end unlocks the buffer.
    EXPECT_EQ(buffer.Lock(1), first);
    EXPECT_EQ(buffer.Lock(0), first);
    auto lines = fakes::Capture().Take();
    ASSERT_EQ(fakes::CountLines(lines, "v::Buffer::Lock: Locking buffer that is already locked!"), 2);
    EXPECT_EQ(lines[0].source, "v");
    EXPECT_EQ(lines[0].priority, Poco::Message::PRIO_INFORMATION);
    buffer.Unlock();
}

TEST(Buffer, DestructionReleasesTheGPUCopyOnlyWithADevice) {
    // With a fake device present, each destructor calls that device's release for its own object,
    // in deletion order.
    fakes::MakeDevice();
    auto* vb = new v::VertexBuffer(4, 20, v::BufferUsage::Dynamic, 1);
    auto* ib = new v::IndexBuffer(6, 2, v::BufferUsage::Dynamic, 1);
    auto* vf = new v::VertexFormat();
    const std::vector<std::string> expected = {"ReleaseVertexBuffer " + fakes::Ptr(vb),
                                               "ReleaseIndexBuffer " + fakes::Ptr(ib),
                                               "ReleaseVertexFormat " + fakes::Ptr(vf)};
    delete vb;
    delete ib;
    delete vf;
    EXPECT_EQ(Journal(), expected);

    // Without a device, the same deletions make no release calls, so the journal stays empty.
    fakes::ResetDevices();
    delete new v::VertexBuffer(4, 20, v::BufferUsage::Dynamic, 1);
    delete new v::IndexBuffer(6, 2, v::BufferUsage::Dynamic, 1);
    delete new v::VertexFormat();
    EXPECT_TRUE(Journal().empty());
}

TEST(VertexFormat, AttributeSizesFollowTheTypeCode) {
    // Codes come in five groups of four: component count = type % 4 + 1, at 4, 1, 1, 2 and 2 bytes
    // per component. For example, code 13 is 2 components × 2 bytes = 4.
    const int expected[20] = {4, 8, 12, 16, 1, 2, 3, 4, 1, 2, 3, 4, 2, 4, 6, 8, 2, 4, 6, 8};
    for (int type = 0; type < 20; ++type) {
        v::VertexFormat format;
        // A fresh format holding one stream-0 attribute has strides[0] equal to that attribute's
        // size.
        format.AddAttribute("a", type, 0, 0, false);
        EXPECT_EQ(format.strides[0], expected[type]) << type;
        EXPECT_EQ(format.GetAttribute(0)->componentCount, type % 4 + 1) << type;
    }
}

TEST(VertexFormat, OffsetsAndStridesPerStream) {
    v::VertexFormat format;
    // Offsets follow the order attributes are added within a stream: position (8 bytes) at 0,
    // color (4) at 8 and texcoord (8) at 12, giving stride 20.
    format.AddAttribute("a_position", v::VertexAttributeType::Float2, 0, 0, false);
    format.AddAttribute("a_color", v::VertexAttributeType::UByte4, 5, 0, false);
    format.AddAttribute("a_texcoord", v::VertexAttributeType::Float2, 4, 0, false);
    format.Finalize();
    EXPECT_EQ(format.strides[0], 20);

    // An attribute added after Finalize still goes in. On stream 1 it starts at offset 0 and sets
    // that stream's stride to 12, while stream 0 and the unused streams keep their strides.
    format.AddAttribute("a_normal", v::VertexAttributeType::Float3, 1, 1, true);
    EXPECT_EQ(format.strides[0], 20);
    EXPECT_EQ(format.strides[1], 12);
    for (int s = 2; s < v::VertexFormat::kMaxStreams; ++s) EXPECT_EQ(format.strides[s], 0);

    struct Expect {
        const char* name;
        int type, usage, offset, components, stream;
        bool normalized;
    } expected[] = {
        {"a_position", 1, 0, 0, 2, 0, false},
        {"a_color", 11, 5, 8, 4, 0, false},
        {"a_texcoord", 1, 4, 12, 2, 0, false},
        {"a_normal", 2, 1, 0, 3, 1, true},
    };
    ASSERT_EQ(format.GetAttributeCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const v::VertexAttribute* a = format.GetAttribute(i);
        EXPECT_EQ(a->name, expected[i].name);
        EXPECT_EQ(a->type, expected[i].type) << a->name;
        EXPECT_EQ(a->usage, expected[i].usage) << a->name;
        EXPECT_EQ(a->offset, expected[i].offset) << a->name;
        EXPECT_EQ(a->componentCount, expected[i].components) << a->name;
        EXPECT_EQ(a->stream, expected[i].stream) << a->name;
        EXPECT_EQ(a->normalized, expected[i].normalized) << a->name;
        EXPECT_EQ(format.FindAttribute(expected[i].name), a);
    }
    // Lookup is by exact, case-sensitive name.
    EXPECT_EQ(format.FindAttribute("A_COLOR"), nullptr);
    EXPECT_EQ(format.FindAttribute("a_colour"), nullptr);
}

// Duplicate names are both stored, the second at offset 4 after the first, and FindAttribute
// returns the earlier one.
TEST(VertexFormat, FindReturnsTheFirstOfEqualNames) {
    v::VertexFormat format;
    format.AddAttribute("a", v::VertexAttributeType::Float1, 0, 0, false);
    format.AddAttribute("a", v::VertexAttributeType::Float1, 0, 0, false);
    EXPECT_EQ(format.FindAttribute("a"), format.GetAttribute(0));
    EXPECT_EQ(format.GetAttribute(1)->offset, 4);
}

}  // namespace MQ_TEST_FILE

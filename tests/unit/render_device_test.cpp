/*
 * Tests the render device registry, capability logging, render contexts and render targets against
 * fake back-ends. Each fake factory is switched on by name through Factory(name).enabled and
 * counts its calls. Events such as Create, ~Device and ReleaseRenderTarget go into Journal().
 * GetDefaultRenderDevice tries RenderDevicePreferenceList in order, then every registered
 * back-end, and keeps the first device made as current until ReleaseDefaultRenderDevice. The
 * registry fixture resets the devices around each test, so a current device and the call counts
 * never carry over. Context and target tests build a FakeDevice directly and check state copied at
 * creation, the per-thread current slot, the target stack and attachment sizes.
 */
#include "render_fakes.h"

#include "v/v_Buffer.h"
#include "v/v_Config.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"
#include "v/v_Texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace MQ_TEST_FILE {

using fakes::Factory;
using fakes::Journal;

namespace {

class RenderDeviceRegistry : public ::testing::Test {
protected:
    // Reset happens on both ends because the default device is shared: one left current by a test
    // would be returned to the next.
    void SetUp() override { fakes::ResetDevices(); }
    void TearDown() override { fakes::ResetDevices(); }
};

} // namespace

TEST_F(RenderDeviceRegistry, RequestWithoutCreateMakesNothing) {
    Factory("ES2").enabled = true;
    // Assigning the list directly bypasses SetRenderDevicePreferenceList and its built-in names.
    v::RenderDevicePreferenceList = {"ES2"};
    // With false the call only reports the current device and never asks a factory.
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
    EXPECT_EQ(Factory("ES2").calls, 0);
}

TEST_F(RenderDeviceRegistry, EmptyPreferenceListFallsBackToRegisteredBackEnds) {
    Factory("FAKE").enabled = true;
    // Nothing is preferred, so the registered back-ends are tried, and FAKE is the only one
    // enabled.
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, "FAKE");
    // The device stays current; later requests create nothing.
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(true), device);
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), device);
    // One factory call in total shows that both later requests returned the kept device.
    EXPECT_EQ(Factory("FAKE").calls, 1);
}

TEST_F(RenderDeviceRegistry, PreferenceOrderPassesOverUnregisteredKeys) {
    Factory("ES2").enabled = true;
    Factory("FAKE").enabled = true;
    // An empty configured name yields just the four built-in names.
    v::SetRenderDevicePreferenceList("");
    EXPECT_EQ(v::RenderDevicePreferenceList, (std::vector<std::string>{"GL3", "GL2", "ES3", "ES2"}));
    // GL3, GL2 and ES3 have no registered factory and are passed over without a call, so ES2
    // succeeds before FAKE is reached.
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, "ES2");
    // Only ES2 was asked: the preference list decided before the final pass.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Create ES2"}));
}

TEST_F(RenderDeviceRegistry, ConfiguredNameComesFirst) {
    Factory("ES2").enabled = true;
    Factory("FAKE").enabled = true;
    // A configured name goes in front of the built-ins, so FAKE gives FAKE, GL3, GL2, ES3, ES2.
    v::SetRenderDevicePreferenceList("FAKE");
    EXPECT_EQ(v::RenderDevicePreferenceList, (std::vector<std::string>{"FAKE", "GL3", "GL2", "ES3", "ES2"}));
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, "FAKE");
    EXPECT_EQ(Factory("ES2").calls, 0);
}

TEST_F(RenderDeviceRegistry, ConfiguredRendererFromTheConfigurationStore) {
    v::Config config;
    // A store without general.renderer behaves like an empty name.
    v::SetRenderDevicePreferenceList(config);
    EXPECT_EQ(v::RenderDevicePreferenceList, (std::vector<std::string>{"GL3", "GL2", "ES3", "ES2"}));
    config.Set<std::string>("general.renderer", "ES2");
    v::SetRenderDevicePreferenceList(config);
    // A configured name that is also built in appears twice; duplicates are not removed.
    EXPECT_EQ(v::RenderDevicePreferenceList, (std::vector<std::string>{"ES2", "GL3", "GL2", "ES3", "ES2"}));
    config.Set<std::string>("general.renderer", "");
    v::SetRenderDevicePreferenceList(config);
    // Setting the key to empty text drops back to the four built-ins.
    EXPECT_EQ(v::RenderDevicePreferenceList.size(), 4u);
}

TEST_F(RenderDeviceRegistry, NullFactoryIsTriedAgainInTheFinalPass) {
    // Every back-end fails: the preferred one is asked once in order and once more in the final
    // pass over the registry; nothing becomes current, so the next request tries again.
    v::RenderDevicePreferenceList = {"NULL"};
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
    EXPECT_EQ(Factory("NULL").calls, 2);
    EXPECT_EQ(Factory("ES2").calls, 1);
    EXPECT_EQ(Factory("FAKE").calls, 1);

    // NULL still leads the list and is tried before ES2 succeeds, hence at least three calls in
    // total.
    Factory("ES2").enabled = true;
    v::RenderDevice* device = v::RenderDevice::GetDefaultRenderDevice(true);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, "ES2");
    EXPECT_GE(Factory("NULL").calls, 3);
}

TEST_F(RenderDeviceRegistry, CreateDefaultRenderDeviceByName) {
    // No factory is enabled, so creating by name fails and nothing becomes current.
    EXPECT_EQ(v::RenderDevice::CreateDefaultRenderDevice("GL3"), nullptr);
    Factory("FAKE").enabled = true;
    Factory("ES2").enabled = true;
    v::RenderDevice* device = v::RenderDevice::CreateDefaultRenderDevice("FAKE");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name, "FAKE");
    // With a current device the name is not looked at.
    EXPECT_EQ(v::RenderDevice::CreateDefaultRenderDevice("ES2"), device);
    EXPECT_EQ(Factory("ES2").calls, 0);
}

TEST_F(RenderDeviceRegistry, ReleaseDeletesTheDeviceAndLaterReleasesAreSkipped) {
    Factory("FAKE").enabled = true;
    ASSERT_NE(v::RenderDevice::GetDefaultRenderDevice(true), nullptr);
    // The buffer is made while the device is current and is destroyed only after the device is
    // gone.
    auto buffer = std::make_unique<v::VertexBuffer>(4, 20, v::BufferUsage::Dynamic, 1);
    // Release destroys the device exactly once, journaled as ~Device FAKE, and clears the current
    // slot.
    v::RenderDevice::ReleaseDefaultRenderDevice();
    EXPECT_EQ(fakes::CountJournal("~Device FAKE"), 1);
    EXPECT_EQ(v::RenderDevice::GetDefaultRenderDevice(false), nullptr);
    Journal().clear();
    // Destroying the buffer afterwards adds nothing to the journal, so nothing reaches the deleted
    // device.
    buffer.reset();
    EXPECT_TRUE(Journal().empty());
    // A second release finds nothing to do.
    v::RenderDevice::ReleaseDefaultRenderDevice();
    EXPECT_TRUE(Journal().empty());
}

TEST(RenderDevice, FreshDeviceState) {
    fakes::FakeDevice device("FAKE");
    // A new device starts its frame counter at 1, with zeroed capabilities and no info, properties
    // or contexts.
    EXPECT_EQ(device.frameCounter, 1);
    EXPECT_EQ(device.name, "FAKE");
    const v::RenderDeviceCaps& c = device.capabilities;
    EXPECT_EQ(c.MAX_VIEWPORT_DIMS[0], 0);
    EXPECT_EQ(c.MAX_TEXTURE_SIZE, 0);
    EXPECT_FALSE(c.FRAMEBUFFER_OBJECT);
    EXPECT_FALSE(c.DEBUG_OUTPUT);
    EXPECT_TRUE(device.info.empty());
    EXPECT_TRUE(device.properties.empty());
    EXPECT_TRUE(device.contexts.empty());
}

TEST(RenderDevice, LogCapabilitiesLines) {
    fakes::FakeDevice device("FAKE");
    v::RenderDeviceCaps& c = device.capabilities;
    // Each capability gets a distinct value, so the output shows which field fills which line.
    c.MAX_VIEWPORT_DIMS[0] = 16384;
    c.MAX_VIEWPORT_DIMS[1] = 8192;
    c.MAX_TEXTURE_SIZE = 2;
    c.MAX_CUBE_MAP_TEXTURE_SIZE = 3;
    c.MAX_TEXTURE_UNITS = 4;
    c.MAX_TEXTURE_UNITS_VERTEX = 5;
    c.MAX_TEXTURE_UNITS_TESS_CONTROL = 6;
    c.MAX_TEXTURE_UNITS_TESS_EVAL = 7;
    c.MAX_TEXTURE_UNITS_GEOMETRY = 8;
    c.MAX_TEXTURE_UNITS_FRAGMENT = 9;
    c.MAX_TEXTURE_UNITS_COMPUTE = 10;
    c.MAX_VERTEX_ATTRIBUTES = 11;
    c.FRAMEBUFFER_OBJECT = true;
    c.MAX_SAMPLES = 13;
    c.MAX_DRAW_BUFFERS = 14;
    c.MAX_RENDERBUFFER_SIZE = 15;
    c.TEXTURE_ARRAY = true;
    c.TEXTURE_ARRAY_MAX_LAYERS = 18;
    c.TEXTURE_SAMPLER = true;
    c.BUFFER_STORAGE = true;
    c.SHADER_COMPUTE = true;
    c.DEBUG_OUTPUT = true;

    Poco::Logger& logger = v::GetLogger("v.test.PdrRenderDevice");
    // Take empties the capture first, so earlier lines do not mix in.
    fakes::Capture().Take();
    // The lines are written at notice priority, so a notice-level logger lets them through.
    logger.setLevel(Poco::Message::PRIO_NOTICE);
    v::RenderDevice::LogCapabilities(&device, logger);
    std::vector<fakes::LogLine> lines = fakes::Capture().Take();

    // The order is fixed by LogCapabilities, not by the assignments above. For example,
    // MAX_RENDERBUFFER_SIZE follows the viewport line and MAX_DRAW_BUFFERS precedes MAX_SAMPLES.
    // Flags print as 1 or 0, names are padded to one column, and the viewport prints as width x
    // height.
    const std::vector<std::string> expected = {
        "MAX_VIEWPORT_DIMS              : 16384x8192",
        "MAX_RENDERBUFFER_SIZE          : 15",
        "MAX_TEXTURE_SIZE               : 2",
        "MAX_CUBE_MAP_TEXTURE_SIZE      : 3",
        "MAX_TEXTURE_UNITS              : 4",
        "MAX_TEXTURE_UNITS_VERTEX       : 5",
        "MAX_TEXTURE_UNITS_TESS_CONTROL : 6",
        "MAX_TEXTURE_UNITS_TESS_EVAL    : 7",
        "MAX_TEXTURE_UNITS_GEOMETRY     : 8",
        "MAX_TEXTURE_UNITS_FRAGMENT     : 9",
        "MAX_TEXTURE_UNITS_COMPUTE      : 10",
        "MAX_VERTEX_ATTRIBUTES          : 11",
        "MAX_DRAW_BUFFERS               : 14",
        "MAX_SAMPLES                    : 13",
        "TEXTURE_DEPTH                  : 0",
        "TEXTURE_ARRAY                  : 1",
        "TEXTURE_ARRAY_MAX_LAYERS       : 18",
        "TEXTURE_SWIZZLE                : 0",
        "TEXTURE_SAMPLER                : 1",
        "TEXTURE_STORAGE                : 0",
        "TEXTURE_SHADER_STORE           : 0",
        "BUFFER_STORAGE                 : 1",
        "BUFFER_SHADER_STORE            : 0",
        "INSTANCING_DRAW                : 0",
        "SHADER_GEOMETRY                : 0",
        "SHADER_TESSELLATION            : 0",
        "SHADER_COMPUTE                 : 1",
        "SHADER_SPIRV                   : 0",
        "TIMER_QUERY                    : 0",
        "DEBUG_MARKER                   : 0",
        "DEBUG_LABEL                    : 0",
        "DEBUG_OUTPUT                   : 1",
    };
    std::vector<std::string> texts;
    for (const auto& l : lines) {
        // The source is the name of the logger that was passed in.
        EXPECT_EQ(l.source, "v.test.PdrRenderDevice");
        EXPECT_EQ(l.priority, Poco::Message::PRIO_NOTICE);
        texts.push_back(l.text);
    }
    EXPECT_EQ(texts, expected);

    // Below notice level nothing is written.
    logger.setLevel(Poco::Message::PRIO_WARNING);
    v::RenderDevice::LogCapabilities(&device, logger);
    EXPECT_TRUE(fakes::Capture().Take().empty());
}

TEST(RenderContext, ConstructionCopiesDeviceStateAndJoinsItsContextList) {
    fakes::FakeDevice device("FAKE");
    device.capabilities.MAX_TEXTURE_SIZE = 4096;
    // Emptied so that only the options passed in reach the context.
    v::RenderDevice::DefaultContextOptions.clear();
    std::unique_ptr<v::RenderContext> a(device.CreateRenderContext({{"samples", 4}}));
    // Changing the device after a was made leaves a's value at 4096, so capabilities are copied at
    // creation.
    device.capabilities.MAX_TEXTURE_SIZE = 1;
    std::unique_ptr<v::RenderContext> b(device.CreateRenderContext({}));
    // Contexts join the device's list in creation order and leave it when destroyed.
    EXPECT_EQ(device.contexts, (std::vector<v::RenderContext*>{a.get(), b.get()}));
    EXPECT_EQ(a->capabilities.MAX_TEXTURE_SIZE, 4096);
    EXPECT_EQ(a->device, &device);
    EXPECT_EQ(a->options.at("samples").convert<int>(), 4);
    EXPECT_FALSE(a->gpuTimingEnabled);
    EXPECT_EQ(a->gpuFrameTime, 0.0);
    EXPECT_EQ(a->currentRenderTarget, nullptr);
    EXPECT_EQ(a->viewport, v::Rectangle<int>());
    a.reset();
    EXPECT_EQ(device.contexts, (std::vector<v::RenderContext*>{b.get()}));
    b.reset();
    EXPECT_TRUE(device.contexts.empty());
}

TEST(RenderContext, FrameBracketsCountersAndCurrentContext) {
    fakes::FakeDevice device("FAKE");
    // The cast relies on the fake device creating FakeContext objects.
    std::unique_ptr<fakes::FakeContext> context(static_cast<fakes::FakeContext*>(device.CreateRenderContext({})));
    // The slot is cleared first, since an earlier test on this thread may have left a context
    // current.
    fakes::FakeContext::ClearCurrent();
    EXPECT_EQ(v::RenderContext::GetCurrent(), nullptr);

    context->vertexCounter = 99;
    context->drawCallCounter = 7;
    // BeginFrame zeroes both counters and makes the context current on this thread.
    context->BeginFrame();
    EXPECT_EQ(context->vertexCounter, 0u);
    EXPECT_EQ(context->drawCallCounter, 0u);
    EXPECT_EQ(v::RenderContext::GetCurrent(), context.get());

    // The slot is per thread.
    v::RenderContext* other = reinterpret_cast<v::RenderContext*>(1);
    std::thread([&other] { other = v::RenderContext::GetCurrent(); }).join();
    EXPECT_EQ(other, nullptr);

    context->EndFrame();
    // The frame made exactly one bind call in all.
    EXPECT_EQ(context->bindCalls, 1);
    // Only a non-negative time is required, since the frame takes almost no time.
    EXPECT_GE(context->cpuFrameTime, 0.0);

    // Destroying the current context empties the slot.
    context.reset();
    EXPECT_EQ(v::RenderContext::GetCurrent(), nullptr);
}

TEST(RenderContext, RenderTargetStack) {
    fakes::FakeDevice device("FAKE");
    std::unique_ptr<v::RenderContext> context(device.CreateRenderContext({}));
    v::RenderTarget a;
    v::RenderTarget b;

    // Pushing null onto an empty stack changes nothing.
    context->PushRenderTarget(nullptr);
    EXPECT_EQ(context->GetCurrentRenderTarget(), nullptr);
    EXPECT_TRUE(context->renderTargetStack.empty());

    context->PushRenderTarget(&a);
    EXPECT_EQ(context->GetCurrentRenderTarget(), &a);
    // The current target is held outside the stack: the first push leaves the stack empty, and
    // each later push saves the previous current target.
    EXPECT_TRUE(context->renderTargetStack.empty());
    context->PushRenderTarget(&b);
    EXPECT_EQ(context->GetCurrentRenderTarget(), &b);
    // Null pushed over a target keeps b current and saves nothing, leaving one saved entry, a.
    context->PushRenderTarget(nullptr);
    EXPECT_EQ(context->GetCurrentRenderTarget(), &b);
    EXPECT_EQ(context->renderTargetStack.size(), 1u);

    // A pop restores the saved target. A pop with an empty stack clears the current target, and a
    // further pop leaves it null.
    context->PopRenderTarget();
    EXPECT_EQ(context->GetCurrentRenderTarget(), &a);
    context->PopRenderTarget();
    EXPECT_EQ(context->GetCurrentRenderTarget(), nullptr);
    context->PopRenderTarget();
    EXPECT_EQ(context->GetCurrentRenderTarget(), nullptr);
}

TEST(RenderTarget, Attachments) {
    fakes::ResetResources();
    v::Resources::GetInstance().CreateTextureResource("rt.a", v::PixelFormat::RGBA8, 8, 8, 4, false, 0);
    v::Texture2D texture(v::Resources::GetInstance().GetTextureResource("rt.a"));

    v::RenderTarget target;
    EXPECT_FALSE(target.HasColorAttachment());
    EXPECT_FALSE(target.HasDepthAttachment());
    // With false, slot 3 gets the texture but its draw buffer stays disabled; attaching again with
    // true enables it.
    target.SetColorAttachment(3, &texture, false);
    EXPECT_TRUE(target.HasColorAttachment());
    EXPECT_FALSE(target.IsDrawBufferEnabled(3));
    EXPECT_EQ(target.GetColorAttachment(3), &texture);
    EXPECT_EQ(target.GetColorAttachment(0), nullptr);
    target.SetColorAttachment(3, &texture, true);
    EXPECT_TRUE(target.IsDrawBufferEnabled(3));

    // Enabling or disabling all draw buffers covers every slot below kMaxAttachments, attached or
    // not.
    target.SetAllDrawBuffersEnabled(true);
    for (int i = 0; i < v::RenderTarget::kMaxAttachments; ++i) EXPECT_TRUE(target.IsDrawBufferEnabled(i)) << i;
    target.SetAllDrawBuffersEnabled(false);
    for (int i = 0; i < v::RenderTarget::kMaxAttachments; ++i) EXPECT_FALSE(target.IsDrawBufferEnabled(i)) << i;

    target.SetDepthAttachment(&texture);
    EXPECT_TRUE(target.HasDepthAttachment());
    EXPECT_EQ(target.GetDepthAttachment(), &texture);
    fakes::ResetResources();
}

TEST(RenderTarget, SizeIsTheSmallestAttachment) {
    fakes::ResetResources();
    v::Resources& resources = v::Resources::GetInstance();
    struct Size {
        int w, h;
    };
    struct Case {
        const char* name;
        std::vector<Size> colors;
        bool hasDepth;
        Size depth;
        Size expected;
    } cases[] = {
        {"none", {}, false, {0, 0}, {0, 0}},
        {"two colours", {{64, 32}, {16, 128}}, false, {0, 0}, {16, 32}},
        {"depth only", {}, true, {20, 10}, {20, 10}},
        {"colour and depth", {{64, 64}}, true, {32, 80}, {32, 64}},
    };
    // Each texture gets a fresh resource id, so cases never share one.
    int serial = 0;
    auto makeTexture = [&](Size s) {
        std::string id = "rt.size." + std::to_string(serial++);
        resources.CreateTextureResource(id, v::PixelFormat::RGBA8, s.w, s.h, 4, false, 0);
        return std::make_unique<v::Texture2D>(resources.GetTextureResource(id));
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<v::Texture2D>> textures;
        v::RenderTarget target;
        for (size_t i = 0; i < c.colors.size(); ++i) {
            textures.push_back(makeTexture(c.colors[i]));
            // Colours go into slots 0, 5 and so on, so gaps between slots are covered.
            target.SetColorAttachment(static_cast<int>(i * 5), textures.back().get(), true);
        }
        if (c.hasDepth) {
            textures.push_back(makeTexture(c.depth));
            target.SetDepthAttachment(textures.back().get());
        }
        int w = -1, h = -1;
        // Width and height are each the minimum over all attachments, taken separately. So 64x32
        // and 16x128 give 16x32, and a 64x64 colour with 32x80 depth gives 32x64. With no
        // attachments the -1 start values become 0x0.
        target.GetSize(w, h);
        EXPECT_EQ(w, c.expected.w) << c.name;
        EXPECT_EQ(h, c.expected.h) << c.name;
    }

    // A colour texture whose resource is gone counts as 0 x 0.
    auto texture = makeTexture({64, 64});
    v::RenderTarget target;
    target.SetColorAttachment(0, texture.get(), true);
    resources.RemoveResource(texture->GetResource()->GetId());
    int w = -1, h = -1;
    target.GetSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    fakes::ResetResources();
}

TEST(RenderTarget, DestructionReleasesItOnTheDevice) {
    // A device must exist for the target's release to be journaled.
    fakes::MakeDevice();
    std::string expected;
    {
        v::RenderTarget target;
        // The expected line is built from the target's address while it is still alive.
        expected = "ReleaseRenderTarget " + fakes::Ptr(&target);
    }
    // Destroying the target is the only journaled event: one release carrying its address.
    EXPECT_EQ(Journal(), (std::vector<std::string>{expected}));
    fakes::ResetDevices();
}

}  // namespace MQ_TEST_FILE

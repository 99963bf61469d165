// Switching the render back-end of the running application object, in a child process of its
// own: a back-end that cannot be created gives the previous one back, a working one takes over
// the window; when none can be created the program ends as at a failed start.
#include "child_check.h"
#include "Moniquor.h"
#include "MQConfigKeys.h"

#include "v/v_Display.h"
#include "v/v_Factory.h"
#include "v/v_RenderContext.h"
#include "v/v_RenderDevice.h"

#include "v_renderer_gl2/v_RenderDeviceFactory_GL2.h"
#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"
#include "fresh_directory.h"

#include <Poco/File.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace MQ_TEST_FILE {

namespace {

// A back-end whose device can never be created.
class NoDeviceFactory : public v::FactoryBase<v::RenderDevice> {
public:
    v::RenderDevice* Create() override { return nullptr; }
};

void SwitchToBrokenBackEnds() {
    const std::string home = mqtest::FreshDirectory();
    setenv("HOME", home.c_str(), 1);
    // No dialog program: the failure's message box only logs.
    setenv("PATH", "/nonexistent", 1);

    g_moniquor = new Moniquor();
    CHILD_CHECK(v::gl3::CheckAndRegisterRenderDevice(false));
    CHILD_CHECK(v::gl2::CheckAndRegisterRenderDevice(false));
    static NoDeviceFactory none;
    v::GetRenderDeviceFactoryMap()["NONE"] = &none;
    g_moniquor->Init({"moniquor", "--general.renderer=GL3"});
    CHILD_CHECK(g_moniquor->GetRendererName() == "GL3");

    // The broken back-end: the window gets a GL3 context again and the setting stays "GL3".
    g_moniquor->SetRenderer("NONE");
    v::Display* display = g_moniquor->GetMainDisplay();
    CHILD_CHECK(g_moniquor->GetRendererName() == "GL3");
    CHILD_CHECK(display->GetRenderContext() != nullptr && display->GetWindow() != nullptr);
    CHILD_CHECK(v::RenderDevice::GetDefaultRenderDevice(false) &&
                v::RenderDevice::GetDefaultRenderDevice(false)->name == "GL3");
    CHILD_CHECK(g_moniquor->GetConfig().Get<std::string>(MQConfigKeys::kGeneralRenderer, "") == "GL3");
    g_moniquor->Update();
    g_moniquor->Render();
    std::fprintf(stderr, "back on GL3\n");

    // A working back-end: the window now draws through GL2 and the setting says so.
    g_moniquor->SetRenderer("GL2");
    CHILD_CHECK(g_moniquor->GetRendererName() == "GL2");
    CHILD_CHECK(v::RenderDevice::GetDefaultRenderDevice(false)->name == "GL2");
    CHILD_CHECK(display->GetRenderContext() != nullptr);
    CHILD_CHECK(g_moniquor->GetConfig().Get<std::string>(MQConfigKeys::kGeneralRenderer, "") == "GL2");
    g_moniquor->Update();
    g_moniquor->Render();

    // Now no back-end at all can be created.
    v::GetRenderDeviceFactoryMap()["GL3"] = &none;
    v::GetRenderDeviceFactoryMap()["GL2"] = &none;
    g_moniquor->SetRenderer("NONE");
    std::_Exit(4);
}

} // namespace

TEST(SetRenderer, BrokenBackEndGoesBackOrEndsAsAFailedStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SwitchToBrokenBackEnds(), ::testing::ExitedWithCode(1),
                ::testing::AllOf(::testing::HasSubstr("back on GL3\n"),
                                 ::testing::HasSubstr("][F][mq] ERROR: RenderDevice::GetDefaultRenderDevice() failed!"),
                                 ::testing::HasSubstr("Failed to initialize renderer!")));
}

}  // namespace MQ_TEST_FILE

#pragma once

// The application object with its GL3 window, for the benchmarks that drive the program's own
// path: a fresh HOME, the start, and the OSC tab.

#include "FrameLoop.h"
#include "MQOSCLogView.h"
#include "Moniquor.h"

#include "v_renderer_gl3/v_RenderDeviceFactory_GL3.h"

#include <Poco/File.h>
#include <Poco/TemporaryFile.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace mqbench {

// A new empty folder made HOME; its path.
inline std::string FreshHome() {
    const std::string home = Poco::TemporaryFile::tempName();
    Poco::File(home).createDirectories();
    setenv("HOME", home.c_str(), 1);
    return home;
}

// Makes g_moniquor and starts it on the GL3 back end with the arguments after the program name;
// false, said on standard error under the bench's name, without that back end (no display).
inline bool StartApp(const char* bench, NotificationHelperImpl& receiver, std::vector<std::string> args) {
    g_moniquor = new Moniquor();
    if (!v::gl3::CheckAndRegisterRenderDevice(false)) {
        std::fprintf(stderr, "%s: no GL3 back-end (is a display set?)\n", bench);
        return false;
    }
    g_moniquor->SetNotificationQueue(receiver.GetNotificationQueue());
    args.insert(args.begin(), {"moniquor", "--general.renderer=GL3"});
    g_moniquor->Init(args);
    return true;
}

// The OSC tab shown and listening on the port, with nothing but its own lines (no forward, no
// marker, no advertising).
inline std::vector<std::string> OSCTabShownArgs(unsigned short port) {
    return {"--general.log.active=1", "--osc.enable=true", "--osc.udp.receive.port=" + std::to_string(port),
            "--osc.advertise=DISABLED", "--osc.auto.marker=false", "--osc.forward.enable=false"};
}

// The OSC tab of the started application, or null.
inline MQOSCLogView* OSCTab(Moniquor& app) {
    for (MQLogView* view : app.GetLogViews())
        if (auto* osc = dynamic_cast<MQOSCLogView*>(view)) return osc;
    return nullptr;
}

} // namespace mqbench

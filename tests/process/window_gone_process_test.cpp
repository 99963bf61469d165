// The application's window destroyed by another program (xdotool windowclose) while its frames go
// on, in a process of its own under Xvfb: the window that is gone is drawn no more, so the frames
// after its loss make no X errors.
#include "app_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace MQ_TEST_FILE {

namespace {

using App = mqtest::WindowApp;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// A hundred frames after the loss was seen: drawing each into the missing window costs an X
// error or more, ten lines a second and a count of the rest.
void FramesAfterTheWindowIsGoneChild() {
    App a({});
    a.Run({"xdotool", "windowclose", a.window});
    CHILD_CHECK(a.FramesUntil([&] { return a.receiver.quit; }));
    a.Frames(100);
    const std::string log = mqtest::ReadWholeFile(a.home + "/.Moniquor/app.log");
    const std::size_t errors = Count(log, "] X error ");
    std::fprintf(stderr, "%zu X error lines\n", errors);
    // Those of the frame drawn before the loss was seen, at most.
    CHILD_CHECK(errors <= 3);
    CHILD_CHECK(log.find("lines about X errors") == std::string::npos);
    std::_Exit(0);
}

class WindowGoneProcess : public mqtest::WindowAppTest {
protected:
    WindowGoneProcess() : WindowAppTest({"xdotool"}) {}
};

} // namespace

TEST_F(WindowGoneProcess, WindowDestroyedByAnotherProgramIsDrawnNoMore) {
    EXPECT_EXIT(FramesAfterTheWindowIsGoneChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace MQ_TEST_FILE

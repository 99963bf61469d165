// The update dialog drawn in a real window while a check runs and after it failed.
#include "gui_window_drive.h"
#include "loopback_http_server.h"

#include "v/v_Event.h"
#include "v/v_Updater.h"

#include <Poco/File.h>
#include <Poco/Process.h>

#include <stb_image.h>

#include <cstdlib>

namespace {

class UpdateDialogPicture : public gltest::GUIWindowDrive {
protected:
    UpdateDialogPicture() : GUIWindowDrive("Update dialog picture") {}

    // Pixels of the window's screenshot, kept under the build folder, that pass the test.
    int Shot(const std::string& name, bool (*test)(const unsigned char*)) {
        const std::string dir = std::string(MQ_BINARY_DIR) + "/gl_output";
        Poco::File(dir).createDirectories();
        const std::string path = dir + "/" + name;
        Poco::Process::launch("import", {"-window", window, path}).wait();
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 3);
        if (!pixels) {
            ADD_FAILURE() << "no picture at " << path;
            return 0;
        }
        int n = 0;
        for (int i = 0; i < w * h; ++i) n += test(pixels + i * 3) ? 1 : 0;
        stbi_image_free(pixels);
        return n;
    }
};

// The dialog's own grey (0.3).
bool DialogGrey(const unsigned char* p) {
    return std::abs(p[0] - 77) <= 3 && std::abs(p[1] - 77) <= 3 && std::abs(p[2] - 77) <= 3;
}
bool White(const unsigned char* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

} // namespace

TEST_F(UpdateDialogPicture, CheckingThenError) {
    mqtest::LoopbackHttpServer server;
    server.Set("/feed", 503, "busy");
    v::EventQueue queue;
    v::Updater updater(&queue, "Moniquor", v::Version(0, 6, 5, 136));
    updater.SetURL(server.Base() + "/feed");
    updater.Check(false);
    ASSERT_EQ(gui->GetModalView(), updater.GetDialog());
    // The outcome waits in the queue: the dialog still shows the spinner and "Cancel".
    Frames(5);
    const int checkingGrey = Shot("update_dialog_checking.png", DialogGrey);
    EXPECT_GT(checkingGrey, 300 * 60);
    const int checkingWhite = Shot("update_dialog_checking.png", White);

    ASSERT_TRUE(FramesUntil([&] {
        queue.Dispatch();
        return updater.GetOutcomeCount() == 1;
    }));
    Frames(5);
    EXPECT_EQ(updater.GetDialogState().kind, v::UpdaterDialogState::Error);
    EXPECT_GT(Shot("update_dialog_error.png", DialogGrey), 300 * 60);
    // The two lines of the message in white, where the spinner was.
    EXPECT_GT(Shot("update_dialog_error.png", White), checkingWhite + 300);
}

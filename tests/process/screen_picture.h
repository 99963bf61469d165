#pragma once

// Pictures of the test's X screen while the program under test draws on it, for tests that wait
// until the window shows what they check.

#include "child_process.h"
#include "wait_until.h"

#include <Poco/File.h>

#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace mqtest {

struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb; // 3 bytes a pixel, rows from the top

    // The window ("root": the whole screen), kept as a PNG at path.
    bool Take(const std::string& path, const std::string& window = "root") {
        width = height = 0;
        rgb.clear();
        if (RunToEnd({"import", "-window", window, path}, std::string()) != 0) return false;
        int channels = 0;
        unsigned char* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
        if (!data) return false;
        rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
        stbi_image_free(data);
        return true;
    }
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    // Pixels in [x0, x1) x [y0, y1) for which the test holds.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(const unsigned char*)>& test) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    // Pixels in the rectangle that differ from the other picture's.
    int Differences(const ScreenPicture& other, int x0, int y0, int x1, int y1) const {
        if (other.width != width || other.height != height) return (x1 - x0) * (y1 - y0);
        return Count(x0, y0, x1, y1, [&](const unsigned char* p) {
            const std::size_t i = static_cast<std::size_t>(p - rgb.data());
            return p[0] != other.rgb[i] || p[1] != other.rgb[i + 1] || p[2] != other.rgb[i + 2];
        });
    }
};

// The folder of the pictures the process tests keep.
inline std::string PictureDir() {
    const std::string dir = std::string(MQ_BINARY_DIR) + "/app_png";
    Poco::File(dir).createDirectories();
    return dir;
}

// Takes pictures of the window into the path until the condition holds for one; false when the
// limit passed first. The picture and its PNG are the last one taken.
inline bool WaitForPicture(ScreenPicture& picture, const std::string& window, const std::string& path,
                           const std::function<bool(const ScreenPicture&)>& condition,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return WaitUntil([&] { return picture.Take(path, window) && condition(picture); }, limit);
}

} // namespace mqtest

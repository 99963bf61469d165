// app.log as a long flood of junk leaves it: the program started with a small rotation size
// (MQ_TEST_LOG_ROTATION), so that the log goes on in its other file every few seconds.
#include "file_lines.h"
#include "moniquor_program.h"
#include "osc_bytes.h"
#include "wait_until.h"
#include "fresh_directory.h"

#include <Poco/File.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

// Junk to the OSC and the Art-Net port, with debug lines on, until the log has gone on in the
// other file three times: both files still begin with the run's start-up lines, and at quit the
// count of lines left out in the last second is written.
TEST(RotatedLogProcess, JunkFloodOverSeveralRotationsKeepsTheRunsStart) {
    const std::string home = mqtest::FreshDirectory();
    unsigned short port = 0;
    {
        Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
        port = probe.address().port();
    }
    mqtest::MoniquorProgram app(home, {{"MQ_TEST_LOG_ROTATION", "16"}},
                                {"--osc.enable=true", "--osc.ip.version=0", "--osc.udp.receive.port=" + std::to_string(port),
                                 "--osc.advertise=DISABLED", "--artnet.enable=true", "--general.debug=true"});
    ASSERT_TRUE(app.WaitFor("Init... DONE!", 60)) << app.Stderr();

    // A bundle whose element runs past its end, and a datagram that is no Art-Net.
    mqtest::OSCBytes osc;
    osc.Str("#bundle").Int(0).Int(1).Int(4096).Str("/x");
    const std::string artNet = "NotArtNet";
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        Poco::Net::DatagramSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
        const Poco::Net::SocketAddress toOSC("127.0.0.1", port), toArtNet("127.0.0.1", 6454);
        while (!stop.load()) {
            for (int i = 0; i < 20; ++i) {
                socket.sendTo(osc.bytes.data(), static_cast<int>(osc.bytes.size()), toOSC);
                socket.sendTo(artNet.data(), static_cast<int>(artNet.size()), toArtNet);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    const std::string conf = home + "/.Moniquor";
    const std::string heading = "][N][v.App] The log goes on in this file; first, the lines this run started with:";
    // Each time the log goes on in the other file, that file starts anew: app.log.0 appears, or
    // the file gets another inode or shrinks.
    const std::string files[] = {conf + "/app.log", conf + "/app.log.0"};
    struct stat seen[2] = {};
    bool known[2] = {false, false};
    int rotations = 0;
    const bool rotated = mqtest::WaitUntil(
        [&] {
            for (int i = 0; i < 2; ++i) {
                struct stat st;
                if (stat(files[i].c_str(), &st) != 0) continue;
                const bool anew = known[i] ? st.st_ino != seen[i].st_ino || st.st_size < seen[i].st_size : i == 1;
                if (anew) ++rotations;
                seen[i] = st;
                known[i] = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return rotations >= 3;
        },
        std::chrono::seconds(240));
    // Quit while the flood goes on.
    EXPECT_EQ(app.Stop(), 0) << app.Stderr();
    stop.store(true);
    sender.join();
    ASSERT_TRUE(rotated) << rotations << " rotations";

    std::string current;
    bool oscLines = false, artNetLines = false;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::vector<std::string> lines = mqtest::FileLines(name);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(heading), std::string::npos) << lines[0];
        // The start-up lines, up to the end of the start, are there again.
        std::size_t end = 0;
        while (end < lines.size() && lines[end].find("][N][v.App] End of the lines this run started with.") == std::string::npos)
            ++end;
        ASSERT_LT(end, lines.size());
        const std::vector<std::string> start(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(end));
        EXPECT_TRUE(Has(start, "][N][v.App] APP NAME         : 'Moniquor'"));
        EXPECT_TRUE(Has(start, "][D][mq] Enabled debug logging."));
        EXPECT_TRUE(Has(start, "][N][v.App] Init... DONE!"));
        oscLines = oscLines || Has(lines, " lines about OSC datagrams");
        artNetLines = artNetLines || Has(lines, "][D][v.ArtNetController] Malformed packet received from '127.0.0.1:");
        if (Has(lines, "][N][v.App] Calling exit()...")) current = name;
    }
    // What filled the files.
    EXPECT_TRUE(oscLines);
    EXPECT_TRUE(artNetLines);
    // The last count left out comes between the exit's first and last lines.
    ASSERT_FALSE(current.empty());
    const std::vector<std::string> lines = mqtest::FileLines(current);
    std::size_t exit = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("][N][v.App] Exit...") != std::string::npos && lines[i].find("DONE") == std::string::npos) exit = i;
    ASSERT_LT(exit, lines.size());
    const std::vector<std::string> quit(lines.begin() + static_cast<std::ptrdiff_t>(exit), lines.end());
    EXPECT_TRUE(Has(quit, "][W][v.App] Too many lines, left out: ")) << quit.size() << " lines at quit";
    Poco::File(home).remove(true);
}

}  // namespace MQ_TEST_FILE

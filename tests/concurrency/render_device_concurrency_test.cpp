/*
 * Races eight threads for the default render device over twenty rounds, resetting the fakes each
 * round, and checks that the factory ran once and every thread got the same device.
 */
#include "render_fakes.h"

#include "v/v_RenderDevice.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace MQ_TEST_FILE {

using fakes::Factory;

// Threads racing for the first device get one device, made once.
TEST(RenderDeviceConcurrency, RacingRequestsCreateOneDevice) {
    for (int round = 0; round < 20; ++round) {
        fakes::ResetDevices();
        Factory("FAKE").enabled = true;
        v::RenderDevicePreferenceList = {"FAKE"};
        std::vector<v::RenderDevice*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&seen, i] {
                seen[i] = v::RenderDevice::GetDefaultRenderDevice(i % 2 == 0);
                // If the first call gives null, the thread asks again with true, so every slot
                // should end on the shared device.
                if (!seen[i]) seen[i] = v::RenderDevice::GetDefaultRenderDevice(true);
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(Factory("FAKE").calls, 1);
        ASSERT_NE(seen[0], nullptr);
        for (v::RenderDevice* d : seen) EXPECT_EQ(d, seen[0]);
    }
    fakes::ResetDevices();
}

}  // namespace MQ_TEST_FILE

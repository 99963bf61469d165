#include <gtest/gtest.h>

#include <Poco/File.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// A shard's variables go once GoogleTest has chosen the shard's tests: a copy of this binary that a
// test starts (a child that runs the tests its filter names) must run them all.
class ForgetShard : public ::testing::Environment {
public:
    void SetUp() override {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ForgetShard);
    // Tests that create the application object in this process get a home of their own, so they
    // never read or write the real configuration directory.
    std::string home = "/tmp/mq-test-home-XXXXXX";
    const bool own = mkdtemp(&home[0]) != nullptr;
    if (own) setenv("HOME", home.c_str(), 1);
    const int rc = RUN_ALL_TESTS();
    if (own) {
        try {
            Poco::File(home).remove(true);
        } catch (...) {
        }
    }
    return rc;
}

#include <gtest/gtest.h>

#include <Poco/File.h>
#include <Poco/Path.h>

#include <cstdlib>
#include <string>
#include <utility>

#include <sys/stat.h>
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
    const bool ownHome = mkdtemp(&home[0]) != nullptr;
    if (ownHome) setenv("HOME", home.c_str(), 1);
    // Temporary names made from the process id (Poco::TemporaryFile's) come round again once process
    // ids do, and would then meet what an earlier test process left: each process gets a temporary
    // folder of its own. Like /tmp, any user may use it: tests run copies as another user.
    std::string tmp = Poco::Path::temp() + "mq-test-tmp-XXXXXX";
    const bool ownTmp = mkdtemp(&tmp[0]) != nullptr;
    if (ownTmp && chmod(tmp.c_str(), 01777) == 0) setenv("TMPDIR", tmp.c_str(), 1);
    const int rc = RUN_ALL_TESTS();
    for (const auto& own : {std::make_pair(ownHome, home), std::make_pair(ownTmp, tmp)}) {
        if (!own.first) continue;
        try {
            Poco::File(own.second).remove(true);
        } catch (...) {
        }
    }
    return rc;
}

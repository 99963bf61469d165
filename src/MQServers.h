#pragma once

#include <string>

// A server address of the build, or for tests a loopback address from the environment.
struct MQServerAddress {
    std::string address;
    // True when the address came from the environment (an http or https address on 127.0.0.1,
    // ::1 or localhost).
    bool loopbackOverride = false;
};

// The build setting, unless the environment variable holds a loopback address; any other value
// of the variable is logged and ignored.
MQServerAddress MQGetServerAddress(const std::string& buildSetting, const char* environmentName);

// The update server: build setting MQ_UPDATE_SERVER, environment MQ_TEST_UPDATE_SERVER.
MQServerAddress MQGetUpdateServer();
// The statistics server: build setting MQ_USAGE_STATS_SERVER, environment
// MQ_TEST_USAGE_STATS_SERVER.
MQServerAddress MQGetUsageStatsServer();

// Splits "scheme://host[:port][/...]" into "scheme://host" and the port (443 for https and 80
// for http when none is written). False for an address without http or https scheme or host.
bool MQSplitServerAddress(const std::string& address, std::string& hostUrl, int& port);

// True for 127.0.0.1 (any 127.x.y.z), ::1 and localhost.
bool MQIsLoopbackHost(const std::string& host);

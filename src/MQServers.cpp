/*
 * Chooses each server address: the build setting, or for tests an environment variable, which wins
 * only when it holds an http or https address on a loopback host. MQSplitServerAddress parses with
 * Poco::URI, MQIsLoopbackHost checks the host text, and MQGetServerAddress combines the two and
 * marks when the override was taken.
 */
#include "MQServers.h"

#include "v/v_Log.h"

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#ifndef MQ_UPDATE_SERVER
#define MQ_UPDATE_SERVER ""
#endif
#ifndef MQ_USAGE_STATS_SERVER
#define MQ_USAGE_STATS_SERVER ""
#endif

bool MQIsLoopbackHost(const std::string& host) {
    // Case is folded first, so "LOCALHOST" matches; the 127 test looks only at the text prefix, so
    // any host text starting with "127." counts.
    const std::string h = Poco::toLower(host);
    return h == "localhost" || h == "::1" || h == "[::1]" || h.rfind("127.", 0) == 0;
}

bool MQSplitServerAddress(const std::string& address, std::string& hostUrl, int& port) {
    try {
        Poco::URI uri(address);
        const std::string scheme = Poco::toLower(uri.getScheme());
        if ((scheme != "http" && scheme != "https") || uri.getHost().empty()) return false;
        std::string host = uri.getHost();
        if (host.find(':') != std::string::npos) host = "[" + host + "]";
        hostUrl = scheme + "://" + host;
        port = uri.getPort();
        // Poco fills in the scheme's default port when none is written, so a zero here means the
        // split fails.
        return port != 0;
    } catch (const Poco::Exception&) {
        return false;
    }
}

MQServerAddress MQGetServerAddress(const std::string& buildSetting, const char* environmentName) {
    MQServerAddress result;
    result.address = buildSetting;
    const std::string value = Poco::Environment::get(environmentName, "");
    if (value.empty()) return result;
    std::string hostUrl;
    int port = 0;
    bool loopback = false;
    try {
        // The host is read again from the URI because hostUrl may carry the added brackets, and
        // "::1" matches only in that bare form; a parse exception leaves loopback false.
        loopback = MQSplitServerAddress(value, hostUrl, port) && MQIsLoopbackHost(Poco::URI(value).getHost());
    } catch (const Poco::Exception&) {
    }
    if (!loopback) {
        V_LOG_WARNING(v::GetLogger("mq"),
                      Poco::format("Ignoring %s: only http or https addresses on the loopback host are taken.",
                                   std::string(environmentName)));
        return result;
    }
    result.address = value;
    result.loopbackOverride = true;
    return result;
}

MQServerAddress MQGetUpdateServer() { return MQGetServerAddress(MQ_UPDATE_SERVER, "MQ_TEST_UPDATE_SERVER"); }

MQServerAddress MQGetUsageStatsServer() {
    return MQGetServerAddress(MQ_USAGE_STATS_SERVER, "MQ_TEST_USAGE_STATS_SERVER");
}

#pragma once

// A private D-Bus system bus and an Avahi daemon for tests. The bus listens on a socket in a
// temporary directory (clients find it through DBUS_SYSTEM_BUS_ADDRESS); the daemon runs in a
// network namespace of its own with a veth pair (mq0, 10.77.0.1/24) and a private /run, so it
// never touches the machine's network or another daemon. It publishes only IPv4 addresses: the
// veth's IPv6 link-local address, ready at a time of its own, would otherwise compete with them.

#include "../net/net_test_util.h"
#include "child_process.h"

#include <Poco/File.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace mqtest {

class AvahiTestDaemon {
public:
    AvahiTestDaemon() = default;
    AvahiTestDaemon(const AvahiTestDaemon&) = delete;
    AvahiTestDaemon& operator=(const AvahiTestDaemon&) = delete;
    ~AvahiTestDaemon() { Stop(); }

    // Starts the bus and the daemon and waits until the daemon answers. Returns false with
    // skipReason set when the system allows no network namespace; raises when anything else
    // goes wrong.
    bool Start(std::string& skipReason) {
        char pattern[] = "/tmp/mq-avahi-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        const std::string socket = dir + "/bus.sock";
        busAddress = "unix:path=" + socket;
        WriteFile(dir + "/bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n  <type>system</type>\n  <listen>unix:path=" + socket + "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n    <allow user=\"*\"/>\n"
                  "    <allow own=\"*\"/>\n    <allow send_type=\"method_call\"/>\n"
                  "    <allow send_type=\"signal\"/>\n    <allow send_type=\"method_return\"/>\n"
                  "    <allow send_type=\"error\"/>\n    <allow receive_type=\"method_call\"/>\n"
                  "    <allow receive_type=\"signal\"/>\n    <allow receive_type=\"method_return\"/>\n"
                  "    <allow receive_type=\"error\"/>\n  </policy>\n</busconfig>\n");
        WriteFile(dir + "/avahi.conf",
                  "[server]\nhost-name=mq-test\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=mq0\n"
                  "enable-dbus=yes\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\n"
                  "publish-workstation=no\npublish-aaaa-on-ipv4=no\n[reflector]\n[rlimits]\n");

        if (!bus.Start({"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork"}, dir + "/bus.log"))
            throw std::runtime_error("cannot start dbus-daemon");
        if (!WaitUntil([&] { return Poco::File(socket).exists(); }))
            throw std::runtime_error("the test bus did not come up: " + bus.Output());

        std::string ownNamespace = NamespaceOfThisThread();
        std::string failure;
        const bool ran = RunInNetworkNamespace(
            [&] {
                if (NamespaceOfThisThread() == ownNamespace || ownNamespace.empty()) {
                    failure = "not inside a namespace of its own; the daemon is not started";
                    return;
                }
                // The daemon keeps its pid file and socket under /run: a private /run lets it
                // run beside a daemon of the machine.
                daemon.Start({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                              "mount -t tmpfs tmpfs /run && mkdir -p /run/avahi-daemon && "
                              "exec avahi-daemon --no-drop-root --no-chroot --no-rlimits -f \"$1\"",
                              "sh", dir + "/avahi.conf"},
                             dir + "/avahi.log", {{"DBUS_SYSTEM_BUS_ADDRESS", busAddress}});
            },
            skipReason);
        if (!ran) return false;
        if (!failure.empty()) throw std::runtime_error(failure);
        if (!daemon.Running()) throw std::runtime_error("cannot start avahi-daemon");
        bool ended = false;
        const bool up = WaitUntil(
            [&] {
                ended = daemon.Wait(std::chrono::milliseconds(0));
                return ended || RunToEnd({"avahi-browse", "-t", "-p", "_mqprobe._udp"}, std::string(), nullptr,
                                         std::chrono::seconds(10), {{"DBUS_SYSTEM_BUS_ADDRESS", busAddress}}) == 0;
            },
            std::chrono::seconds(30));
        const std::string log = daemon.Output();
        // A system that allows network namespaces but no private mount namespace.
        if (ended && (log.rfind("unshare: ", 0) == 0 || log.rfind("mount: ", 0) == 0)) {
            skipReason = "no private mount namespace for the daemon: " + log;
            return false;
        }
        if (!up || ended) throw std::runtime_error("avahi-daemon did not come up: " + log);
        return true;
    }

    // Stops the daemon, then the bus, and removes the directory.
    void Stop() {
        daemon.Stop();
        bus.Stop();
        if (!dir.empty()) {
            try {
                Poco::File(dir).remove(true);
            } catch (...) {
            }
            dir.clear();
        }
    }

    const std::string& BusAddress() const { return busAddress; }
    const std::string& Directory() const { return dir; }
    std::string DaemonLog() const { return daemon.Output(); }

private:
    static void WriteFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string NamespaceOfThisThread() {
        char buffer[128] = {0};
        const ssize_t n = readlink("/proc/thread-self/ns/net", buffer, sizeof(buffer) - 1);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    std::string dir;
    std::string busAddress;
    ChildProcess bus;
    ChildProcess daemon;
};

} // namespace mqtest

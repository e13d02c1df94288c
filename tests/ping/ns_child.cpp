// The test program's second role: one ping scenario run inside namespaces made for it.
#include "ns_child.h"

#include "components/ping/icmp_helper_client.h"
#include "components/ping/icmp_packet.h"
#include "components/ping/icmp_ping_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nschild {
namespace {

std::mutex printLock;

void say(const QString &line)
{
    std::lock_guard<std::mutex> lock(printLock);
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

int fail(const QString &why)
{
    say(QStringLiteral("setup-failed ") + why + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
    return 2;
}

bool writeFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return ok;
}

// Takes CAP_NET_RAW away for good: from the bounding set and from this process.
bool dropNetRaw()
{
    if (::prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << (CAP_NET_RAW % 32);
    auto &word = data[CAP_NET_RAW / 32];
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Points the resolver at 127.0.0.1:53, where nothing listens ("refuse") or a socket
// swallows every query ("blackhole").
bool divertResolver(const QString &mode, int &holdFd)
{
    char path[] = "/tmp/romaris-ping-resolv-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return false;
    const std::string text = "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const bool mounted = written && ::mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);
    if (!mounted)
        return false;
    if (mode == QLatin1String("blackhole")) {
        holdFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (holdFd < 0 || ::bind(holdFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
    }
    return true;
}

// Replaces /etc/hosts with names that exist only in this namespace.
bool divertHosts()
{
    char path[] = "/tmp/romaris-ping-hosts-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return false;
    const std::string text =
        "127.0.0.1 localhost\n"
        "127.0.0.1 xn--wgv71a119e.jp\n"   // 日本語.jp
        "2001:db8::1 dual.test\n"          // no IPv6 route to it in the namespace
        "127.0.0.1 dual.test\n"
        "::1 v6only.test\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    const bool mounted = written && ::mount(path, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0;
    ::unlink(path);
    return mounted;
}

sockaddr_in loopback(std::uint32_t host)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    return address;
}

void setChecksum(std::vector<std::uint8_t> &icmpMessage)
{
    icmpMessage[2] = icmpMessage[3] = 0;
    const std::uint16_t sum = icmp::checksum(icmpMessage.data(), icmpMessage.size());
    icmpMessage[2] = std::uint8_t(sum >> 8);
    icmpMessage[3] = std::uint8_t(sum);
}

// Waits for the control's echo request on a raw socket and answers it with forged packets.
void injector(int rawFd, int otherFd, QString mode)
{
    std::vector<std::uint8_t> ipHeader, request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (request.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd waiter{rawFd, POLLIN, 0};
        if (::poll(&waiter, 1, 100) <= 0)
            continue;
        std::uint8_t buffer[2048];
        const ssize_t length = ::recv(rawFd, buffer, sizeof buffer, 0);
        if (length < 20)
            continue;
        const std::size_t ihl = std::size_t(buffer[0] & 0x0f) * 4;
        if (std::size_t(length) < ihl + icmp::headerSize + icmp::tokenSize || buffer[ihl] != 8)
            continue;
        ipHeader.assign(buffer, buffer + ihl);
        request.assign(buffer + ihl, buffer + length);
    }
    if (request.empty()) {
        say(QStringLiteral("injector saw no request"));
        return;
    }
    const sockaddr_in target = loopback(INADDR_LOOPBACK);
    auto send = [&](int fd, const std::vector<std::uint8_t> &packet) {
        ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&target), sizeof target);
    };
    if (mode == QLatin1String("unreachable")) {
        std::vector<std::uint8_t> error{3, 1, 0, 0, 0, 0, 0, 0}; // host unreachable
        error.insert(error.end(), ipHeader.begin(), ipHeader.end());
        error.insert(error.end(), request.begin(), request.end());
        setChecksum(error);
        send(rawFd, error);
        say(QStringLiteral("injected unreachable"));
        return;
    }
    std::vector<std::uint8_t> reply = request;
    reply[0] = 0;
    setChecksum(reply);
    std::vector<std::uint8_t> badChecksum = reply;
    badChecksum[3] ^= 0x5a;
    std::vector<std::uint8_t> foreignToken = reply;
    foreignToken[icmp::headerSize + 3] ^= 0xff;
    setChecksum(foreignToken);
    send(rawFd, badChecksum);
    send(rawFd, foreignToken);
    send(otherFd, reply); // from 127.0.0.2
    say(QStringLiteral("injected forged"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    say(QStringLiteral("injected good"));
    send(rawFd, reply);
}

QString kindName(IcmpPingControl::SocketKind kind)
{
    switch (kind) {
    case IcmpPingControl::SocketKind::Datagram: return QStringLiteral("datagram");
    case IcmpPingControl::SocketKind::Raw: return QStringLiteral("raw");
    case IcmpPingControl::SocketKind::None: break;
    }
    return QStringLiteral("none");
}

} // namespace

int run(int argc, char **argv)
{
    QHash<QString, QString> config;
    for (const QString &pair : QString::fromUtf8(qgetenv(configVariable)).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        config.insert(pair.left(equals), pair.mid(equals + 1));
    }
    const QString sockets = config.value(QStringLiteral("sockets"), QStringLiteral("raw"));
    const QString address = config.value(QStringLiteral("address"));
    const QString inject = config.value(QStringLiteral("inject"));

    if (!loopbackUp())
        return fail(QStringLiteral("loopback up"));
    int resolverFd = -1;
    const QString dns = config.value(QStringLiteral("dns"));
    if (!dns.isEmpty() && !divertResolver(dns, resolverFd))
        return fail(QStringLiteral("resolver"));
    if (config.value(QStringLiteral("hosts")) == QLatin1String("1") && !divertHosts())
        return fail(QStringLiteral("hosts"));
    if (config.contains(QStringLiteral("locale")))
        ::setenv("LC_ALL", config.value(QStringLiteral("locale")).toLocal8Bit().constData(), 1);
    if (sockets == QLatin1String("dgram")) {
        const std::string range = std::to_string(::getgid()) + ' ' + std::to_string(::getgid());
        if (!writeFile("/proc/sys/net/ipv4/ping_group_range", range))
            return fail(QStringLiteral("ping_group_range"));
    }
    if (config.value(QStringLiteral("silent")) == QLatin1String("1")) {
        if (!writeFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1"))
            return fail(QStringLiteral("icmp_echo_ignore_all"));
        if (!writeFile("/proc/sys/net/ipv6/icmp/echo_ignore_all", "1")) {
            if (address.contains(QLatin1Char(':'))) {
                say(QStringLiteral("skip net.ipv6.icmp.echo_ignore_all is not available on this kernel"));
                return 0;
            }
        }
    }

    int rawFd = -1, otherFd = -1;
    if (!inject.isEmpty()) {
        rawFd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        otherFd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        const sockaddr_in other = loopback(0x7f000002);
        if (rawFd < 0 || otherFd < 0 || ::bind(otherFd, reinterpret_cast<const sockaddr *>(&other), sizeof other) != 0)
            return fail(QStringLiteral("injector sockets"));
    }
    if (sockets != QLatin1String("raw")) {
        if (!dropNetRaw())
            return fail(QStringLiteral("dropping CAP_NET_RAW"));
        const int probe = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (probe >= 0) {
            ::close(probe);
            errno = 0;
            return fail(QStringLiteral("raw sockets still allowed"));
        }
    }

    QCoreApplication app(argc, argv);
    const int timeout = config.value(QStringLiteral("timeout"), QStringLiteral("3000")).toInt();
    std::thread injectorThread;
    {
        IcmpPingControl control(timeout);
        if (config.contains(QStringLiteral("lookup")))
            control.setLookupLimit(config.value(QStringLiteral("lookup")).toInt());
        QElapsedTimer clock;
        // With "again", the first end starts one more test of the same address.
        const bool again = config.value(QStringLiteral("again")) == QLatin1String("1");
        int ends = 0;
        QObject::connect(&control, &PingControl::Reply, &app, [](const QString &from, int ttl, int) {
            say(QStringLiteral("reply %1 %2").arg(from).arg(ttl));
        });
        QObject::connect(&control, &PingControl::TestEnd, &app, [&](int code) {
            say(QStringLiteral("end %1").arg(code));
            say(QStringLiteral("elapsed %1").arg(clock.elapsed()));
            say(QStringLiteral("kind ") + kindName(control.lastSocketKind()));
            say(QStringLiteral("reason ") + control.lastFailureReason());
            say(QStringLiteral("permission ") + control.permissionProblem());
            if (again && ++ends == 1) {
                control.StartTest(address);
                return;
            }
            // Late signals (a second end, a stray reply) would show up in this grace period.
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
        });
        if (!inject.isEmpty())
            injectorThread = std::thread(injector, rawFd, otherFd, inject);
        // Fills the lookups in flight with names the silent resolver never answers; their
        // tests end early, their lookups stay.
        IcmpPingControl flooder(timeout);
        flooder.setLookupLimit(100);
        const int flood = config.value(QStringLiteral("flood")).toInt();
        for (int i = 0; i < flood; ++i)
            flooder.StartTest(QStringLiteral("flood-%1.test").arg(i));
        if (flood > 0)
            say(QStringLiteral("in-flight %1").arg(IcmpPingControl::lookupsInFlight()));
        clock.start();
        control.StartTest(address);
        // Kills the ICMP helper while the test waits for its answer.
        if (config.contains(QStringLiteral("killhelper"))) {
            QTimer::singleShot(config.value(QStringLiteral("killhelper")).toInt(), &app, [] {
                QString problem;
                bool denied = false;
                if (IcmpHelperClient *helper = IcmpHelperClient::shared(&problem, &denied)) {
                    say(QStringLiteral("killed helper"));
                    ::kill(pid_t(helper->pid()), SIGKILL);
                }
            });
        }
        if (config.contains(QStringLiteral("quit")))
            QTimer::singleShot(config.value(QStringLiteral("quit")).toInt(), &app, &QCoreApplication::quit);
        QTimer::singleShot(timeout + control.lookupLimit() + 5000, &app, [] {
            say(QStringLiteral("gave up waiting"));
            QCoreApplication::quit();
        });
        app.exec();
        say(QStringLiteral("wakeups %1").arg(control.socketWakeups()));
    }
    if (injectorThread.joinable())
        injectorThread.join();
    say(QStringLiteral("returned from main"));
    return 0;
}

} // namespace nschild

// The metrics' cost: processor time per recorded test and per rendered exposition at 1 and
// 32 targets, and the longest stall of the event loop (a 1 ms heartbeat) while the server
// answers scrapes and hostile clients, beside the same heartbeat with no server at all.
#include "components/metrics/metrics_registry.h"
#include "components/metrics/metrics_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The longest gap between 1 ms heartbeats while `work` runs for `ms`, in milliseconds.
double longestStall(int ms, const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    heartbeat.start(1);
    QTimer::singleShot(0, work);
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return double(longest) / 1e6;
}

int openConnection(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    return fd;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &limit);

    // Recording: the figures of one test of one of the targets.
    for (const int targets : {1, 32}) {
        metrics::MetricsRegistry registry;
        QStringList names;
        for (int i = 0; i < targets; ++i)
            names << QStringLiteral("192.0.2.%1").arg(i + 1);
        constexpr int tests = 1000000;
        double start = processorSeconds();
        for (int i = 0; i < tests; ++i)
            registry.record(names[i % targets], metrics::Sample{i % 10 != 0, 200 + i % 5000, 64});
        const double perTest = (processorSeconds() - start) / tests * 1e6;
        constexpr int renders = 2000;
        qsizetype bytes = 0;
        start = processorSeconds();
        for (int i = 0; i < renders; ++i)
            bytes += registry.render().size();
        const double perRender = (processorSeconds() - start) / renders * 1e3;
        std::printf("%2d target(s): %.3f µs processor time per recorded test; %.3f ms per exposition of %lld bytes\n", targets,
                    perTest, perRender, static_cast<long long>(bytes / renders));
    }

    // Stalls: nothing, then scrapes of 32 targets every 10 ms with hostile clients at once.
    metrics::MetricsRegistry registry;
    for (int i = 0; i < 32; ++i)
        registry.record(QStringLiteral("192.0.2.%1").arg(i + 1), metrics::Sample{true, 250, 64});
    const double idle = longestStall(3000, [] {});
    metrics::MetricsServer server([&registry] { return registry.render(); }, 1000);
    metrics::Endpoint endpoint;
    endpoint.address = QHostAddress(QHostAddress::LocalHost);
    if (!server.listen(endpoint).isEmpty()) {
        std::printf("the server cannot listen on 127.0.0.1\n");
        return 1;
    }
    const quint16 port = server.port();
    // The clients run on a thread of their own, as other processes would: the loop measured
    // is the server's alone.
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    std::thread clients;
    const double busy = longestStall(3000, [&] {
        clients = std::thread([port, &answered, &done] {
            std::vector<int> held;
            held.push_back(openConnection(port)); // silent
            const int large = openConnection(port);
            held.push_back(large);
            ::usleep(20000);
            const QByteArray megabyte(1 << 20, 'x');
            (void)::send(large, megabyte.constData(), std::size_t(megabyte.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            for (int i = 0; i < 1000; ++i)
                held.push_back(openConnection(port));
            // 200 scrapes 10 ms apart, each on a blocking connection of its own.
            const QByteArray request("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
            for (int round = 0; round < 200; ++round) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                timeval limit{0, 500000};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                    && ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) > 0) {
                    char buffer[65536];
                    ssize_t got = 0;
                    qsizetype total = 0;
                    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                        total += got;
                    if (total > 40000)
                        ++answered;
                }
                ::close(fd);
                ::usleep(10000);
            }
            for (const int fd : held)
                ::close(fd);
            done = true;
        });
    });
    // The server keeps serving until the clients are through.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    clients.join();
    std::printf("longest event-loop stall: %.2f ms with no server; %.2f ms serving 32 targets every 10 ms beside a silent "
                "client, 1 MB of request and 1,000 connections (%lld of 200 scrapes answered in full)\n",
                idle, busy, static_cast<long long>(answered.load()));
    return 0;
}

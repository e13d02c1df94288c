// Benchmark: 200 sequential tests of the ping control to 127.0.0.1 beside iputils' ping.
#include "components/ping/icmp_ping_control.h"
#include "helper_cpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

double seconds(const rusage &usage)
{
    // User plus system processor time of one rusage snapshot, in seconds; the two sides are
    // subtracted to get the time spent between them.
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// Takes the vector by value so sorting leaves the caller's data alone; -1 marks an empty set. For
// an even count it averages the two middle values: {1, 2, 3, 4} gives middle 2 and (2 + 3) / 2 =
// 2.5; for {1, 5, 9} it returns values[1] = 5.
double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The same count sets both the number of control tests and `ping -c`, so the two medians come
    // from equal sample sizes.
    constexpr int count = 200;
    const QString target = QStringLiteral("127.0.0.1");

    IcmpPingControl control(1000);
    std::vector<double> reportedMs, wallMs;
    QList<int> codes;
    QElapsedTimer wall, loop;
    loop.start();

    // A 1 ms heartbeat: any gap beyond its interval is time the event loop could not run.
    qint64 lastBeat = -1, longestStallNs = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = loop.nsecsElapsed();
        // The first beat only sets lastBeat. After that, beats 3.5 ms apart record a 2.5 ms stall.
        // A gap shorter than 1 ms gives a negative value, which never beats the running maximum of
        // zero.
        if (lastBeat >= 0)
            longestStallNs = std::max(longestStallNs, now - lastBeat - 1000000);
        lastBeat = now;
    });

    QObject::connect(&control, &PingControl::Reply, [&](const QString &, int, int ms) { reportedMs.push_back(ms); });
    QStringList failures; // each distinct reason of a test that did not end 0
    // Failure reasons are kept once each as "code reason" text, so 200 identical timeouts print
    // one line.
    QObject::connect(&control, &NumberedPingControl::TestOutcome,
                     [&](quint64, int code, const QString &, int, qint64, const QString &reason) {
                         const QString text = QStringLiteral("%1 %2").arg(code).arg(reason);
                         if (code != 0 && !failures.contains(text))
                             failures << text;
                     });
    // Each TestEnd both records the finished test and starts the next, so tests run strictly one
    // after another. The wall timer is restarted just before StartTest so each sample covers
    // exactly one StartTest to TestEnd span.
    QObject::connect(&control, &PingControl::TestEnd, [&](int code) {
        wallMs.push_back(wall.nsecsElapsed() / 1e6);
        codes << code;
        // After the 200th result the heartbeat stops and exec() returns; no further test is
        // started.
        if (int(codes.size()) == count) {
            heartbeat.stop();
            QCoreApplication::quit();
            return;
        }
        wall.restart();
        control.StartTest(target);
    });
    rusage selfBefore{};
    getrusage(RUSAGE_SELF, &selfBefore);
    QElapsedTimer runWall;
    runWall.start();
    // Deferred until the event loop runs, so the heartbeat and the first test begin together under
    // a live loop.
    QTimer::singleShot(0, [&] {
        heartbeat.start();
        wall.start();
        control.StartTest(target);
    });
    app.exec();
    const double ourRunSeconds = runWall.nsecsElapsed() / 1e9;
    rusage selfAfter{};
    getrusage(RUSAGE_SELF, &selfAfter);
    const double ourCpu = seconds(selfAfter) - seconds(selfBefore);
    // Helper processor time is added only when the control used raw sockets; on a datagram socket
    // it counts as 0.
    const bool helper = control.lastSocketKind() == IcmpPingControl::SocketKind::Raw;
    const double helperCpu = helper ? helperCpuSeconds() : 0;

    // The baseline, in the same run.
    rusage childrenBefore{};
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so the
    // before/after difference is ping's processor time.
    getrusage(RUSAGE_CHILDREN, &childrenBefore);
    QElapsedTimer pingWall;
    pingWall.start();
    QProcess ping;
    ping.start(QStringLiteral("ping"), {QStringLiteral("-n"), QStringLiteral("-c"), QString::number(count),
                                        QStringLiteral("-i"), QStringLiteral("0.01"), target});
    ping.waitForFinished(60000);
    const double pingSeconds = pingWall.nsecsElapsed() / 1e9;
    rusage childrenAfter{};
    getrusage(RUSAGE_CHILDREN, &childrenAfter);
    const double pingCpu = seconds(childrenAfter) - seconds(childrenBefore);
    const QString output = QString::fromUtf8(ping.readAllStandardOutput());
    std::vector<double> pingMs;
    // Every reply line's round trip is collected. If none match, pingMs stays empty and its median
    // is -1.
    const QRegularExpression timePattern(QStringLiteral("time=([0-9.]+) ms"));
    for (auto it = timePattern.globalMatch(output); it.hasNext();)
        pingMs.push_back(it.next().captured(1).toDouble());

    const auto kind = helper ? "through the ICMP helper (raw sockets)" : "on a datagram socket";
    const int ok = int(std::count(codes.begin(), codes.end(), 0));
    const double ourWall = median(wallMs), theirRtt = median(pingMs);
    std::printf("ping bench: %d tests to %s, one after another (control %s)\n", count, qPrintable(target), kind);
    std::printf("  control   tests ended 0: %d/%d\n", ok, int(codes.size()));
    for (const QString &failure : failures)
        std::printf("  control   a test ended %s\n", qPrintable(failure));
    std::printf("  control   median Reply time (whole ms):       %8.3f ms\n", median(reportedMs));
    std::printf("  control   median wall StartTest -> TestEnd:   %8.3f ms\n", ourWall);
    std::printf("  iputils   median rtt (ping -c %d -i 0.01):   %8.3f ms  (%d replies)\n", count, theirRtt, int(pingMs.size()));
    std::printf("  wall - iputils rtt:                           %8.3f ms  (goal <= 1 ms)\n", ourWall - theirRtt);
    // The ratio prints 0 when ping gave no round trips, instead of dividing by -1.
    std::printf("  wall / iputils rtt:                           %8.2f x\n", theirRtt > 0 ? ourWall / theirRtt : 0.0);
    std::printf("  control   wall per test (whole run, helper start included):%8.3f ms\n", ourRunSeconds * 1000 / count);
    std::printf("  iputils   wall per test (ping -i 0.01 waits 10 ms each):      %8.3f ms\n", pingSeconds * 1000 / count);
    std::printf("  control   processor time per test:            %8.3f ms  (program %.3f + helper %.3f)\n",
                (ourCpu + helperCpu) * 1000 / count, ourCpu * 1000 / count, helperCpu * 1000 / count);
    std::printf("  iputils   processor time per test:            %8.3f ms\n", pingCpu * 1000 / count);
    std::printf("  longest event loop stall during the run:      %8.3f ms  (goal <= 5 ms)\n", longestStallNs / 1e6);
    // The exit status is nonzero unless every one of the 200 tests ended with code 0.
    return ok == count ? 0 : 1;
}

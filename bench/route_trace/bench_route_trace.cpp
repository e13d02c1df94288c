// Benchmark of the route trace, each part inside network namespaces of its own:
//  speed  wall time of `romaris3 --route --count 1` to the three-router chain, beside
//         `tracepath -n` and `mtr -n -r -c 1` on the same chain (Debian's iputils-tracepath
//         and mtr-tiny; install them for the benchmark only: apt-get install
//         iputils-tracepath mtr-tiny; a missing one is skipped);
//  stall  the engine tracing 30 hops at the shortest interval for 1,000 rounds: stalls of
//         its event loop beside an idle heartbeat process run at the same time, and
//         resident memory after the first round and at the end.
// Usage: bench_route_trace [RUNS] (runs of each tool for the speed part, default 20).
#include "components/route_trace/route_trace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

long heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// A 1 ms heartbeat: a gap beyond its interval is a stall.
struct StallProbe {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1;
    double worst = 0;
    int over16 = 0;
    std::size_t beats = 0;

    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0) {
                const double ms = std::max<qint64>(0, now - last - 1000000) / 1e6;
                worst = std::max(worst, ms);
                over16 += ms >= 16 ? 1 : 0;
                ++beats;
            }
            last = now;
        });
        clock.start();
        timer.start();
    }
};

// The baseline: the same heartbeat with nothing else to do, until standard input closes.
int heartbeat(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StallProbe probe;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    app.exec();
    std::printf("%zu %.3f %d\n", probe.beats, probe.worst, probe.over16);
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Inside the chain's namespace: each tool in turn, RUNS times, interleaved.
int speed(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    struct Tool {
        QString name;
        QString program;
        QStringList arguments;
        std::vector<double> ms;
        bool missing = false;
        int failures = 0;
    };
    const QString target = QStringLiteral("198.18.0.2");
    std::vector<Tool> tools{
        {QStringLiteral("romaris3 --route --count 1"), QStringLiteral(ROMARIS_EXE),
         {QStringLiteral("--route"), target, QStringLiteral("--count"), QStringLiteral("1")}, {}},
        {QStringLiteral("tracepath -n"), QStringLiteral("tracepath"), {QStringLiteral("-n"), target}, {}},
        {QStringLiteral("mtr -n -r -c 1"), QStringLiteral("mtr"),
         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("-c"), QStringLiteral("1"), target}, {}},
    };
    const QStringList paths{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")};
    for (Tool &tool : tools) {
        if (!tool.program.startsWith(QLatin1Char('/'))) {
            const QString found = QStandardPaths::findExecutable(tool.program, paths);
            tool.missing = found.isEmpty();
            tool.program = found;
        }
    }
    for (int run = 0; run < runs; ++run) {
        for (Tool &tool : tools) {
            if (tool.missing)
                continue;
            QProcess process;
            QElapsedTimer clock;
            clock.start();
            process.start(tool.program, tool.arguments);
            const bool ended = process.waitForFinished(60000);
            const double ms = clock.nsecsElapsed() / 1e6;
            if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
                ++tool.failures;
            tool.ms.push_back(ms);
        }
    }
    std::printf("wall time to the three-router chain (4 hops), %d runs each, milliseconds:\n", runs);
    std::printf("  %-30s %8s %8s %8s\n", "", "median", "best", "worst");
    for (const Tool &tool : tools) {
        if (tool.missing) {
            std::printf("  %-30s skipped: not installed (apt-get install iputils-tracepath mtr-tiny)\n", qPrintable(tool.name));
            continue;
        }
        std::printf("  %-30s %8.1f %8.1f %8.1f%s\n", qPrintable(tool.name), median(tool.ms),
                    *std::min_element(tool.ms.begin(), tool.ms.end()), *std::max_element(tool.ms.begin(), tool.ms.end()),
                    tool.failures ? qPrintable(QStringLiteral("  (%1 runs failed)").arg(tool.failures)) : "");
    }
    if (!tools[0].missing && !tools[1].missing)
        std::printf("  romaris3 / tracepath: %.2f\n", median(tools[0].ms) / median(tools[1].ms));
    if (!tools[0].missing && !tools[2].missing)
        std::printf("  romaris3 / mtr: %.2f\n", median(tools[0].ms) / median(tools[2].ms));
    return 0;
}

// Inside the 30-hop chain: the engine at the shortest interval for 1,000 rounds.
int stall(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess baseline;
    baseline.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--heartbeat")});
    baseline.waitForStarted();

    route_trace::RouteTrace trace;
    route_trace::Settings settings;
    settings.target = QStringLiteral("198.18.30.2");
    settings.maxHops = 30;
    settings.rounds = 1000;
    settings.intervalMs = route_trace::rawMinimumIntervalMs;
    settings.timeoutMs = 2000;
    long rssFirst = -1, heapFirst = -1;
    QEventLoop loop;
    QObject::connect(&trace, &route_trace::RouteTrace::finished, &loop, &QEventLoop::quit);
    QObject::connect(&trace, &route_trace::RouteTrace::updated, &loop, [&] {
        if (rssFirst < 0 && trace.roundsSent() >= 2) {
            rssFirst = rssKiB();
            heapFirst = heapInUseKiB();
        }
    });
    StallProbe probe;
    QElapsedTimer clock;
    clock.start();
    trace.start(settings);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const long rssEnd = rssKiB(), heapEnd = heapInUseKiB();
    probe.timer.stop();
    baseline.closeWriteChannel();
    baseline.waitForFinished(10000);
    const QStringList base = QString::fromUtf8(baseline.readAllStandardOutput()).split(QLatin1Char(' '));

    const std::vector<route_trace::Hop> hops = trace.hops();
    qint64 sent = 0, received = 0;
    for (const route_trace::Hop &hop : hops) {
        sent += hop.sent();
        received += hop.received();
    }
    std::printf("engine, %d hops to the target, %d rounds at %d ms (%s): %.1f s, state: %s\n", trace.targetHop(),
                trace.roundsSent(), trace.settings().intervalMs,
                trace.socketKind() == route_trace::RouteTrace::SocketKind::Helper ? "through the ICMP helper" : "datagram socket",
                seconds, qPrintable(trace.stateSentence()));
    std::printf("  probes answered: %lld of %lld\n", static_cast<long long>(received), static_cast<long long>(sent));
    std::printf("  event-loop stalls   engine: worst %.3f ms, %d of 16 ms or more (%zu beats)\n", probe.worst, probe.over16, probe.beats);
    std::printf("                      idle baseline process: worst %s ms, %s of 16 ms or more (%s beats)\n",
                qPrintable(base.value(1)), qPrintable(base.value(2).trimmed()), qPrintable(base.value(0)));
    std::printf("  resident memory     after round 2: %ld KiB, at the end: %ld KiB (%+ld KiB)\n", rssFirst, rssEnd, rssEnd - rssFirst);
    std::printf("  heap in use         after round 2: %ld KiB, at the end: %ld KiB (%+ld KiB)\n", heapFirst, heapEnd, heapEnd - heapFirst);
    return 0;
}

// Runs this program again inside namespaces of its own, after the chain script.
int inNamespaces(const QString &script, const QStringList &scriptArguments, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString shell = QStringLiteral("script=$1; count=$2; shift 2; sh \"$script\" $count >/dev/null || exit 99; exec \"$@\"");
    process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-rnm"), QStringLiteral("sh"), QStringLiteral("-c"), shell,
                                                         QStringLiteral("sh"), script, scriptArguments.join(QLatin1Char(' ')),
                                                         QCoreApplication::applicationFilePath()}
                      + arguments);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--heartbeat") == 0)
        return heartbeat(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--speed") == 0)
        return speed(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--stall") == 0)
        return stall(argc, argv);
    QCoreApplication app(argc, argv);
    const QString runs = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("20");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("true")});
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0) {
        std::printf("skipped: this machine does not allow user and network namespaces (unshare -rnm)\n");
        return 0;
    }
    const int speedStatus = inNamespaces(QStringLiteral(ROUTE_CHAIN_SCRIPT), {}, {QStringLiteral("--speed"), runs});
    const int stallStatus = inNamespaces(QStringLiteral(LONG_CHAIN_SCRIPT), {QStringLiteral("29")}, {QStringLiteral("--stall")});
    return speedStatus || stallStatus;
}

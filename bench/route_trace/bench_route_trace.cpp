// Benchmark of the route trace, each part inside network namespaces of its own:
//  speed  wall time of `romaris3 --route --count 1` to the three-router chain, through the
//         ICMP helper (a new namespace allows the datagram socket to nobody) and on the
//         datagram socket (allowed to this group for those runs), beside `tracepath -n` and
//         `mtr -n -r -c 1` on the same chain (Debian's iputils-tracepath and mtr-tiny;
//         install them for the benchmark only: apt-get install iputils-tracepath mtr-tiny;
//         a missing one is skipped); then one round measured inside the engine beside the
//         slowest hop's round trip;
//  stall  the engine tracing 30 hops at the shortest interval for 1,000 rounds: stalls of
//         its event loop beside an idle heartbeat process run at the same time, and
//         resident memory after the first round and at the end.
// Usage: bench_route_trace [RUNS [OTHER-ROMARIS3]] (runs of each tool for the speed part,
// default 20; another build of the program, an earlier one for example, is timed beside this
// one through the helper and on the datagram socket).
#include "components/route_trace/route_trace.h"
#include "stall_probe.h"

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

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// Who may open the ICMP datagram socket in this namespace: "1 0" nobody, else a range of groups.
bool setPingGroups(const QByteArray &range)
{
    const int fd = ::open("/proc/sys/net/ipv4/ping_group_range", O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, range.constData(), std::size_t(range.size())) == range.size();
    ::close(fd);
    return ok;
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
        bool datagram = false; // run once the namespace allows the datagram socket to this group
    };
    const QByteArray ownGroup = QByteArray::number(::getgid()) + ' ' + QByteArray::number(::getgid());
    const QString target = QStringLiteral("198.18.0.2");
    const QString other = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    std::vector<Tool> tools{
        {QStringLiteral("romaris3 (ICMP helper)"), QStringLiteral(ROMARIS_EXE),
         {QStringLiteral("--route"), target, QStringLiteral("--count"), QStringLiteral("1")}, {}, false, 0, false},
        {QStringLiteral("romaris3 (datagram socket)"), QStringLiteral(ROMARIS_EXE),
         {QStringLiteral("--route"), target, QStringLiteral("--count"), QStringLiteral("1")}, {}, false, 0, true},
        {QStringLiteral("tracepath -n"), QStringLiteral("tracepath"), {QStringLiteral("-n"), target}, {}, false, 0, false},
        {QStringLiteral("mtr -n -r -c 1"), QStringLiteral("mtr"),
         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("-c"), QStringLiteral("1"), target}, {}, false, 0, false},
    };
    if (!other.isEmpty()) {
        for (const bool datagram : {false, true})
            tools.push_back({QStringLiteral("other romaris3 (%1)").arg(datagram ? QStringLiteral("datagram socket") : QStringLiteral("ICMP helper")),
                             other, tools[0].arguments, {}, false, 0, datagram});
    }
    const QStringList paths{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")};
    for (Tool &tool : tools) {
        if (!tool.program.startsWith(QLatin1Char('/'))) {
            const QString found = QStandardPaths::findExecutable(tool.program, paths);
            tool.missing = found.isEmpty();
            tool.program = found;
        }
    }
    // Each tool in turn, RUNS times, interleaved: first those that the namespace as it was made
    // serves (it allows the datagram socket to nobody: the program goes through the helper),
    // then, once it allows it to this group (a namespace of this user's own cannot take that
    // back), the program on the datagram socket.
    const auto timeRuns = [&](bool datagram) {
        for (int run = 0; run < runs; ++run) {
            for (Tool &tool : tools) {
                if (tool.missing || tool.datagram != datagram)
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
    };
    // One round inside the engine: from its first probe to its last answer, beside the
    // slowest hop's round trip in that round (names are not looked up: they hold no round).
    const auto engineRounds = [&] {
        std::vector<double> roundMs, slowestMs, overMs;
        QString kind;
        for (int run = 0; run < runs; ++run) {
            route_trace::RouteTrace trace;
            trace.setLookupNames(false);
            route_trace::Settings settings;
            settings.target = target;
            settings.rounds = 1;
            QEventLoop loop;
            QObject::connect(&trace, &route_trace::RouteTrace::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
            trace.start(settings);
            loop.exec();
            if (trace.lastRoundNs() < 0 || !trace.targetReplied())
                continue;
            kind = trace.socketKind() == route_trace::RouteTrace::SocketKind::Helper ? QStringLiteral("ICMP helper")
                                                                                      : QStringLiteral("datagram socket");
            double slowest = 0;
            for (const route_trace::Hop &hop : trace.hops())
                slowest = std::max(slowest, hop.statistics.worstUs() / 1000.0);
            roundMs.push_back(trace.lastRoundNs() / 1e6);
            slowestMs.push_back(slowest);
            overMs.push_back(trace.lastRoundNs() / 1e6 - slowest);
        }
        if (roundMs.empty())
            return QByteArray("one round in the engine: no round reached the target\n");
        return QString::asprintf("one round in the engine (%s), %zu rounds: median %.3f ms, worst %.3f ms; the slowest hop's "
                                 "round trip: median %.3f ms; round minus slowest hop: median %.3f ms, worst %.3f ms (goal: "
                                 "under 50 ms)\n",
                                 qPrintable(kind), roundMs.size(), median(roundMs), *std::max_element(roundMs.begin(), roundMs.end()),
                                 median(slowestMs), median(overMs), *std::max_element(overMs.begin(), overMs.end()))
            .toUtf8();
    };
    timeRuns(false);
    const QByteArray helperRounds = engineRounds();
    const bool allowed = setPingGroups(ownGroup);
    QByteArray datagramRounds = "the namespace's ping_group_range could not be set: nothing ran on the datagram socket\n";
    if (allowed) {
        timeRuns(true);
        datagramRounds = engineRounds();
    }
    std::printf("wall time of `--route 198.18.0.2 --count 1` and the tools to the three-router chain (4 hops), "
                "%d runs each, milliseconds:\n", runs);
    std::printf("  %-30s %8s %8s %8s\n", "", "median", "best", "worst");
    for (const Tool &tool : tools) {
        if (tool.missing) {
            std::printf("  %-30s skipped: not installed (apt-get install iputils-tracepath mtr-tiny)\n", qPrintable(tool.name));
            continue;
        }
        if (tool.ms.empty()) {
            std::printf("  %-30s not run\n", qPrintable(tool.name));
            continue;
        }
        std::printf("  %-30s %8.1f %8.1f %8.1f%s\n", qPrintable(tool.name), median(tool.ms),
                    *std::min_element(tool.ms.begin(), tool.ms.end()), *std::max_element(tool.ms.begin(), tool.ms.end()),
                    tool.failures ? qPrintable(QStringLiteral("  (%1 runs failed)").arg(tool.failures)) : "");
    }
    for (std::size_t own = 0; own < 2; ++own) {
        for (std::size_t versus = 2; versus < 4; ++versus) {
            if (!tools[versus].missing && !tools[own].ms.empty())
                std::printf("  %s / %s: %.2f\n", qPrintable(tools[own].name), qPrintable(tools[versus].name),
                            median(tools[own].ms) / median(tools[versus].ms));
        }
        if (tools.size() > 4 + own && !tools[4 + own].ms.empty())
            std::printf("  %s / %s: %.2f\n", qPrintable(tools[own].name), qPrintable(tools[4 + own].name),
                        median(tools[own].ms) / median(tools[4 + own].ms));
    }

    std::printf("%s%s", helperRounds.constData(), datagramRounds.constData());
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
    probe.start();
    QElapsedTimer clock;
    clock.start();
    trace.start(settings);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const long rssEnd = rssKiB(), heapEnd = heapInUseKiB();
    probe.stop();
    baseline.closeWriteChannel();
    baseline.waitForFinished(10000);
    const HeartbeatReport machine(baseline.readAllStandardOutput());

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
    std::printf("  event-loop stalls   engine: worst %.3f ms, %zu of 16 ms or more (%zu beats)\n", probe.worst(),
                probe.longStalls.size(), probe.beats);
    std::printf("                      idle baseline process: %s, %zu of 16 ms or more\n",
                machine.summary.isEmpty() ? "did not report" : machine.summary.constData(), machine.stalls.size());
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
        return heartbeatMain(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--speed") == 0)
        return speed(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--stall") == 0)
        return stall(argc, argv);
    QCoreApplication app(argc, argv);
    const QString runs = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("20");
    const QStringList other = argc >= 3 ? QStringList{QString::fromLocal8Bit(argv[2])} : QStringList{};
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("true")});
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0) {
        std::printf("skipped: this machine does not allow user and network namespaces (unshare -rnm)\n");
        return 0;
    }
    const int speedStatus = inNamespaces(QStringLiteral(ROUTE_CHAIN_SCRIPT), {}, QStringList{QStringLiteral("--speed"), runs} + other);
    const int stallStatus = inNamespaces(QStringLiteral(LONG_CHAIN_SCRIPT), {QStringLiteral("29")}, {QStringLiteral("--stall")});
    return speedStatus || stallStatus;
}

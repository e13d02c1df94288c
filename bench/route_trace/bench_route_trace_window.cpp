// Benchmark of the route trace window frm経路テスト: a 30-hop trace (29 routers and the
// target, made of network namespaces of its own by long_chain.sh) at the shortest interval
// for 1,000 rounds, driven through the window's own controls. It prints the longest stalls
// of the window's thread beside the same heartbeat in an idle process of its own, and the
// resident memory and heap at the start, the middle and the end of the run.
// Usage: bench_route_trace_window [ROUNDS] (default 1000). Runs offscreen unless
// QT_QPA_PLATFORM says otherwise.
#include "components/route_trace/route_trace.h"
#include "windows/route_trace/route_trace_window.h"
#include "stall_probe.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Inside the 30-hop chain: the window traces it.
int inside(int argc, char **argv, int rounds)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto *window = new frm経路テスト(QStringLiteral("198.18.30.2"));
    window->show();
    runFor(300);

    // Cells of the table that changed, counted through the table's own signal.
    int cellChanges = 0;
    QObject::connect(window->lst経路->model(), &QAbstractItemModel::dataChanged, [&] { ++cellChanges; });

    window->spn最大中継数->setValue(30);
    window->spn回数->setValue(rounds);
    window->spn間隔->setValue(window->minimumInterval());
    window->spnタイムアウト->setValue(2000);
    route_trace::RouteTrace &trace = window->trace();
    long rssStart = -1, heapStart = -1, rssMiddle = -1, heapMiddle = -1;
    const int firstMark = std::min(10, rounds), middleMark = std::max(1, rounds / 2);
    QObject::connect(&trace, &route_trace::RouteTrace::updated, [&] {
        if (rssStart < 0 && trace.roundsSent() >= firstMark) {
            rssStart = rssKiB();
            heapStart = heapInUseKiB();
        }
        if (rssMiddle < 0 && trace.roundsSent() >= middleMark) {
            rssMiddle = rssKiB();
            heapMiddle = heapInUseKiB();
        }
    });

    QProcess baseline;
    baseline.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--heartbeat")});
    baseline.waitForStarted();
    runFor(100);
    StallProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    const double startedMs = monotonicMs();
    window->cmd開始->click();
    if (trace.isRunning()) {
        QEventLoop loop;
        QObject::connect(&trace, &route_trace::RouteTrace::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    runFor(50); // the last refresh of the table and chart
    probe.stop();
    const long rssEnd = rssKiB(), heapEnd = heapInUseKiB();
    baseline.closeWriteChannel();
    baseline.waitForFinished(10000);
    const HeartbeatReport machine(baseline.readAllStandardOutput());

    qint64 sent = 0, received = 0;
    for (const route_trace::Hop &hop : trace.hops()) {
        sent += hop.sent();
        received += hop.received();
    }
    std::printf("window frm経路テスト, %d hops to the target, %d rounds at %d ms (%s): %.1f s, state: %s\n",
                trace.targetHop(), trace.roundsSent(), trace.settings().intervalMs,
                trace.socketKind() == route_trace::RouteTrace::SocketKind::Helper ? "through the ICMP helper" : "datagram socket",
                seconds, qPrintable(window->lbl状態->text()));
    std::printf("  probes answered: %lld of %lld; table rows %d; table cell changes seen %d\n", static_cast<long long>(received),
                static_cast<long long>(sent), window->lst経路->rowCount(), cellChanges);
    std::printf("  stalls of the window's thread (1 ms heartbeat): worst %.3f ms, 99th percentile %.3f ms, %zu of 16 ms or more "
                "(%zu beats)\n",
                probe.worst(), probe.percentile(0.99), probe.longStalls.size(), probe.beats);
    for (const auto &[at, ms] : probe.longStalls)
        std::printf("    %.3f ms, ending %.0f ms after the start%s\n", ms, at - startedMs,
                    machine.overlaps(at, ms) ? ", while the idle process stalled too (the machine's)" : "");
    std::printf("  the same heartbeat in an idle process beside it: %s, %zu of 16 ms or more\n",
                machine.summary.isEmpty() ? "did not report" : machine.summary.constData(), machine.stalls.size());
    std::printf("  resident memory  round %d: %ld KiB, round %d: %ld KiB, end: %ld KiB (%+ld KiB from round %d)\n", firstMark,
                rssStart, middleMark, rssMiddle, rssEnd, rssEnd - rssStart, firstMark);
    std::printf("  heap in use      round %d: %ld KiB, round %d: %ld KiB, end: %ld KiB (%+ld KiB from round %d)\n", firstMark,
                heapStart, middleMark, heapMiddle, heapEnd, heapEnd - heapStart, firstMark);
    // What drawing the 30 rows and the chart costs the window's thread, once each.
    QElapsedTimer drawing;
    drawing.start();
    constexpr int draws = 20;
    for (int i = 0; i < draws; ++i) {
        window->lst経路->viewport()->repaint();
        window->cht経路->repaint();
    }
    std::printf("  one drawing of the table (%d rows) and the chart: %.3f ms\n", window->lst経路->rowCount(),
                drawing.nsecsElapsed() / 1e6 / draws);
    window->close();
    delete window;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--heartbeat") == 0)
        return heartbeatMain(argc, argv);
    if (argc >= 3 && qstrcmp(argv[1], "--inside") == 0)
        return inside(argc, argv, std::max(1, atoi(argv[2])));
    QCoreApplication app(argc, argv);
    const QString rounds = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("1000");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("true")});
    if (!probe.waitForFinished(5000) || probe.exitCode() != 0) {
        std::printf("skipped: this machine does not allow user and network namespaces (unshare -rnm)\n");
        return 0;
    }
    // This program again, inside namespaces of its own that hold the 30-hop chain.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString shell = QStringLiteral("script=$1; shift; sh \"$script\" 29 >/dev/null || exit 99; exec \"$@\"");
    process.start(QStringLiteral("unshare"),
                  {QStringLiteral("-rnm"), QStringLiteral("sh"), QStringLiteral("-c"), shell, QStringLiteral("sh"),
                   QStringLiteral(LONG_CHAIN_SCRIPT), QCoreApplication::applicationFilePath(), QStringLiteral("--inside"), rounds});
    process.waitForFinished(-1);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 99)
        std::printf("skipped: the chain of namespaces could not be built (long_chain.sh)\n");
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}

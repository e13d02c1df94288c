// Benchmark: the repeated-test window shown while it tests 32 targets (127.0.0.1 …
// 127.0.0.32, all loopback) every 100 ms for many rounds: the longest stalls of the window's
// thread beside the same heartbeat in an idle process of its own, and the resident memory
// and heap at the start, the middle and the end of the run.
// Usage: bench_continuous_test_stall [ROUNDS]   (default 10,000 rounds: 1,000 s)
#include "components/continuous_test/continuous_test_run.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "helper_cpu.h"
#include "run_waits.h"
#include "stall_probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

using bench::runFor;
using bench::waitForEnd;


double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Sample {
    int round;
    long rss;
    long heap;
    qint64 logged; // tests in the run's full log by then
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--heartbeat") == 0)
        return heartbeatMain(argc, argv);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    constexpr int targets = 32;
    constexpr int intervalMs = 100;
    if (rounds < 20 || rounds > continuous_test::maximumCount) {
        std::fprintf(stderr, "usage: bench_continuous_test_stall [ROUNDS]  (20 to %d, default 10000)\n", continuous_test::maximumCount);
        return 2;
    }
    QStringList addresses;
    for (int i = 1; i <= targets; ++i)
        addresses << QStringLiteral("127.0.0.%1").arg(i);

    auto *window = new frm連続テスト(addresses.join(QLatin1Char(' ')));
    window->show();
    runFor(300);
    window->txt連続テスト宛先->setText(addresses.join(QLatin1Char(' ')));
    window->spn回数->setValue(rounds);
    window->spn間隔->setValue(intervalMs);
    window->spnタイムアウト->setValue(2000);
    std::printf("%d targets every %d ms for %d rounds (%lld tests, %.0f s) through the window shown (%s)\n", targets,
                intervalMs, rounds, qint64(rounds) * targets, rounds * intervalMs / 1000.0, qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);

    // Memory when the first ten rounds have ended, at the middle, at the end, and every tenth
    // of the run, from target 0's tests.
    const int tenth = std::max(1, rounds / 10);
    std::vector<Sample> samples;
    continuous_test::ContinuousTestRun &run = window->run();
    QObject::connect(&run, &continuous_test::ContinuousTestRun::testEnded, [&](const continuous_test::TestResult &r) {
        if (r.target == 0 && (r.number == 10 || r.number % tenth == 0 || r.number == rounds))
            samples.push_back({r.number, rssKiB(), heapInUseKiB(), run.testCount()});
    });

    QProcess baseline;
    baseline.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--heartbeat")});
    baseline.waitForStarted();
    StallProbe probe;
    const long rssBefore = rssKiB(), heapBefore = heapInUseKiB();
    const double cpuBefore = ownCpuSeconds();
    probe.start();
    QElapsedTimer wall;
    wall.start();
    window->cmd開始->click();
    if (run.isRunning()) {
        QEventLoop loop;
        QObject::connect(&run, &continuous_test::ContinuousTestRun::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    probe.stop();
    const double cpuUsed = ownCpuSeconds() - cpuBefore;
    const double wallSeconds = wall.elapsed() / 1000.0;
    const double helperUsed = helperCpuSeconds();
    baseline.closeWriteChannel();
    baseline.waitForFinished(10000);
    const HeartbeatReport machine(baseline.readAllStandardOutput());

    qint64 sent = 0, received = 0;
    for (int i = 0; i < run.targetCount(); ++i) {
        sent += run.statistics(i).sent();
        received += run.statistics(i).received();
    }
    std::printf("run: %s; %lld tests sent, %lld replies, %.1f s wall, %.3f ms processor time per test in the window's "
                "process (the helper in all: %.1f s)\n",
                qPrintable(run.stateSentence()), sent, received, wallSeconds, sent ? cpuUsed * 1000.0 / double(sent) : 0.0,
                helperUsed);

    std::printf("\nstalls of the window's thread (a 1 ms heartbeat)   during the run    an idle process beside it\n");
    std::printf("  worst                                           %8.3f ms       %s\n", probe.worst(),
                machine.summary.isEmpty() ? "did not report" : machine.summary.constData());
    std::printf("  99th percentile                                 %8.3f ms\n", probe.percentile(0.99));
    std::printf("  stalls of 16 ms or more: %zu of %zu beats (the idle process: %zu)\n", probe.longStalls.size(), probe.beats,
                machine.stalls.size());
    for (const auto &[at, ms] : probe.longStalls)
        std::printf("    %.3f ms%s\n", ms, machine.overlaps(at, ms) ? ", while the idle process stalled too (the machine's)" : "");

    // The run's full log keeps 24 bytes a test by design, in one block taken at the start
    // (in the heap from then on) whose pages become resident as tests fill them.
    const auto logKiB = [](qint64 tests) { return tests * 24 / 1024; };
    std::printf("\nresident memory and heap in use (KiB); the full log's block (%lld KiB, in the heap from the start) "
                "becomes resident as it fills\n",
                logKiB(qint64(rounds) * targets));
    std::printf("  before the run: %ld resident, %ld heap\n", rssBefore, heapBefore);
    for (const Sample &s : samples)
        std::printf("  round %6d: %7ld resident, %7ld heap; the log filled %6lld, resident beside it %7lld\n", s.round, s.rss,
                    s.heap, logKiB(s.logged), qint64(s.rss) - logKiB(s.logged));
    if (samples.size() >= 2) {
        const Sample &first = samples.front(), &last = samples.back();
        const Sample &middle = samples[samples.size() / 2];
        std::printf("  start (round %d) / middle (round %d) / end (round %d): resident %ld / %ld / %ld, resident beside the "
                    "log %lld / %lld / %lld, heap %ld / %ld / %ld\n",
                    first.round, middle.round, last.round, first.rss, middle.rss, last.rss,
                    qint64(first.rss) - logKiB(first.logged), qint64(middle.rss) - logKiB(middle.logged),
                    qint64(last.rss) - logKiB(last.logged), first.heap, middle.heap, last.heap);
    }
    delete window;
    return 0;
}

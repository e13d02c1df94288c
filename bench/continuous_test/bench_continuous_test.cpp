// Benchmark: 10000 tests of 127.0.0.1 at the shortest interval through the repeated-test
// window, measuring event-loop stalls, resident memory after 1000 and 10000 tests and
// open descriptors; beside the same window idle and iputils ping doing the same tests.
#include "components/continuous_test/continuous_test_run.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/response_chart.h"
#include "helper_cpu.h"
#include "run_waits.h"
#include "stall_probe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

using bench::runFor;
using bench::waitForEnd;

// Counts the entries of /proc/self/fd. QDir::System is what lets entries that do not point at
// ordinary files, such as sockets, pipes and anonymous inodes, be counted too.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// What each open descriptor refers to ("socket:[123]", "anon_inode:[eventfd]", a path).
QStringList descriptorTargets()
{
    // Keeps only the last path segment of each link target, so a socket reads "socket:[123]" and a
    // file reads as its name.
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        targets.append(QFile::symLinkTarget(fds.filePath(fd)).section(QLatin1Char('/'), -1));
    // Sorted and with duplicates kept, so the caller can take away one entry per match. For
    // example, a start list of "socket:[1]", "socket:[2]" and a later list of "socket:[1]",
    // "socket:[2]", "socket:[3]" leave only "socket:[3]".
    targets.sort();
    return targets;
}

// User plus system time of every thread of this process. The microsecond parts are added before
// they are divided.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}



} // namespace

int main(int argc, char **argv)
{
    // In this mode the program is the idle heartbeat process that the window run starts beside
    // itself, so its stalls show the machine's own.
    if (argc == 2 && qstrcmp(argv[1], "--heartbeat") == 0)
        return heartbeatMain(argc, argv);
    // "--engine-memory N" runs N tests with no window and prints only the heap.
    if (argc == 3 && qstrcmp(argv[1], "--engine-memory") == 0) {
        // The engine alone, without a window: its heap every 1000 tests.
        QCoreApplication app(argc, argv);
        continuous_test::ContinuousTestRun bare;
        const int tests = atoi(argv[2]);
        QObject::connect(&bare, &continuous_test::ContinuousTestRun::testEnded, [](const continuous_test::TestResult &r) {
            // Only every thousandth test prints, so 5000 tests print five figures.
            if (r.number % 1000 == 0)
                std::printf(" %ld", heapInUseKiB());
        });
        std::printf("engine alone, heap in use every 1000 tests (KiB):");
        // The last three values are the ones the window's spin boxes get further down: count, the
        // engine's shortest interval, and 2000.
        bare.start({QStringLiteral("127.0.0.1"), tests, bare.minimumIntervalMs(), 2000});
        waitForEnd(bare);
        std::printf("\n");
        return 0;
    }
    QApplication app(argc, argv);
    // A missing argument gives 10000. A non-numeric one gives 0 through toInt.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    // Taken before any engine or window exists, so the later counts show what they added.
    const int fdsAtStart = openDescriptors();
    const QStringList targetsAtStart = descriptorTargets();

    // The engine alone, without a window, as the baseline of processor time per test.
    {
        // Kept in its own scope so this engine is destroyed before the window is made.
        continuous_test::ContinuousTestRun bare;
        const int shortest = bare.minimumIntervalMs();
        const double before = cpuSeconds();
        const double helperBefore = helperCpuSeconds();
        QElapsedTimer t;
        t.start();
        bare.start({QStringLiteral("127.0.0.1"), 1000, shortest, 2000});
        waitForEnd(bare);
        const double helperUsed = helperCpuSeconds() - helperBefore;
        // Over exactly 1000 tests, helper seconds equal helper milliseconds per test, which is why
        // helperUsed is printed as it is. For example, 0.25 s in all is 0.250 ms per test.
        std::printf("engine alone: 1000 tests, %.2f s wall, %.3f ms processor time per test (of which the helper %.3f ms)\n",
                    t.elapsed() / 1000.0, (cpuSeconds() - before + helperUsed) * 1000.0 / 1000.0, helperUsed);
    }
    auto *window = new frm連続テスト(QStringLiteral("127.0.0.1"));
    window->show();
    // Serves the window's show and setup events before anything is measured.
    runFor(300);
    const int interval = window->minimumInterval();
    // An interval equal to rawMinimumIntervalMs is taken to mean the tests go through the ICMP
    // helper. Any other value is reported as a datagram socket.
    std::printf("socket: %s, shortest interval %d ms, %d tests of 127.0.0.1\n",
                interval == continuous_test::rawMinimumIntervalMs ? "through the ICMP helper" : "datagram", interval, count);

    // Two seconds of the shown window doing nothing give the idle stall figures to compare the run
    // with.
    StallProbe probe;
    probe.start();
    runFor(2000);
    probe.stop();
    const double idleWorst = probe.worst(), idleP99 = probe.percentile(0.99);
    const long rssIdle = rssKiB();

    // Set through the spin boxes, as a user would, so the run takes its settings the window's own
    // way.
    window->spn回数->setValue(count);
    window->spn間隔->setValue(interval);
    window->spnタイムアウト->setValue(2000);
    long rssAt1000 = -1;
    long rssAtLast = -1;
    std::vector<long> rssEveryThousand;
    std::vector<long> heapEveryThousand;
    std::vector<QByteArray> splitEveryThousand;
    // Captures by reference. This holds only because main waits for the run to end before these
    // locals go away.
    QObject::connect(&window->run(), &continuous_test::ContinuousTestRun::testEnded, [&](const continuous_test::TestResult &r) {
        if (r.number % 1000 == 0) {
            rssEveryThousand.push_back(rssKiB());
            heapEveryThousand.push_back(heapInUseKiB());
            splitEveryThousand.push_back(QByteArray::number(statusKiB("RssAnon")) + '/' + QByteArray::number(statusKiB("RssFile"))
                                         + '/' + QByteArray::number(statusKiB("RssShmem")));
        }
        if (r.number == 1000)
            rssAt1000 = rssKiB();
        // Stays -1 if test number count never ends, for example when the run stops early.
        if (r.number == count)
            rssAtLast = rssKiB();
    });
    const int fdsWindowOpen = openDescriptors();
    int fdsPeak = 0;
    QTimer fdWatch;
    // Sampled every 500 ms, so a descriptor opened and closed between two samples does not raise
    // the peak.
    QObject::connect(&fdWatch, &QTimer::timeout, [&] { fdsPeak = std::max(fdsPeak, openDescriptors()); });
    fdWatch.start(500);

    QProcess baseline;
    // The same executable in heartbeat mode, as a separate process. Its output is read only after
    // its input is closed and it has finished.
    baseline.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--heartbeat")});
    baseline.waitForStarted();
    const double cpuBefore = cpuSeconds();
    const double helperCpuBefore = helperCpuSeconds();
    probe.start();
    QElapsedTimer wall;
    wall.start();
    // Starting through the button includes the window's own start-up in the wall and processor
    // time.
    window->cmd開始->click();
    waitForEnd(window->run());
    const double ownSeconds = wall.elapsed() / 1000.0;
    const double cpuUsed = cpuSeconds() - cpuBefore;
    const double helperCpuUsed = helperCpuSeconds() - helperCpuBefore;
    probe.stop();
    fdWatch.stop();
    baseline.closeWriteChannel();
    baseline.waitForFinished(10000);
    const HeartbeatReport machine(baseline.readAllStandardOutput());
    const long rssAtEnd = rssKiB();
    // Lets deferred events run before the descriptors are counted, so closes still queued are not
    // counted as open.
    runFor(200);
    const int fdsAfterRun = openDescriptors();
    const continuous_test::ContinuousTestStatistics &s = window->run().statistics();

    std::printf("\nevent-loop stalls (1 ms heartbeat)     idle window    during the run\n");
    std::printf("  worst                                %8.3f ms    %8.3f ms\n", idleWorst, probe.worst());
    std::printf("  99th percentile                      %8.3f ms    %8.3f ms\n", idleP99, probe.percentile(0.99));
    std::printf("  stalls of 16 ms or more                             %zu of %zu beats\n", probe.longStalls.size(), probe.beats);
    for (const auto &[at, ms] : probe.longStalls) {
        // The baseline stalled at the same moment when its stall overlaps this one.
        std::printf("    %.3f ms%s\n", ms, machine.overlaps(at, ms) ? ", while the baseline process stalled too (the machine's)" : "");
    }
    std::printf("  the same heartbeat in a process of its own beside the run (the machine's own stalls): %s, %zu of 16 ms or more\n",
                machine.summary.isEmpty() ? "did not report" : machine.summary.constData(), machine.stalls.size());
    std::printf("\nresident memory: idle %ld KiB, after 1000 tests %ld KiB, after %d tests %ld KiB (%+ld KiB after the "
                "first 1000); with the summary shown %ld KiB (its era stamp loads ICU's calendar data once)\n",
                rssIdle, rssAt1000, count, rssAtLast, rssAtLast - rssAt1000, rssAtEnd);
    std::printf("resident memory every 1000 tests (KiB):");
    for (const long kib : rssEveryThousand)
        std::printf(" %ld", kib);
    std::printf("\n  of which anonymous/file/shared (KiB):");
    for (const QByteArray &split : splitEveryThousand)
        std::printf(" %s", split.constData());
    std::printf("\nheap in use every 1000 tests (KiB):");
    for (const long kib : heapEveryThousand)
        std::printf(" %ld", kib);
    std::printf("\n");
    std::printf("descriptors: before the window %d, window open %d, peak during the run %d, after the run %d\n", fdsAtStart, fdsWindowOpen, fdsPeak, fdsAfterRun);
    // Milliseconds per test per second of processor time. The max keeps a run that sent nothing
    // from dividing by zero. For example, 10000 tests give 0.1, so 2.5 s becomes 0.25 ms per test.
    const double perTest = 1000.0 / double(std::max<qint64>(1, s.sent()));
    std::printf("run: sent %lld, received %lld, loss %s %%, avg %s ms, %.2f s wall, %.3f ms processor time per test "
                "(window %.3f + helper %.3f)\n",
                s.sent(), s.received(), qPrintable(continuous_test::lossText(s)), qPrintable(continuous_test::averageText(s)), ownSeconds,
                (cpuUsed + helperCpuUsed) * perTest, cpuUsed * perTest, helperCpuUsed * perTest);
    // What one refresh of the chart costs with its full window of points.
    QVector<QPointF> points;
    // Synthetic points: x runs from 1 to chartPoints, and y cycles through 0.05 to 0.11 in steps
    // of 0.01.
    for (int i = 0; i < frm連続テスト::chartPoints; ++i)
        points.append(QPointF(i + 1, 0.05 + (i % 7) * 0.01));
    QElapsedTimer chartClock;
    chartClock.start();
    constexpr int refreshes = 20;
    // repaint draws at once rather than queuing an update, so the clock includes the painting. The
    // 20 refreshes are averaged.
    for (int i = 0; i < refreshes; ++i) {
        window->chart().show(points, {});
        window->cht応答時間->repaint();
    }
    std::printf("one chart refresh with %d points, drawn: %.3f ms\n", frm連続テスト::chartPoints,
                chartClock.nsecsElapsed() / 1e6 / refreshes);
    delete window;
    // Lets deferred deletions finish before the descriptors are counted again.
    runFor(200);
    std::printf("descriptors after closing the window: %d (before it: %d)\n", openDescriptors(), fdsAtStart);
    QStringList added = descriptorTargets();
    // Removes one match per start entry, leaving only descriptors opened since the start and still
    // open.
    for (const QString &target : targetsAtStart)
        added.removeOne(target);
    if (!added.isEmpty()) {
        QStringList threads;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            if (comm.open(QIODevice::ReadOnly))
                threads.append(QString::fromLocal8Bit(comm.readAll().trimmed()));
        }
        std::printf("  opened since the start and still open: %s\n  threads now: %s\n", qPrintable(added.join(QStringLiteral(", "))),
                    qPrintable(threads.join(QStringLiteral(", "))));
    }

    // The same tests by iputils ping, which runs the same schedule without a window.
    rusage childrenBefore{};
    // RUSAGE_CHILDREN covers only children that have ended and been waited for. The heartbeat
    // process is already in this figure, so the subtraction leaves ping alone.
    getrusage(RUSAGE_CHILDREN, &childrenBefore);
    QProcess ping;
    QElapsedTimer pingWall;
    pingWall.start();
    // The interval in seconds with three decimals, for example 10 ms becomes "0.010".
    ping.start(QStringLiteral("ping"), {QStringLiteral("-q"), QStringLiteral("-c"), QString::number(count), QStringLiteral("-i"),
                                        QString::number(interval / 1000.0, 'f', 3), QStringLiteral("127.0.0.1")});
    // Allows twice the expected schedule plus 30 s. For example, 10000 tests at 10 ms wait up to
    // 230000 ms. Only a clean exit counts as a run.
    if (ping.waitForFinished(count * interval * 2 + 30000) && ping.exitCode() == 0) {
        const double pingSeconds = pingWall.elapsed() / 1000.0;
        // With -q, iputils ping ends with its round-trip summary line, which is printed below. If
        // there are no lines, value() gives an empty array.
        const QList<QByteArray> lines = ping.readAllStandardOutput().trimmed().split('\n');
        rusage childrenAfter{};
        getrusage(RUSAGE_CHILDREN, &childrenAfter);
        const auto seconds = [](const rusage &u) {
            return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        const double pingCpu = seconds(childrenAfter) - seconds(childrenBefore);
        std::printf("\niputils ping, same count and interval: %.2f s wall (this window / ping: %.3f), %.3f ms processor "
                    "time per test\n  %s\n",
                    pingSeconds, ownSeconds / pingSeconds, pingCpu * 1000.0 / count, lines.value(lines.size() - 1).constData());
    } else {
        std::printf("\niputils ping could not run here: %s\n", ping.readAllStandardError().constData());
    }
    return 0;
}

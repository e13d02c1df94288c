// Benchmark: 10000 tests of 127.0.0.1 at the shortest interval through the repeated-test
// window, measuring event-loop stalls, resident memory after 1000 and 10000 tests and
// open descriptors; beside the same window idle and iputils ping doing the same tests.
#include "components/continuous_test/continuous_test_run.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/response_chart.h"
#include "helper_cpu.h"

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

// One field of /proc/self/status in KiB (VmRSS, RssAnon, RssFile, RssShmem).
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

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

// The bytes the allocator has handed out and not had back: what the program holds, without
// the pages the allocator keeps for reuse.
long heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

// What each open descriptor refers to ("socket:[123]", "anon_inode:[eventfd]", a path).
QStringList descriptorTargets()
{
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        targets.append(QFile::symLinkTarget(fds.filePath(fd)).section(QLatin1Char('/'), -1));
    targets.sort();
    return targets;
}

double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A 1 ms heartbeat on the window's thread: a gap beyond its interval is a stall. The stalls
// are counted in bins of 10 microseconds, not kept one by one: a list of every beat would
// grow by 8 bytes a millisecond and show up as the window's memory.
struct StallProbe {
    static constexpr int binsPerMs = 100;
    static constexpr int bins = 200 * binsPerMs; // up to 200 ms; longer ones go in the last bin

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1;
    std::vector<quint32> histogram = std::vector<quint32>(bins, 0);
    std::size_t beats = 0;
    double worstMs = 0;
    // Each stall of 16 ms or more: when it ended (ms on the machine's monotonic clock, the
    // same in every process) and how long it was.
    std::vector<std::pair<double, double>> longStalls;

    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0) {
                const double ms = std::max<qint64>(0, now - last - 1000000) / 1e6;
                ++histogram[std::size_t(std::min(bins - 1, int(ms * binsPerMs)))];
                ++beats;
                worstMs = std::max(worstMs, ms);
                if (ms >= 16)
                    longStalls.emplace_back(monotonicMs(), ms);
            }
            last = now;
        });
    }
    void start()
    {
        std::fill(histogram.begin(), histogram.end(), 0);
        beats = 0;
        worstMs = 0;
        longStalls.clear();
        last = -1;
        clock.start();
        timer.start();
    }
    void stop() { timer.stop(); }
    double worst() const { return worstMs; }
    // The stall that p of the beats do not exceed, to the bin's 10 microseconds.
    double percentile(double p) const
    {
        const std::size_t wanted = std::min(beats, std::size_t(p * double(beats)) + 1);
        std::size_t seen = 0;
        for (int i = 0; i < bins; ++i) {
            seen += histogram[std::size_t(i)];
            if (seen >= wanted && seen > 0)
                return double(i + 1) / binsPerMs;
        }
        return 0;
    }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Serves events until the run is over.
void waitForEnd(continuous_test::ContinuousTestRun &run)
{
    if (!run.isRunning())
        return;
    QEventLoop loop;
    QObject::connect(&run, &continuous_test::ContinuousTestRun::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The baseline of the stalls: the same heartbeat in a process of its own with nothing else
// to do, run beside the window until its standard input closes. A stall that both see at
// the same moment is the machine's (another process, the hypervisor), not the window's.
int heartbeatChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StallProbe probe;
    probe.start();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    app.exec();
    probe.stop();
    std::printf("beats %zu worst %.3f\n", probe.beats, probe.worst());
    for (const auto &[at, ms] : probe.longStalls)
        std::printf("stall %.3f %.3f\n", at, ms);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--heartbeat") == 0)
        return heartbeatChild(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--engine-memory") == 0) {
        // The engine alone, without a window: its heap every 1000 tests.
        QCoreApplication app(argc, argv);
        continuous_test::ContinuousTestRun bare;
        const int tests = atoi(argv[2]);
        QObject::connect(&bare, &continuous_test::ContinuousTestRun::testEnded, [](const continuous_test::TestResult &r) {
            if (r.number % 1000 == 0)
                std::printf(" %ld", heapInUseKiB());
        });
        std::printf("engine alone, heap in use every 1000 tests (KiB):");
        bare.start({QStringLiteral("127.0.0.1"), tests, bare.minimumIntervalMs(), 2000});
        waitForEnd(bare);
        std::printf("\n");
        return 0;
    }
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    const int fdsAtStart = openDescriptors();
    const QStringList targetsAtStart = descriptorTargets();

    // The engine alone, without a window, as the baseline of processor time per test.
    {
        continuous_test::ContinuousTestRun bare;
        const int shortest = bare.minimumIntervalMs();
        const double before = cpuSeconds();
        const double helperBefore = helperCpuSeconds();
        QElapsedTimer t;
        t.start();
        bare.start({QStringLiteral("127.0.0.1"), 1000, shortest, 2000});
        waitForEnd(bare);
        const double helperUsed = helperCpuSeconds() - helperBefore;
        std::printf("engine alone: 1000 tests, %.2f s wall, %.3f ms processor time per test (of which the helper %.3f ms)\n",
                    t.elapsed() / 1000.0, (cpuSeconds() - before + helperUsed) * 1000.0 / 1000.0, helperUsed);
    }
    auto *window = new frm連続テスト(QStringLiteral("127.0.0.1"));
    window->show();
    runFor(300);
    const int interval = window->minimumInterval();
    std::printf("socket: %s, shortest interval %d ms, %d tests of 127.0.0.1\n",
                interval == continuous_test::rawMinimumIntervalMs ? "through the ICMP helper" : "datagram", interval, count);

    StallProbe probe;
    probe.start();
    runFor(2000);
    probe.stop();
    const double idleWorst = probe.worst(), idleP99 = probe.percentile(0.99);
    const long rssIdle = rssKiB();

    window->spn回数->setValue(count);
    window->spn間隔->setValue(interval);
    window->spnタイムアウト->setValue(2000);
    long rssAt1000 = -1;
    long rssAtLast = -1;
    std::vector<long> rssEveryThousand;
    std::vector<long> heapEveryThousand;
    std::vector<QByteArray> splitEveryThousand;
    QObject::connect(&window->run(), &continuous_test::ContinuousTestRun::testEnded, [&](const continuous_test::TestResult &r) {
        if (r.number % 1000 == 0) {
            rssEveryThousand.push_back(rssKiB());
            heapEveryThousand.push_back(heapInUseKiB());
            splitEveryThousand.push_back(QByteArray::number(statusKiB("RssAnon")) + '/' + QByteArray::number(statusKiB("RssFile"))
                                         + '/' + QByteArray::number(statusKiB("RssShmem")));
        }
        if (r.number == 1000)
            rssAt1000 = rssKiB();
        if (r.number == count)
            rssAtLast = rssKiB();
    });
    const int fdsWindowOpen = openDescriptors();
    int fdsPeak = 0;
    QTimer fdWatch;
    QObject::connect(&fdWatch, &QTimer::timeout, [&] { fdsPeak = std::max(fdsPeak, openDescriptors()); });
    fdWatch.start(500);

    QProcess baseline;
    baseline.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--heartbeat")});
    baseline.waitForStarted();
    const double cpuBefore = cpuSeconds();
    const double helperCpuBefore = helperCpuSeconds();
    probe.start();
    QElapsedTimer wall;
    wall.start();
    window->cmd開始->click();
    waitForEnd(window->run());
    const double ownSeconds = wall.elapsed() / 1000.0;
    const double cpuUsed = cpuSeconds() - cpuBefore;
    const double helperCpuUsed = helperCpuSeconds() - helperCpuBefore;
    probe.stop();
    fdWatch.stop();
    baseline.closeWriteChannel();
    baseline.waitForFinished(10000);
    std::vector<std::pair<double, double>> machineStalls;
    QByteArray baselineSummary;
    for (const QByteArray &line : baseline.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "stall" && words.size() == 3)
            machineStalls.emplace_back(words[1].toDouble(), words[2].toDouble());
        else if (words.value(0) == "beats")
            baselineSummary = line;
    }
    const long rssAtEnd = rssKiB();
    runFor(200);
    const int fdsAfterRun = openDescriptors();
    const continuous_test::ContinuousTestStatistics &s = window->run().statistics();

    std::printf("\nevent-loop stalls (1 ms heartbeat)     idle window    during the run\n");
    std::printf("  worst                                %8.3f ms    %8.3f ms\n", idleWorst, probe.worst());
    std::printf("  99th percentile                      %8.3f ms    %8.3f ms\n", idleP99, probe.percentile(0.99));
    std::printf("  stalls of 16 ms or more                             %zu of %zu beats\n", probe.longStalls.size(), probe.beats);
    for (const auto &[at, ms] : probe.longStalls) {
        // The baseline stalled at the same moment when its stall overlaps this one.
        const bool machine = std::any_of(machineStalls.begin(), machineStalls.end(), [&](const auto &other) {
            return other.first - other.second <= at && at - ms <= other.first;
        });
        std::printf("    %.3f ms%s\n", ms, machine ? ", while the baseline process stalled too (the machine's)" : "");
    }
    std::printf("  the same heartbeat in a process of its own beside the run (the machine's own stalls): %s, %zu of 16 ms or more\n",
                baselineSummary.isEmpty() ? "did not report" : baselineSummary.constData(), machineStalls.size());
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
    const double perTest = 1000.0 / double(std::max<qint64>(1, s.sent()));
    std::printf("run: sent %lld, received %lld, loss %s %%, avg %s ms, %.2f s wall, %.3f ms processor time per test "
                "(window %.3f + helper %.3f)\n",
                s.sent(), s.received(), qPrintable(continuous_test::lossText(s)), qPrintable(continuous_test::averageText(s)), ownSeconds,
                (cpuUsed + helperCpuUsed) * perTest, cpuUsed * perTest, helperCpuUsed * perTest);
    // What one refresh of the chart costs with its full window of points.
    QVector<QPointF> points;
    for (int i = 0; i < frm連続テスト::chartPoints; ++i)
        points.append(QPointF(i + 1, 0.05 + (i % 7) * 0.01));
    QElapsedTimer chartClock;
    chartClock.start();
    constexpr int refreshes = 20;
    for (int i = 0; i < refreshes; ++i) {
        window->chart().show(points, {});
        window->cht応答時間->repaint();
    }
    std::printf("one chart refresh with %d points, drawn: %.3f ms\n", frm連続テスト::chartPoints,
                chartClock.nsecsElapsed() / 1e6 / refreshes);
    delete window;
    runFor(200);
    std::printf("descriptors after closing the window: %d (before it: %d)\n", openDescriptors(), fdsAtStart);
    QStringList added = descriptorTargets();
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
    getrusage(RUSAGE_CHILDREN, &childrenBefore);
    QProcess ping;
    QElapsedTimer pingWall;
    pingWall.start();
    ping.start(QStringLiteral("ping"), {QStringLiteral("-q"), QStringLiteral("-c"), QString::number(count), QStringLiteral("-i"),
                                        QString::number(interval / 1000.0, 'f', 3), QStringLiteral("127.0.0.1")});
    if (ping.waitForFinished(count * interval * 2 + 30000) && ping.exitCode() == 0) {
        const double pingSeconds = pingWall.elapsed() / 1000.0;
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

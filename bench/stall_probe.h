// What the window benchmarks measure alike: stalls of an event loop (a 1 ms heartbeat that
// measures its own lateness), the same heartbeat in an idle process of its own as the
// machine's baseline, and the process's resident memory and heap.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

// One field of /proc/self/status in KiB (VmRSS, RssAnon, RssFile, RssShmem); -1 without it.
inline long statusKiB(const char *field)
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

inline long rssKiB()
{
    return statusKiB("VmRSS");
}

// The bytes the allocator has handed out and not had back: what the program holds, without
// the pages the allocator keeps for reuse.
inline long heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// Milliseconds on the machine's monotonic clock, the same in every process.
inline double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A 1 ms heartbeat on the thread it is made on: a gap beyond its interval is a stall. The
// stalls are counted in bins of 10 microseconds, not kept one by one: a list of every beat
// would grow by 8 bytes a millisecond and show up as the window's memory.
struct StallProbe {
    static constexpr int binsPerMs = 100;
    static constexpr int bins = 200 * binsPerMs; // up to 200 ms; longer ones go in the last bin

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1;
    std::vector<quint32> histogram = std::vector<quint32>(bins, 0);
    std::size_t beats = 0;
    double worstMs = 0;
    // Each stall of 16 ms or more: when it ended (monotonicMs) and how long it was.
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

// The baseline of the stalls: the same heartbeat in a process of its own with nothing else
// to do, run beside the measured one until its standard input closes. It prints
// "beats N worst MS p99 MS", then "stall AT MS" for each stall of 16 ms or more. A stall
// that both see at the same moment is the machine's (another process, the hypervisor).
inline int heartbeatMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StallProbe probe;
    probe.start();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    app.exec();
    probe.stop();
    std::printf("beats %zu worst %.3f p99 %.3f\n", probe.beats, probe.worst(), probe.percentile(0.99));
    for (const auto &[at, ms] : probe.longStalls)
        std::printf("stall %.3f %.3f\n", at, ms);
    return 0;
}

// What the heartbeat process printed: its summary line and its long stalls.
struct HeartbeatReport {
    QByteArray summary;
    std::vector<std::pair<double, double>> stalls;

    explicit HeartbeatReport(const QByteArray &output)
    {
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.value(0) == "stall" && words.size() == 3)
                stalls.emplace_back(words[1].toDouble(), words[2].toDouble());
            else if (words.value(0) == "beats")
                summary = line;
        }
    }
    // Whether the idle process stalled while a stall of `ms` ended at `at`.
    bool overlaps(double at, double ms) const
    {
        return std::any_of(stalls.begin(), stalls.end(),
                           [&](const auto &other) { return other.first - other.second <= at && at - ms <= other.first; });
    }
};

// Shared by the viewer benchmarks: resident memory of this process and of its children.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace bench {

// VmRSS of a process in KiB, 0 when unknown.
inline long residentKiB(long pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The summed VmRSS of every process below this one (the web engine's helper processes).
inline long childrenResidentKiB()
{
    const long self = getpid();
    long total = 0;
    QList<long> parents{self};
    for (int depth = 0; depth < 3 && !parents.isEmpty(); ++depth) {
        QList<long> next;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool isPid = false;
            const long pid = entry.toLong(&isPid);
            if (!isPid)
                continue;
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (parents.contains(fields.value(1).toLong())) {
                total += residentKiB(pid);
                next << pid;
            }
        }
        parents = next;
    }
    return total;
}

// Now on the monotonic clock in nanoseconds, the same for every process of the machine.
inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Prints "startup <ms>": the time from the exec that the starting process noted in
// BENCH_EXEC_NS (its monotonicNs() right before it) to now; nothing without it.
inline void printStartup()
{
    const char *execAt = std::getenv("BENCH_EXEC_NS");
    if (execAt && *execAt)
        std::printf("startup %.1f\n", (monotonicNs() - std::atoll(execAt)) / 1e6);
}

} // namespace bench

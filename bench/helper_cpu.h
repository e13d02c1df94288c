// Processor time of the program's ICMP helper, for benchmarks that count what a test costs
// in every process it takes: the helper is a child that runs until the program ends, so
// getrusage(RUSAGE_CHILDREN) never sees it.
#pragma once

#include "components/ping/icmp_helper_client.h"

#include <QFile>

// Seconds of user and system time the running helper has used; 0 without one.
inline double helperCpuSeconds()
{
    QString problem;
    bool denied = false;
    // The running helper: a benchmark asks only after its tests went through it.
    const IcmpHelperClient *helper = IcmpHelperClient::shared(&problem, &denied);
    if (!helper)
        return 0;
    // The scheduler's own count, in nanoseconds: finer than the clock ticks of /proc/PID/stat.
    QFile stat(QStringLiteral("/proc/%1/schedstat").arg(helper->pid()));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(0).toLongLong() / 1e9;
}

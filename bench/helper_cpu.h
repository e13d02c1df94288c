// Processor time of the program's ICMP helper, for benchmarks that count what a test costs
// in every process it takes: the helper is a child that runs until the program ends, so
// getrusage(RUSAGE_CHILDREN) never sees it.
#pragma once

#include "components/ping/icmp_helper_client.h"

#include <QFile>
#include <QList>

#include <unistd.h>

// Seconds of user and system time the running helper has used; 0 without one.
inline double helperCpuSeconds()
{
    QString problem;
    bool denied = false;
    // The running helper: a benchmark asks only after its tests went through it.
    const IcmpHelperClient *helper = IcmpHelperClient::shared(&problem, &denied);
    if (!helper)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(helper->pid()));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold spaces): state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

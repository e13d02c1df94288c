// Shared by the viewer benchmarks: resident memory of this process and of its children.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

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

} // namespace bench

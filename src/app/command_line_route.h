// The command line's route trace: `--route 宛先` and its options, and its run.
#pragma once

#include "components/route_trace/route_hops.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace commandLine {

struct RouteRequest {
    QString address;
    int count = route_trace::defaultRounds;
    int maxHops = route_trace::defaultHops;
    int intervalMs = route_trace::defaultIntervalMs;
    bool intervalGiven = false;
    int timeoutMs = route_trace::defaultTimeoutMs;
    QString csvPath;
    bool recordHistory = true; // off with --no-history
    QString error; // why the arguments are wrong, a Japanese sentence
};

// Whether the arguments ask for a route trace (--route, and neither --help nor --version).
bool asksForRoute(const QStringList &arguments);
// The route trace's options; `error` says what is wrong with them.
RouteRequest parseRoute(const QStringList &arguments);
// The short usage error of the route trace, lines ended by LF.
QString routeUsageError(const QString &program, const QString &reason);

// Traces the route: the report (summary and table) once at the end, also after Ctrl+C, and
// the CSV when asked for. 0 when the target replied, 1 when it did not, 2 when the trace
// could not run or the CSV could not be written.
int runRoute(const RouteRequest &request, std::FILE *out, std::FILE *err);

} // namespace commandLine

// What the windows need of a kept run beyond its rows: the settings it ran with and how it
// ended, to show it again as it was; and a connection test of the main window as a run.
#pragma once

#include "components/continuous_test/continuous_test_types.h"
#include "components/history/history_store.h"
#include "components/route_trace/route_hops.h"

namespace historyRuns {

struct ContinuousSettings {
    continuous_test::Settings settings;
    bool stopped = false; // stopped before its last test (or never ended: the program was killed)
};
struct RouteSettings {
    route_trace::Settings settings;
    bool stopped = false;
    int rounds = 0; // rounds that ended
};

// The settings of a kept run (the target is the run's). A repeated run that kept fewer tests
// than it was to send was stopped; a route trace whose first hop has fewer probes than its
// rounds, likewise. A repeated run of several targets gives them as its tests named them,
// separated by ", ", and was stopped when it said so as it ended.
ContinuousSettings continuousSettings(const history::RunInfo &run);
RouteSettings routeSettings(const history::RunInfo &run, const QList<history::HopRow> &hops);

// A connection test as a run of one test: its target, start and end, the report the window
// showed, and the control's time-out.
history::RunInfo connectionTest(const QString &target, const QDateTime &startedAt, const QDateTime &endedAt,
                                const history::TestRow &test, const QString &report, int timeoutMs);

} // namespace historyRuns

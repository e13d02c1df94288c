// The runs of the connection test, the repeated test and the route trace as the history
// keeps them, and back: rows, figures, settings, and the CSV of a kept run.
#pragma once

#include "components/continuous_test/continuous_test_run.h"
#include "components/history/history_store.h"
#include "components/route_trace/route_trace.h"

#include <vector>

class QIODevice;

namespace historyRuns {

history::TestRow testRow(const continuous_test::TestResult &result);
continuous_test::TestResult testResult(const history::TestRow &row);
history::HopRow hopRow(const route_trace::Hop &hop);
route_trace::Hop hop(const history::HopRow &row);
QList<history::HopRow> hopRows(const std::vector<route_trace::Hop> &hops);
std::vector<route_trace::Hop> hops(const QList<history::HopRow> &rows);

// What a run asked for, as the history keeps it, and back. `stopped` says whether the run
// was stopped before its end.
QString settingsJson(const continuous_test::Settings &settings, bool stopped);
QString settingsJson(const route_trace::Settings &settings, bool stopped, int rounds);
QString connectionTestSettingsJson(int timeoutMs);
struct ContinuousSettings {
    continuous_test::Settings settings;
    bool stopped = false;
};
struct RouteSettings {
    route_trace::Settings settings;
    bool stopped = false;
    int rounds = 0;
};
// The settings of a kept run; the target is the run's.
ContinuousSettings continuousSettings(const history::RunInfo &run);
RouteSettings routeSettings(const history::RunInfo &run);

// The figures and texts of a run that has ended, for the history's list.
history::RunInfo finishedRun(const continuous_test::ContinuousTestRun &run);
history::RunInfo finishedRun(const route_trace::RouteTrace &trace);
// A connection test: its target, start and end, the report it showed, its reply (an empty
// replier without one, a reason with an error).
history::RunInfo connectionTest(const QString &target, const QDateTime &startedAt, const QDateTime &endedAt,
                                const history::TestRow &test, const QString &report, int timeoutMs);

// A kept run's CSV, the same as its window writes: the repeated test's for a repeated run
// and a connection test, the hop table's for a route trace.
bool writeCsv(const history::HistoryStore &store, const history::RunInfo &run, QIODevice &out);

} // namespace historyRuns

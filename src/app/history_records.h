// The history's records of the features' runs: a repeated test's and a route trace's own
// results turned into the history's rows and back, and the CSV of a stored run written by
// the feature's own CSV texts. Used by the command line and by the windows' wiring.
#pragma once

#include "components/continuous_test/continuous_test_run.h"
#include "components/history/history_store.h"
#include "components/route_trace/route_texts.h"
#include "components/route_trace/route_trace.h"

#include <QIODevice>
#include <QList>
#include <QStringList>

#include <vector>

namespace historyRecords {

history::TestRow testRow(const continuous_test::TestResult &result);
continuous_test::TestResult testResult(const history::TestRow &row);
// A repeated run's tests as the store gives them (by target, then number), in the order
// they were sent: with several targets, by time, and within the same millisecond as each
// round sends them, by number and then target.
std::vector<continuous_test::TestResult> testResults(const QList<history::TestRow> &rows);
history::HopRow hopRow(const route_trace::Hop &hop);
route_trace::Hop hop(const history::HopRow &row);
QList<history::HopRow> hopRows(const std::vector<route_trace::Hop> &hops);
std::vector<route_trace::Hop> hops(const QList<history::HopRow> &rows);

// The settings as the history keeps them, a JSON object. A run of several targets also
// keeps its targets as the tests name them ("targets", in the order given) and, at its end,
// whether it was stopped ("stopped").
QString settingsJson(const continuous_test::Settings &settings);
QString settingsJson(const continuous_test::ContinuousTestRun &run);
// What the history lists as a repeated run's target: the one target as the tests name it,
// or the text of several as typed.
QString runTarget(const continuous_test::ContinuousTestRun &run);
// A kept repeated run's targets by index: those it keeps in its settings, else its one target.
QStringList targetNames(const history::RunInfo &run);
QString settingsJson(const route_trace::Settings &settings);
QString singleSettingsJson(int timeoutMs);

// What a repeated run or a route trace ended with, for HistoryStore::endRun. A repeated
// run's figures are those of all its targets together, its report the summary of each.
history::RunInfo finalInfo(const continuous_test::ContinuousTestRun &run);
history::RunInfo finalInfo(const route_trace::RouteTrace &trace);

// A stored run's CSV: a repeated run's (and a single test's) as the repeated-test window
// writes it, a route trace's as its window writes it. The writer HistoryStore takes.
bool writeCsv(const history::HistoryStore &store, const history::RunInfo &run, QIODevice &out);

} // namespace historyRecords

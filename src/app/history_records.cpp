// The history's records of the features' runs and their CSV.
#include "app/history_records.h"

#include "components/continuous_test/continuous_test_texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <tuple>

namespace historyRecords {

// Each field is copied across as it stands; the outcome passes through its number, so
// history::Outcome and continuous_test::Outcome must keep the same values in the same order.
history::TestRow testRow(const continuous_test::TestResult &result)
{
    history::TestRow row;
    row.number = result.number;
    row.target = result.target;
    row.sentAt = result.sentAt;
    row.outcome = history::Outcome(int(result.outcome));
    row.replier = result.replier;
    row.ttl = result.ttl;
    row.microseconds = result.microseconds;
    row.reason = result.reason;
    return row;
}

continuous_test::TestResult testResult(const history::TestRow &row)
{
    continuous_test::TestResult result;
    result.number = int(row.number);
    result.target = row.target;
    result.sentAt = row.sentAt;
    // The outcome goes back through its number, as in testRow, so a stored value maps to the
    // repeated test's outcome of the same number.
    result.outcome = continuous_test::Outcome(int(row.outcome));
    result.replier = row.replier;
    result.ttl = row.ttl;
    result.microseconds = row.microseconds;
    result.reason = row.reason;
    return result;
}

std::vector<continuous_test::TestResult> testResults(const QList<history::TestRow> &rows)
{
    std::vector<continuous_test::TestResult> results;
    results.reserve(std::size_t(rows.size()));
    // The sort runs only when some row has a nonzero target index; a run whose rows are all target
    // 0 keeps the store's order untouched.
    bool several = false;
    for (const history::TestRow &row : rows) {
        several = several || row.target != 0;
        results.push_back(testResult(row));
    }
    if (several) {
        // Example: two tests both sent at the same millisecond with number 3, targets 1 and 0,
        // sort as target 0 then target 1; a test sent a millisecond earlier comes first whatever
        // its number.
        const auto key = [](const continuous_test::TestResult &t) {
            return std::tuple(t.sentAt.toMSecsSinceEpoch(), t.number, t.target);
        };
        // stable_sort keeps the store's order among rows whose time, number and target are all
        // equal.
        std::stable_sort(results.begin(), results.end(),
                         [&key](const continuous_test::TestResult &a, const continuous_test::TestResult &b) { return key(a) < key(b); });
    }
    return results;
}

history::HopRow hopRow(const route_trace::Hop &hop)
{
    history::HopRow row;
    row.number = hop.number;
    row.addresses = hop.addresses;
    row.names = hop.names;
    // Probes still waiting for their answer are not counted: the stored row is the
    // table as it ended.
    row.sent = hop.sent() - hop.pending;
    row.received = hop.received();
    row.lastUs = hop.statistics.lastUs();
    row.bestUs = hop.statistics.bestUs();
    row.worstUs = hop.statistics.worstUs();
    row.meanUs = hop.statistics.meanUs();
    row.deviationUs = hop.statistics.deviationUs();
    row.isTarget = hop.isTarget;
    row.replyTtl = hop.replyTtl;
    row.unreachable = hop.unreachable;
    return row;
}

route_trace::Hop hop(const history::HopRow &row)
{
    route_trace::Hop hop;
    hop.number = row.number;
    // The statistics are rebuilt from the stored figures alone, so a restored hop has no pending
    // probes; its sent count is the one hopRow stored.
    hop.statistics = route_trace::HopStatistics::restored(row.sent, row.received, row.lastUs, row.bestUs, row.worstUs,
                                                           row.meanUs, row.deviationUs);
    hop.addresses = row.addresses;
    hop.names = row.names;
    hop.isTarget = row.isTarget;
    hop.replyTtl = row.replyTtl;
    hop.unreachable = row.unreachable;
    return hop;
}

// Both list conversions keep the hops in their given order, one row per hop.
QList<history::HopRow> hopRows(const std::vector<route_trace::Hop> &hops)
{
    QList<history::HopRow> rows;
    rows.reserve(qsizetype(hops.size()));
    for (const route_trace::Hop &one : hops)
        rows.append(hopRow(one));
    return rows;
}

std::vector<route_trace::Hop> hops(const QList<history::HopRow> &rows)
{
    std::vector<route_trace::Hop> list;
    list.reserve(std::size_t(rows.size()));
    for (const history::HopRow &row : rows)
        list.push_back(hop(row));
    return list;
}


namespace {

QJsonObject continuousSettings(const continuous_test::Settings &settings)
{
    // These keys are the ones historyRuns::continuousSettings reads back, with its defaults when
    // one is missing.
    return QJsonObject{{QStringLiteral("count"), settings.count},
                       {QStringLiteral("intervalMs"), settings.intervalMs},
                       {QStringLiteral("timeoutMs"), settings.timeoutMs}};
}

QString compact(const QJsonObject &object)
{
    // Compact gives the object on one line, with no spaces or breaks.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The settings of a run; with several targets its targets too, and when it has ended
// whether it was stopped. One target keeps the settings alone, as it always has.
QJsonObject continuousSettings(const continuous_test::ContinuousTestRun &run, bool ended)
{
    QJsonObject object = continuousSettings(run.settings());
    // With one target neither "targets" nor "stopped" is written, and targetNames then falls back
    // to the run's own target.
    if (run.targetCount() <= 1)
        return object;
    QJsonArray targets;
    for (int i = 0; i < run.targetCount(); ++i)
        targets.append(run.target(i));
    object.insert(QStringLiteral("targets"), targets);
    // "stopped" is written only at the end, so a run still going keeps none; historyRuns reads a
    // missing one as stopped.
    if (ended)
        object.insert(QStringLiteral("stopped"), run.state() == continuous_test::ContinuousTestRun::State::Stopped);
    return object;
}

} // namespace

QString settingsJson(const continuous_test::Settings &settings)
{
    return compact(continuousSettings(settings));
}

QString settingsJson(const continuous_test::ContinuousTestRun &run)
{
    // At the start of a run it has not ended, so no "stopped" key is written.
    return compact(continuousSettings(run, false));
}

QString runTarget(const continuous_test::ContinuousTestRun &run)
{
    // With several targets the history lists the typed text, trimmed; with one, the name the run
    // gives its target.
    return run.targetCount() > 1 ? run.settings().target.trimmed() : run.target();
}

QStringList targetNames(const history::RunInfo &run)
{
    // Bad JSON, a non-object or a missing "targets" all give an empty array, which ends in the
    // one-name fallback below.
    const QJsonArray targets =
        QJsonDocument::fromJson(run.settingsJson.toUtf8()).object().value(QStringLiteral("targets")).toArray();
    QStringList names;
    for (const QJsonValue &target : targets)
        names << target.toString();
    return names.isEmpty() ? QStringList{run.target} : names;
}

QString settingsJson(const route_trace::Settings &settings)
{
    // A trace's rounds are stored under "count", the key historyRuns::routeSettings reads back as
    // rounds.
    const QJsonObject object{{QStringLiteral("count"), settings.rounds},
                             {QStringLiteral("maxHops"), settings.maxHops},
                             {QStringLiteral("intervalMs"), settings.intervalMs},
                             {QStringLiteral("timeoutMs"), settings.timeoutMs}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString singleSettingsJson(int timeoutMs)
{
    const QJsonObject object{{QStringLiteral("timeoutMs"), timeoutMs}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

history::RunInfo finalInfo(const continuous_test::ContinuousTestRun &run)
{
    const std::vector<continuous_test::Summary> summaries = run.summaries();
    const continuous_test::Summary &first = summaries.front();
    qint64 sent = 0, received = 0;
    double replyMs = 0;
    for (int i = 0; i < run.targetCount(); ++i) {
        const continuous_test::ContinuousTestStatistics &statistics = run.statistics(i);
        sent += statistics.sent();
        received += statistics.received();
        // The sum weights each target's average by its replies. Example: 2 replies averaging 10 ms
        // and 3 averaging 20 ms give 80 ms over 5 replies, 16 ms, so meanUs is 16000.
        if (statistics.received())
            replyMs += statistics.averageMs() * double(statistics.received());
    }
    history::RunInfo info;
    info.kind = history::Kind::Continuous;
    info.startedAt = first.startedAt;
    info.endedAt = first.endedAt;
    info.target = runTarget(run);
    info.address = first.address;
    info.sent = sent;
    info.received = received;
    // -1 stands for no figure: nothing sent gives no loss, and no reply gives no mean. Example: 10
    // sent and 7 received give 30 percent.
    info.lossPercent = sent ? 100.0 * double(sent - received) / double(sent) : -1;
    info.meanUs = received ? replyMs * 1000.0 / double(received) : -1;
    // With one target the combined figures are replaced by the ones its own statistics report.
    if (run.targetCount() == 1) {
        // One target: its own figures, exactly as its statistics give them.
        const continuous_test::ContinuousTestStatistics &statistics = run.statistics();
        info.lossPercent = statistics.sent() ? statistics.lossPercent() : -1;
        info.meanUs = statistics.received() ? statistics.averageMs() * 1000.0 : -1;
    }
    info.settingsJson = compact(continuousSettings(run, true));
    info.reportText = continuous_test::summaryText(summaries);
    return info;
}

history::RunInfo finalInfo(const route_trace::RouteTrace &trace)
{
    const route_trace::Report report = trace.report();
    history::RunInfo info;
    info.kind = history::Kind::Route;
    info.startedAt = report.startedAt;
    info.endedAt = report.endedAt;
    info.target = report.target;
    info.address = report.address;
    // The figures of a trace are the target's: its hop, or the last one shown.
    const route_trace::Hop *end = nullptr;
    // The loop keeps the last hop marked as the target when more than one is.
    for (const route_trace::Hop &one : report.hops) {
        if (one.isTarget)
            end = &one;
    }
    if (!end && !report.hops.empty())
        end = &report.hops.back();
    // With no hops at all, sent, received, loss and mean keep RunInfo's own defaults.
    if (end) {
        // Going through hopRow leaves out probes still waiting, so the figures match the stored
        // hop row.
        const history::HopRow row = hopRow(*end);
        info.sent = row.sent;
        info.received = row.received;
        info.lossPercent = row.sent > 0 ? 100.0 * double(row.sent - row.received) / double(row.sent) : -1;
        info.meanUs = row.received > 0 ? row.meanUs : -1;
    }
    info.settingsJson = settingsJson(trace.settings());
    info.reportText = route_trace::reportText(report);
    return info;
}

bool writeCsv(const history::HistoryStore &store, const history::RunInfo &run, QIODevice &out)
{
    // A write counts as failed when the device takes fewer bytes than given; the first such
    // failure ends the CSV with false.
    const auto put = [&out](const QByteArray &bytes) { return out.write(bytes) == bytes.size(); };
    if (run.kind == history::Kind::Route)
        return put(route_trace::csvBytes(hops(store.hops(run.id))));
    // The repeated test's layout, which a single test's one line fits too.
    if (!put(continuous_test::csvByteOrderMark()) || !put(continuous_test::csvHeader().toUtf8()))
        return false;
    // Each test names its own target, as the run's own CSV does.
    const QStringList targets = targetNames(run);
    QString chunk;
    for (const continuous_test::TestResult &result : testResults(store.tests(run.id))) {
        // A target index outside the kept names falls back to the run's target.
        chunk += continuous_test::csvLine(targets.value(result.target, run.target), result);
        // The text is written in chunks of at least 32768 characters rather than built whole, so a
        // long run is never held as a single string.
        if (chunk.size() >= 32768) {
            if (!put(chunk.toUtf8()))
                return false;
            chunk.clear();
        }
    }
    // The last chunk may be empty; the result is then true when the device reports zero bytes
    // written.
    return put(chunk.toUtf8());
}

} // namespace historyRecords

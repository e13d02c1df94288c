// The history's records of the features' runs and their CSV.
#include "app/history_records.h"

#include "components/continuous_test/continuous_test_texts.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace historyRecords {

history::TestRow testRow(const continuous_test::TestResult &result)
{
    history::TestRow row;
    row.number = result.number;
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
    result.sentAt = row.sentAt;
    result.outcome = continuous_test::Outcome(int(row.outcome));
    result.replier = row.replier;
    result.ttl = row.ttl;
    result.microseconds = row.microseconds;
    result.reason = row.reason;
    return result;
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
    hop.statistics = route_trace::HopStatistics::restored(row.sent, row.received, row.lastUs, row.bestUs, row.worstUs,
                                                           row.meanUs, row.deviationUs);
    hop.addresses = row.addresses;
    hop.names = row.names;
    hop.isTarget = row.isTarget;
    hop.replyTtl = row.replyTtl;
    hop.unreachable = row.unreachable;
    return hop;
}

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

QString settingsJson(const continuous_test::Settings &settings)
{
    const QJsonObject object{{QStringLiteral("count"), settings.count},
                             {QStringLiteral("intervalMs"), settings.intervalMs},
                             {QStringLiteral("timeoutMs"), settings.timeoutMs}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString settingsJson(const route_trace::Settings &settings)
{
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
    const continuous_test::Summary summary = run.summary();
    const continuous_test::ContinuousTestStatistics &statistics = run.statistics();
    history::RunInfo info;
    info.kind = history::Kind::Continuous;
    info.startedAt = summary.startedAt;
    info.endedAt = summary.endedAt;
    info.target = summary.target;
    info.address = summary.address;
    info.sent = statistics.sent();
    info.received = statistics.received();
    info.lossPercent = statistics.sent() ? statistics.lossPercent() : -1;
    info.meanUs = statistics.received() ? statistics.averageMs() * 1000.0 : -1;
    info.settingsJson = settingsJson(run.settings());
    info.reportText = continuous_test::summaryText(summary);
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
    for (const route_trace::Hop &one : report.hops) {
        if (one.isTarget)
            end = &one;
    }
    if (!end && !report.hops.empty())
        end = &report.hops.back();
    if (end) {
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
    const auto put = [&out](const QByteArray &bytes) { return out.write(bytes) == bytes.size(); };
    if (run.kind == history::Kind::Route)
        return put(route_trace::csvBytes(hops(store.hops(run.id))));
    // The repeated test's layout, which a single test's one line fits too.
    if (!put(continuous_test::csvByteOrderMark()) || !put(continuous_test::csvHeader().toUtf8()))
        return false;
    QString chunk;
    for (const history::TestRow &row : store.tests(run.id)) {
        chunk += continuous_test::csvLine(run.target, testResult(row));
        if (chunk.size() >= 32768) {
            if (!put(chunk.toUtf8()))
                return false;
            chunk.clear();
        }
    }
    return put(chunk.toUtf8());
}

} // namespace historyRecords

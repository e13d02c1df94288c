// The runs of the connection test, the repeated test and the route trace as the history
// keeps them, and back.
#include "app/history_runs.h"

#include "components/continuous_test/continuous_test_texts.h"
#include "components/route_trace/route_texts.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace historyRuns {
namespace {

history::Outcome outcomeOf(continuous_test::Outcome outcome)
{
    switch (outcome) {
    case continuous_test::Outcome::Reply: return history::Outcome::Reply;
    case continuous_test::Outcome::NoReply: return history::Outcome::NoReply;
    case continuous_test::Outcome::Error: break;
    }
    return history::Outcome::Error;
}

continuous_test::Outcome outcomeOf(history::Outcome outcome)
{
    switch (outcome) {
    case history::Outcome::Reply: return continuous_test::Outcome::Reply;
    case history::Outcome::NoReply: return continuous_test::Outcome::NoReply;
    case history::Outcome::Error: break;
    }
    return continuous_test::Outcome::Error;
}

QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject object(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

history::TestRow testRow(const continuous_test::TestResult &result)
{
    history::TestRow row;
    row.number = result.number;
    row.sentAt = result.sentAt;
    row.outcome = outcomeOf(result.outcome);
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
    result.outcome = outcomeOf(row.outcome);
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
    row.sent = hop.sent();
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
    for (const route_trace::Hop &h : hops)
        rows << hopRow(h);
    return rows;
}

std::vector<route_trace::Hop> hops(const QList<history::HopRow> &rows)
{
    std::vector<route_trace::Hop> out;
    out.reserve(std::size_t(rows.size()));
    for (const history::HopRow &row : rows)
        out.push_back(hop(row));
    return out;
}

QString settingsJson(const continuous_test::Settings &settings, bool stopped)
{
    return json({{QStringLiteral("count"), settings.count},
                 {QStringLiteral("intervalMs"), settings.intervalMs},
                 {QStringLiteral("timeoutMs"), settings.timeoutMs},
                 {QStringLiteral("stopped"), stopped}});
}

QString settingsJson(const route_trace::Settings &settings, bool stopped, int rounds)
{
    return json({{QStringLiteral("maxHops"), settings.maxHops},
                 {QStringLiteral("rounds"), settings.rounds},
                 {QStringLiteral("intervalMs"), settings.intervalMs},
                 {QStringLiteral("timeoutMs"), settings.timeoutMs},
                 {QStringLiteral("stopped"), stopped},
                 {QStringLiteral("roundsSent"), rounds}});
}

QString connectionTestSettingsJson(int timeoutMs)
{
    return json({{QStringLiteral("timeoutMs"), timeoutMs}});
}

ContinuousSettings continuousSettings(const history::RunInfo &run)
{
    const QJsonObject o = object(run.settingsJson);
    ContinuousSettings out;
    out.settings.target = run.target;
    out.settings.count = o.value(QStringLiteral("count")).toInt(int(std::max<qint64>(run.sent, 1)));
    out.settings.intervalMs = o.value(QStringLiteral("intervalMs")).toInt(continuous_test::defaultIntervalMs);
    out.settings.timeoutMs = o.value(QStringLiteral("timeoutMs")).toInt(continuous_test::defaultTimeoutMs);
    // A run the program did not see to its end (it was killed) counts as stopped.
    out.stopped = o.value(QStringLiteral("stopped")).toBool(!run.endedAt.isValid()) || !run.endedAt.isValid();
    return out;
}

RouteSettings routeSettings(const history::RunInfo &run)
{
    const QJsonObject o = object(run.settingsJson);
    RouteSettings out;
    out.settings.target = run.target;
    out.settings.maxHops = o.value(QStringLiteral("maxHops")).toInt(route_trace::defaultHops);
    out.settings.rounds = o.value(QStringLiteral("rounds")).toInt(route_trace::defaultRounds);
    out.settings.intervalMs = o.value(QStringLiteral("intervalMs")).toInt(route_trace::defaultIntervalMs);
    out.settings.timeoutMs = o.value(QStringLiteral("timeoutMs")).toInt(route_trace::defaultTimeoutMs);
    out.stopped = o.value(QStringLiteral("stopped")).toBool(false) || !run.endedAt.isValid();
    out.rounds = o.value(QStringLiteral("roundsSent")).toInt(0);
    return out;
}

history::RunInfo finishedRun(const continuous_test::ContinuousTestRun &run)
{
    const continuous_test::ContinuousTestStatistics &s = run.statistics();
    const bool stopped = run.state() == continuous_test::ContinuousTestRun::State::Stopped;
    history::RunInfo info;
    info.kind = history::Kind::Continuous;
    info.startedAt = run.startedAt();
    info.endedAt = run.endedAt();
    info.target = run.target().isEmpty() ? run.settings().target : run.target();
    info.address = run.address();
    info.sent = s.sent();
    info.received = s.received();
    info.lossPercent = s.sent() ? s.lossPercent() : -1;
    info.meanUs = s.received() ? s.averageMs() * 1000.0 : -1;
    info.settingsJson = settingsJson(run.settings(), stopped);
    info.reportText = continuous_test::summaryText(run.summary());
    return info;
}

history::RunInfo finishedRun(const route_trace::RouteTrace &trace)
{
    const route_trace::Report report = trace.report();
    history::RunInfo info;
    info.kind = history::Kind::Route;
    info.startedAt = trace.startedAt();
    info.endedAt = trace.endedAt();
    info.target = trace.settings().target;
    info.address = trace.address();
    // The route's figures are those of its end: the target's hop, or the last one probed.
    const route_trace::Hop *end = nullptr;
    if (trace.targetHop() > 0 && trace.targetHop() <= int(report.hops.size()))
        end = &report.hops[std::size_t(trace.targetHop() - 1)];
    else if (!report.hops.empty())
        end = &report.hops.back();
    if (end) {
        info.sent = end->sent();
        info.received = end->received();
        info.lossPercent = end->lossPercent();
        info.meanUs = end->received() ? end->statistics.meanUs() : -1;
    }
    info.settingsJson = settingsJson(trace.settings(), report.stopped, report.rounds);
    info.reportText = route_trace::reportText(report);
    return info;
}

history::RunInfo connectionTest(const QString &target, const QDateTime &startedAt, const QDateTime &endedAt,
                                const history::TestRow &test, const QString &report, int timeoutMs)
{
    history::RunInfo info;
    info.kind = history::Kind::Single;
    info.startedAt = startedAt;
    info.endedAt = endedAt;
    info.target = target;
    info.address = test.replier;
    info.sent = 1;
    info.received = test.outcome == history::Outcome::Reply ? 1 : 0;
    info.lossPercent = info.received ? 0.0 : 100.0;
    info.meanUs = info.received ? double(test.microseconds) : -1;
    info.settingsJson = connectionTestSettingsJson(timeoutMs);
    info.reportText = report;
    return info;
}

bool writeCsv(const history::HistoryStore &store, const history::RunInfo &run, QIODevice &out)
{
    if (run.kind == history::Kind::Route) {
        const QByteArray bytes = route_trace::csvBytes(hops(store.hops(run.id)));
        return out.write(bytes) == bytes.size();
    }
    auto put = [&out](const QByteArray &bytes) { return out.write(bytes) == bytes.size(); };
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

} // namespace historyRuns

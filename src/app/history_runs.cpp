// What the windows need of a kept run beyond its rows, and a connection test as a run.
#include "app/history_runs.h"

#include "app/history_records.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace historyRuns {
namespace {

QJsonObject object(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

ContinuousSettings continuousSettings(const history::RunInfo &run)
{
    const QJsonObject o = object(run.settingsJson);
    ContinuousSettings out;
    out.settings.target = run.target;
    out.settings.count = o.value(QStringLiteral("count")).toInt(int(run.sent));
    out.settings.intervalMs = o.value(QStringLiteral("intervalMs")).toInt(continuous_test::defaultIntervalMs);
    out.settings.timeoutMs = o.value(QStringLiteral("timeoutMs")).toInt(continuous_test::defaultTimeoutMs);
    // A finished run kept a test for each it was to send.
    out.stopped = !run.endedAt.isValid() || run.sent < out.settings.count;
    // Several targets: as the tests named them, in their order, and how the run ended as it
    // said so itself (a target that could not be tested sent nothing).
    const QStringList targets = historyRecords::targetNames(run);
    if (targets.size() > 1) {
        out.settings.target = targets.join(QStringLiteral(", "));
        out.stopped = !run.endedAt.isValid() || o.value(QStringLiteral("stopped")).toBool(true);
    }
    return out;
}

RouteSettings routeSettings(const history::RunInfo &run, const QList<history::HopRow> &hops)
{
    const QJsonObject o = object(run.settingsJson);
    RouteSettings out;
    out.settings.target = run.target;
    out.settings.rounds = o.value(QStringLiteral("count")).toInt(route_trace::defaultRounds);
    out.settings.maxHops = o.value(QStringLiteral("maxHops")).toInt(route_trace::defaultHops);
    out.settings.intervalMs = o.value(QStringLiteral("intervalMs")).toInt(route_trace::defaultIntervalMs);
    out.settings.timeoutMs = o.value(QStringLiteral("timeoutMs")).toInt(route_trace::defaultTimeoutMs);
    // Every round probes the first hop.
    out.rounds = hops.isEmpty() ? 0 : int(hops.first().sent);
    out.stopped = !run.endedAt.isValid() || out.rounds < out.settings.rounds;
    return out;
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
    info.settingsJson = historyRecords::singleSettingsJson(timeoutMs);
    info.reportText = report;
    return info;
}

} // namespace historyRuns

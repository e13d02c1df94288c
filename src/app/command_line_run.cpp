// The command line's connection test and repeated test.
#include "app/command_line_run.h"

#include "app/command_line_csv.h"
#include "app/command_line_history.h"
#include "app/command_line_signals.h"
#include "app/history_records.h"
#include "app_info.h"
#include "components/alerts/alert_texts.h"
#include "components/alerts/alert_tracker.h"
#include "components/continuous_test/continuous_test_run.h"
#include "components/metrics/metrics_registry.h"
#include "components/metrics/metrics_server.h"
#include "components/ping/icmp_ping_control.h"
#include "components/ping/ping_target.h"
#include "nettest/reports.h"
#include "shell/version_text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <exception>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace commandLine {
namespace {

// The report values as the main window has them after start-up with only the address
// typed: no host label, attribute or country chosen.
ReportValues reportValues(const PingControl &control, const QString &address)
{
    ReportValues values;
    values.title = QString::fromUtf16(ROMARIS_TITLE);
    values.version = versionText(ROMARIS_VERSION_MAJOR, ROMARIS_VERSION_MINOR, ROMARIS_VERSION_REVISION);
    values.pingVersion = control.Version();
    values.cmdName = QStringLiteral("ping");
    values.testAddress = shortened(address);
    values.timeout = QString::number(qint32(control.Timeout()));
    values.lineBreak = QStringLiteral("\n");
    return values;
}

QString readTimeStamp()
{
    return ::readTimeStamp([] { return QDateTime::currentDateTime(); });
}

// How one connection test ended, as the history keeps it.
struct SingleOutcome {
    history::Outcome outcome = history::Outcome::Error;
    QString replier;
    int ttl = -1;
    qint64 microseconds = -1;
    QString reason;
    bool sent = false;
};

void recordSingle(history::HistoryStore *store, const Request &request, const QDateTime &startedAt, const QString &address,
                  const SingleOutcome &ended, const QString &report)
{
    if (!store)
        return;
    history::RunInfo run;
    run.kind = history::Kind::Single;
    run.startedAt = startedAt;
    run.endedAt = QDateTime::currentDateTime();
    run.target = request.address;
    run.address = address;
    run.sent = ended.sent ? 1 : 0;
    run.received = ended.outcome == history::Outcome::Reply ? 1 : 0;
    run.lossPercent = ended.sent ? (run.received ? 0.0 : 100.0) : -1;
    run.meanUs = run.received ? double(ended.microseconds) : -1;
    run.settingsJson = historyRecords::singleSettingsJson(request.timeoutMs);
    run.reportText = report;
    history::TestRow test;
    test.number = 1;
    test.sentAt = startedAt;
    test.outcome = ended.outcome;
    test.replier = ended.replier;
    test.ttl = ended.ttl;
    test.microseconds = ended.microseconds;
    test.reason = ended.reason;
    store->recordSingle(run, test);
}

} // namespace

void print(std::FILE *stream, const QString &text)
{
    // A closed output (a reader that went away) keeps its error mark: nothing more is
    // written there, and the run goes on.
    if (std::ferror(stream))
        return;
    QString lf = text;
    lf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lf.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray bytes = lf.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

int runPing(const Request &request, std::FILE *out, std::FILE *err)
{
    const RunHistory recording(request.recordHistory, err);
    const std::unique_ptr<IcmpPingControl> control = createPingControl(request.timeoutMs);
    // The control's time-out never changes: the values hold for every report of the run.
    const ReportValues values = reportValues(*control, request.address);
    QString report;
    bool gotReply = false;
    int endCode = -1;
    SingleOutcome ended;
    const QDateTime startedAt = QDateTime::currentDateTime();
    QEventLoop loop;
    QObject::connect(control.get(), &NumberedPingControl::TestOutcome, &loop,
                     [&ended](quint64, int code, const QString &address, int ttl, qint64 microseconds, const QString &reason) {
                         ended.sent = code != 3;
                         ended.outcome = code == 0 ? history::Outcome::Reply : code == 1 ? history::Outcome::NoReply : history::Outcome::Error;
                         ended.replier = address;
                         ended.ttl = ttl;
                         ended.microseconds = microseconds;
                         ended.reason = reason;
                     });
    QObject::connect(control.get(), &PingControl::Reply, &loop,
                     [&](const QString &address, int ttl, int milliseconds) {
                         report = replyReport(values, readTimeStamp(), address, ttl, milliseconds);
                         gotReply = true;
                     });
    QObject::connect(control.get(), &PingControl::TestEnd, &loop, [&](int code) {
        endCode = code;
        if (code == 1 || code == 3)
            report = failureReport(values, readTimeStamp(), code == 1 ? TestFailure::NoReply : TestFailure::Error);
        loop.quit();
    });
    // A test that never got going keeps the header, as the window does.
    report = reportHeader(values);
    const auto refuse = [&](const QString &reason) {
        const QString shown = failureReport(values, readTimeStamp(), TestFailure::Error);
        print(out, shown + QLatin1Char('\n'));
        print(err, QStringLiteral("romaris3：") + shortenedQuote(reason) + QLatin1Char('\n'));
        ended.reason = reason;
        recordSingle(recording.store(), request, startedAt, QString(), ended, shown);
        return failed;
    };
    const PingTarget target = PingTarget::fromText(request.address);
    if (!target.isValid())
        return refuse(target.reason);
    try {
        control->StartTest(request.address);
    } catch (const std::exception &error) {
        // The control could not even start the test: no TestEnd comes.
        return refuse(QString::fromUtf8(error.what()));
    }
    if (endCode < 0)
        loop.exec();

    print(out, report + QLatin1Char('\n'));
    const QString address = ended.replier.isEmpty() ? control->lastSentAddress() : ended.replier;
    if (endCode == 3) {
        QString reason = control->permissionProblem();
        if (reason.isEmpty())
            reason = control->lastFailureReason();
        if (reason.isEmpty())
            reason = QStringLiteral("テストを実行できませんでした。");
        print(err, QStringLiteral("romaris3：") + shortenedQuote(reason) + QLatin1Char('\n'));
        ended.reason = reason;
        recordSingle(recording.store(), request, startedAt, address, ended, report);
        return failed;
    }
    recordSingle(recording.store(), request, startedAt, address, ended, report);
    if (gotReply)
        return replied;
    return noReply;
}

int runContinuousTest(const Request &request, std::FILE *out, std::FILE *err)
{
    continuous_test::ContinuousTestRun run;
    const int shortest = run.minimumIntervalMs();
    if (request.intervalGiven && request.intervalMs < shortest) {
        print(err, usageError(QStringLiteral("romaris3"), intervalTooShortError(shortest)));
        return failed;
    }
    // The CSV file is checked and its new file made before the first test, so that a run
    // is not made for nothing.
    std::unique_ptr<CsvFile> csv;
    if (!request.csvPath.isEmpty()) {
        csv = std::make_unique<CsvFile>(request.csvPath);
        const QString problem = csv->open();
        if (!problem.isEmpty()) {
            print(err, QStringLiteral("romaris3：CSV ファイル「%1」を書き込めません：%2\n")
                           .arg(shortened(request.csvPath), problem));
            return failed;
        }
    }

    // The metrics are served from before the first test to the end of the run; an address
    // that cannot be served ends it before it starts.
    metrics::MetricsRegistry registry;
    std::unique_ptr<metrics::MetricsServer> server;
    if (!request.metrics.isEmpty()) {
        const metrics::Endpoint endpoint = metrics::parseEndpoint(request.metrics);
        server = std::make_unique<metrics::MetricsServer>([&registry] { return registry.render(); });
        const QString problem = server->listen(endpoint);
        if (!problem.isEmpty()) {
            print(err, QStringLiteral("romaris3：") + problem + QLatin1Char('\n'));
            return failed;
        }
        const QString warning = metrics::exposureWarning(endpoint);
        if (!warning.isEmpty())
            print(err, QStringLiteral("romaris3：") + warning + QLatin1Char('\n'));
    }

    // With --alert-losses, a target that stops answering, and answers again, gets a line of
    // its own; without it the output is a line per test and the summary, as it always was.
    alerts::AlertTracker tracker(request.alertLosses > 0 ? request.alertLosses : alerts::defaultLosses);
    QObject::connect(&tracker, &alerts::AlertTracker::wentDown, &tracker, [out, &tracker](const QString &target, const QDateTime &when) {
        print(out, alerts::eventLine(alerts::Event::Down, shortened(target), when, tracker.losses()) + QLatin1Char('\n'));
    });
    QObject::connect(&tracker, &alerts::AlertTracker::cameBack, &tracker, [out, &tracker](const QString &target, const QDateTime &when) {
        print(out, alerts::eventLine(alerts::Event::Back, shortened(target), when, tracker.losses()) + QLatin1Char('\n'));
    });

    const RunHistory recording(request.recordHistory, err);
    qint64 runId = 0;
    QEventLoop loop;
    // With several targets each line names its target first; with one it is as it always was.
    bool several = false;
    QObject::connect(&run, &continuous_test::ContinuousTestRun::testEnded, &loop,
                     [out, &run, &several, &tracker, alertLines = request.alertLosses > 0, &registry, &recording,
                      &runId](const continuous_test::TestResult &result) {
                         const QString target = run.target(result.target);
                         const QString line = continuous_test::testLine(result);
                         print(out, (several ? shortened(target) + QStringLiteral("\u3000") + line : line) + QLatin1Char('\n'));
                         const bool replied = result.outcome == continuous_test::Outcome::Reply;
                         registry.record(target, metrics::Sample{replied, result.microseconds, result.ttl});
                         if (alertLines)
                             tracker.record(target, replied, result.sentAt);
                         if (runId)
                             recording.store()->addTest(runId, historyRecords::testRow(result));
                     });
    // A target that cannot be tested is named with its reason, and the others go on.
    std::vector<bool> named;
    const auto nameUntested = [err, &run, &named](int index) {
        named.resize(std::size_t(run.targetCount()), false);
        if (named[std::size_t(index)])
            return;
        named[std::size_t(index)] = true;
        print(err, QStringLiteral("romaris3：") + continuous_test::untestedTargetText(run.target(index), run.targetFailure(index))
                       + QLatin1Char('\n'));
    };
    QObject::connect(&run, &continuous_test::ContinuousTestRun::targetFailed, &loop, nameUntested);
    QObject::connect(&run, &continuous_test::ContinuousTestRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    // Until the CSV is in place a signal only stops the run.
    const StopOnSignals stopOnSignals(&run, [&run] { run.stop(); });

    continuous_test::Settings settings;
    settings.target = request.address;
    settings.count = request.count;
    settings.intervalMs = request.intervalMs;
    settings.timeoutMs = request.timeoutMs;
    QObject::connect(&run, &continuous_test::ContinuousTestRun::started, &loop, [&] {
        several = run.targetCount() > 1;
        for (int i = 0; i < run.targetCount(); ++i) {
            if (!run.targetFailure(i).isEmpty())
                nameUntested(i);
        }
    });
    if (run.start(settings) || run.state() == continuous_test::ContinuousTestRun::State::Running) {
        if (recording.store())
            runId = recording.store()->beginRun(history::Kind::Continuous, historyRecords::runTarget(run), run.startedAt(),
                                              historyRecords::settingsJson(run));
        loop.exec();
    }
    if (runId)
        recording.store()->endRun(runId, historyRecords::finalInfo(run));

    if (run.state() == continuous_test::ContinuousTestRun::State::CannotRun) {
        // Several targets, none of which could be tested: each named once, on a line of its own.
        bool each = run.targetCount() > 1;
        for (int i = 0; each && i < run.targetCount(); ++i)
            each = !run.targetFailure(i).isEmpty();
        if (!each) {
            print(err, QStringLiteral("romaris3：") + shortenedQuote(run.failureReason()) + QLatin1Char('\n'));
            return failed;
        }
        for (int i = 0; i < run.targetCount(); ++i)
            nameUntested(i);
        return failed;
    }
    std::vector<continuous_test::Summary> summaries = run.summaries();
    for (continuous_test::Summary &summary : summaries)
        summary.target = shortened(summary.target);
    print(out, continuous_test::summaryText(summaries) + QLatin1Char('\n'));
    if (csv) {
        QString problem;
        if (!run.writeCsv(csv->device()))
            problem = csv->writeProblem();
        else
            problem = csv->commit();
        if (!problem.isEmpty()) {
            print(err, QStringLiteral("romaris3：CSV ファイル「%1」を書き込めませんでした：%2\n")
                           .arg(shortened(request.csvPath), problem));
            return failed;
        }
    }
    // Each target's status as if it had run alone; the run's is the highest of them.
    int status = replied;
    for (int i = 0; i < run.targetCount(); ++i) {
        const int own = !run.targetFailure(i).isEmpty() ? failed : run.statistics(i).received() > 0 ? replied : noReply;
        status = std::max(status, own);
    }
    return status;
}

} // namespace commandLine

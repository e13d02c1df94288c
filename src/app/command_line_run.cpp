// The command line's connection test and repeated test.
#include "app/command_line_run.h"

#include "app/command_line_csv.h"
#include "app/command_line_signals.h"
#include "app_info.h"
#include "components/continuous_test/continuous_test_run.h"
#include "components/ping/icmp_ping_control.h"
#include "components/ping/ping_target.h"
#include "nettest/reports.h"
#include "shell/version_text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>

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
    const std::unique_ptr<IcmpPingControl> control = createPingControl(request.timeoutMs);
    // The control's time-out never changes: the values hold for every report of the run.
    const ReportValues values = reportValues(*control, request.address);
    QString report;
    bool gotReply = false;
    int endCode = -1;
    QEventLoop loop;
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
        print(out, failureReport(values, readTimeStamp(), TestFailure::Error) + QLatin1Char('\n'));
        print(err, QStringLiteral("romaris3：") + shortenedQuote(reason) + QLatin1Char('\n'));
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
    if (endCode == 3) {
        QString reason = control->permissionProblem();
        if (reason.isEmpty())
            reason = control->lastFailureReason();
        if (reason.isEmpty())
            reason = QStringLiteral("テストを実行できませんでした。");
        print(err, QStringLiteral("romaris3：") + shortenedQuote(reason) + QLatin1Char('\n'));
        return failed;
    }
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

    QEventLoop loop;
    QObject::connect(&run, &continuous_test::ContinuousTestRun::testEnded, &loop,
                     [out](const continuous_test::TestResult &result) { print(out, continuous_test::testLine(result) + QLatin1Char('\n')); });
    QObject::connect(&run, &continuous_test::ContinuousTestRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    // Until the CSV is in place a signal only stops the run.
    const StopOnSignals stopOnSignals(&run, [&run] { run.stop(); });

    continuous_test::Settings settings;
    settings.target = request.address;
    settings.count = request.count;
    settings.intervalMs = request.intervalMs;
    settings.timeoutMs = request.timeoutMs;
    if (run.start(settings) || run.state() == continuous_test::ContinuousTestRun::State::Running)
        loop.exec();

    if (run.state() == continuous_test::ContinuousTestRun::State::CannotRun) {
        print(err, QStringLiteral("romaris3：") + shortenedQuote(run.failureReason()) + QLatin1Char('\n'));
        return failed;
    }
    continuous_test::Summary summary = run.summary();
    summary.target = shortened(summary.target);
    print(out, continuous_test::summaryText(summary) + QLatin1Char('\n'));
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
    return run.statistics().received() > 0 ? replied : noReply;
}

} // namespace commandLine

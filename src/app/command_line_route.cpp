// The command line's route trace.
#include "app/command_line_route.h"

#include "app/command_line.h"
#include "app/command_line_csv.h"
#include "app/command_line_history.h"
#include "app/history_records.h"
#include "app/command_line_signals.h"
#include "app/command_line_run.h"
#include "components/route_trace/route_texts.h"
#include "components/route_trace/route_trace.h"
#include "platform/era_stamp.h"

#include <QEventLoop>
#include <QTimer>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace commandLine {
namespace {

RouteRequest routeFailure(const QString &reason)
{
    RouteRequest request;
    request.error = reason;
    return request;
}

} // namespace

// --help, -h or --version anywhere wins over --route, even when it comes later.
bool asksForRoute(const QStringList &arguments)
{
    bool route = false;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h") || argument == QLatin1String("--version"))
            return false;
        if (argument == QLatin1String("--route") || argument.startsWith(QLatin1String("--route=")))
            route = true;
    }
    return route;
}

// Same scheme as parseHistory: long options only, each once, value after '=' or in the next
// argument, first problem ends the parse with `error` set.
RouteRequest parseRoute(const QStringList &arguments)
{
    using namespace route_trace;
    RouteRequest request;
    QSet<QString> seen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString option = arguments.at(i);
        QString value;
        bool valueInline = false;
        if (!option.startsWith(QLatin1String("--")))
            return routeFailure(option.startsWith(QLatin1Char('-')) && option != QLatin1String("-")
                                    ? QStringLiteral("「%1」というオプションはありません。").arg(shortened(option))
                                    : QStringLiteral("余分な引数「%1」があります。").arg(shortened(option)));
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        if (equals > 0) {
            value = option.mid(equals + 1);
            option = option.left(equals);
            valueInline = true;
        }
        if (option == QLatin1String("--ping") || option == QLatin1String("--monitor"))
            return routeFailure(QStringLiteral("--route と %1 は一緒に使えません。").arg(option));
        // --no-history is handled before the duplicate check, so repeating it is allowed; every
        // other option may appear only once.
        if (option == QLatin1String("--no-history")) {
            if (valueInline)
                return routeFailure(QStringLiteral("--no-history は値をとりません。"));
            request.recordHistory = false;
            continue;
        }
        static const QSet<QString> known{QStringLiteral("--route"), QStringLiteral("--count"), QStringLiteral("--max-hops"),
                                         QStringLiteral("--interval"), QStringLiteral("--timeout"), QStringLiteral("--csv")};
        if (!known.contains(option))
            return routeFailure(QStringLiteral("「%1」というオプションはありません。").arg(shortened(option)));
        if (seen.contains(option))
            return routeFailure(QStringLiteral("%1 が２回以上指定されています。").arg(option));
        seen.insert(option);
        if (!valueInline) {
            if (i + 1 >= arguments.size())
                return routeFailure(option == QLatin1String("--route")
                                        ? QStringLiteral("--route のあとに宛先（ホスト名またはＩＰアドレス）がありません。")
                                        : QStringLiteral("%1 のあとに値がありません。").arg(option));
            value = arguments.at(++i);
        }
        if (option == QLatin1String("--route")) {
            // A value of only spaces is refused, but the value is kept as typed, untrimmed.
            if (value.trimmed().isEmpty())
                return routeFailure(QStringLiteral("--route の宛先が空です。"));
            request.address = value;
        } else if (option == QLatin1String("--count")) {
            if (!readNumber(value, minimumRounds, maximumRounds, &request.count))
                return routeFailure(rangeError(option, value, minimumRounds, maximumRounds, QStringLiteral("回")));
        } else if (option == QLatin1String("--max-hops")) {
            if (!readNumber(value, minimumHops, maximumHops, &request.maxHops))
                return routeFailure(rangeError(option, value, minimumHops, maximumHops, QString()));
        } else if (option == QLatin1String("--interval")) {
            // Only the raw socket's lower bound is checked here; intervalGiven marks a chosen
            // value, so the default never triggers runRoute's later check against the datagram
            // bound.
            if (!readNumber(value, rawMinimumIntervalMs, maximumIntervalMs, &request.intervalMs))
                return routeFailure(rangeError(option, value, rawMinimumIntervalMs, maximumIntervalMs, QStringLiteral("ミリ秒")));
            request.intervalGiven = true;
        } else if (option == QLatin1String("--timeout")) {
            if (!readNumber(value, minimumTimeoutMs, maximumTimeoutMs, &request.timeoutMs))
                return routeFailure(rangeError(option, value, minimumTimeoutMs, maximumTimeoutMs, QStringLiteral("ミリ秒")));
        } else if (option == QLatin1String("--csv")) {
            if (value.isEmpty())
                return routeFailure(QStringLiteral("--csv のファイル名が空です。"));
            request.csvPath = value;
        }
    }
    return request;
}

QString routeUsageError(const QString &program, const QString &reason)
{
    return program + QStringLiteral("：") + reason + QLatin1Char('\n')
        + QStringLiteral("使い方：%1 --route 宛先 [--count 回数] [--max-hops 数] [--interval ミリ秒] [--timeout ミリ秒] [--csv ファイル] [--no-history]\n"
                         "くわしくは %1 --help を見てください。\n")
              .arg(program);
}

// The steps run in a fixed order: interval check, CSV file, history, stamp thread, then the trace
// in a local event loop, its recording, the printed report and last the CSV.
int runRoute(const RouteRequest &request, std::FILE *out, std::FILE *err)
{
    // An interval shorter than this user's sockets allow is refused, as the repeated test
    // refuses it; the check starts the helper only for an interval that needs it.
    if (request.intervalGiven && request.intervalMs < route_trace::datagramMinimumIntervalMs) {
        const int shortest = route_trace::RouteTrace::shortestIntervalMs();
        // For example, --interval 50 with a shortest allowed interval of 200 is refused with the
        // usage error and returns failed before anything else starts.
        if (request.intervalMs < shortest) {
            print(err, routeUsageError(QStringLiteral("romaris3"), intervalTooShortError(shortest)));
            return failed;
        }
    }
    // The CSV file is checked and its new file made before the first probe.
    std::unique_ptr<CsvFile> csv;
    if (!request.csvPath.isEmpty()) {
        csv = std::make_unique<CsvFile>(request.csvPath);
        const QString problem = csv->open();
        // A bad CSV path fails before any probe and before the history is opened, so nothing is
        // recorded.
        if (!problem.isEmpty()) {
            print(err, QStringLiteral("romaris3：CSV ファイル「%1」を書き込めません：%2\n").arg(shortened(request.csvPath), problem));
            return failed;
        }
    }

    const RunHistory recording(request.recordHistory, err);
    // The report's era stamps need ICU's Japanese calendar and Japan's time zone, which take
    // some milliseconds to load: they load on a thread of their own while the trace runs.
    std::thread stampReady;
    try {
        stampReady = std::thread([] { timeStamp(japanTime(QDateTime::currentDateTime())); });
    } catch (const std::system_error &) {
        // No thread to spare: the stamps load when the report is printed.
    }
    // The guard joins the thread on every return path, since destroying a std::thread that is
    // still joinable ends the program.
    const auto waitForStamp = qScopeGuard([&stampReady] {
        if (stampReady.joinable())
            stampReady.join();
    });

    route_trace::RouteTrace trace;
    QEventLoop loop;
    // The connection is queued, so a finished signal emitted inside start(), before exec runs,
    // still reaches the loop and ends it; a direct quit before exec would be lost.
    QObject::connect(&trace, &route_trace::RouteTrace::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);

    // Until the CSV is in place a signal only stops the trace.
    const StopOnSignals stopOnSignals(&trace, [&trace] { trace.stop(); });

    route_trace::Settings settings;
    settings.target = request.address;
    settings.rounds = request.count;
    settings.maxHops = request.maxHops;
    settings.intervalMs = request.intervalMs;
    settings.timeoutMs = request.timeoutMs;
    trace.start(settings);
    // The table goes into the history as the trace goes, at most once a second, so that a
    // trace cut short keeps what it had.
    qint64 runId = 0;
    QTimer keep;
    // A run is begun only when the trace actually started. A runId of 0 means beginRun gave no
    // run, and then the timer never starts and nothing more is recorded.
    if (recording.store() && trace.isRunning()) {
        runId = recording.store()->beginRun(history::Kind::Route, settings.target, trace.report().startedAt,
                                          historyRecords::settingsJson(trace.settings()));
        keep.setInterval(history::HistoryStore::flushIntervalMs);
        QObject::connect(&keep, &QTimer::timeout, &loop,
                         [&] { recording.store()->setHops(runId, historyRecords::hopRows(trace.hops())); });
        if (runId)
            keep.start();
    }
    loop.exec();
    keep.stop();
    if (stampReady.joinable())
        stampReady.join(); // ICU's formatters are not to be used by two threads at once
    if (runId) {
        // A trace that could not run leaves no entry in the history; otherwise the last hops are
        // stored once more, catching what changed since the last tick, before the run is closed.
        if (trace.state() == route_trace::RouteTrace::State::CannotRun) {
            recording.store()->removeRuns({runId});
        } else {
            recording.store()->setHops(runId, historyRecords::hopRows(trace.hops()));
            recording.store()->endRun(runId, historyRecords::finalInfo(trace));
        }
    }

    if (trace.state() == route_trace::RouteTrace::State::CannotRun) {
        print(err, QStringLiteral("romaris3：") + shortenedQuote(trace.failureReason()) + QLatin1Char('\n'));
        return failed;
    }
    // The report is copied so its target can be shortened for printing without touching the trace.
    route_trace::Report report = trace.report();
    report.target = shortened(report.target);
    print(out, route_trace::reportText(report) + QLatin1Char('\n'));
    // The CSV is written only after the report is printed, so a write failure still leaves the
    // report on `out` but returns failed.
    if (csv) {
        const QByteArray bytes = route_trace::csvBytes(report.hops);
        QString problem;
        if (csv->device().write(bytes) != bytes.size())
            problem = csv->writeProblem();
        else
            problem = csv->commit();
        if (!problem.isEmpty()) {
            print(err, QStringLiteral("romaris3：CSV ファイル「%1」を書き込めませんでした：%2\n").arg(shortened(request.csvPath), problem));
            return failed;
        }
    }
    // After a complete trace or one stopped by a signal, the result depends only on whether the
    // target replied.
    return trace.targetReplied() ? replied : noReply;
}

} // namespace commandLine

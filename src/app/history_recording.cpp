// The history as the windows use it: the store's thread, the recording of the three kinds
// of run, the history window and a kept run shown again in its own window.
#include "app/history_recording.h"

#include "app/continuous_test_watch.h"

#include "app/command_line_csv.h"
#include "app/history_records.h"
#include "app/history_runs.h"
#include "app/window_switching.h"
#include "components/ping/numbered_ping_control.h"
#include "platform/platform.h"
#include "shell/main_window.h"
#include "shell/screen_keeper.h"
#include "shell/widgets.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/history/history_thread.h"
#include "windows/history/history_window.h"
#include "windows/route_trace/route_trace_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

using history::HistoryStore;

namespace {

constexpr const char *attachedProperty = "romarisHistoryRecorded";

QPointer<HistoryThread> g_thread;
// What the store said as it opened while no one was looking at the history: said once the
// user records a run or opens the history window, not in a box over a window just started.
QString g_heldSentence;
QString g_historyFile; // empty: the user's data folder
// The store's number of each run that a window records, by the number the window knows it
// by; read and written on the store's thread only.
std::shared_ptr<QHash<qint64, qint64>> g_runIds;
qint64 g_lastToken = 0;

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/romaris3.ini");
}

QString title()
{
    return QStringLiteral("履歴");
}

// A sentence of the store, in a box over the history window or the window in use.
void tell(const QString &sentence)
{
    if (sentence.isEmpty())
        return;
    QWidget *owner = history::windowOrNull();
    if (!owner)
        owner = QApplication::activeWindow();
    if (frm履歴 *w = history::windowOrNull())
        w->状態表示(sentence);
    platform().messageBox(owner, sentence, title(), Buttons::Ok, MessageIcon::Exclamation);
}

void tellHeld()
{
    if (!g_heldSentence.isEmpty())
        tell(std::exchange(g_heldSentence, QString()));
}

// A run is about to be recorded: the user hears first why it may not be.
void aboutToRecord()
{
    tellHeld();
}

// A window's run as the store will know it: begun now, its number on the store's side
// filled in once the store has it.
qint64 beginRun(history::Kind kind, const QString &target, const QDateTime &startedAt, const QString &settingsJson)
{
    const qint64 token = ++g_lastToken;
    aboutToRecord();
    app::historyThread().post([ids = g_runIds, token, kind, target, startedAt, settingsJson](HistoryStore &store) {
        ids->insert(token, store.beginRun(kind, target, startedAt, settingsJson));
    });
    return token;
}

void addTest(qint64 token, const history::TestRow &row)
{
    app::historyThread().post([ids = g_runIds, token, row](HistoryStore &store) { store.addTest(ids->value(token), row); });
}

void setHops(qint64 token, const QList<history::HopRow> &rows)
{
    app::historyThread().post([ids = g_runIds, token, rows](HistoryStore &store) { store.setHops(ids->value(token), rows); });
}

void endRun(qint64 token, const history::RunInfo &final)
{
    app::historyThread().post([ids = g_runIds, token, final](HistoryStore &store) {
        store.endRun(ids->value(token), final);
        ids->remove(token);
    });
}

// A run that could not run at all (no such name, no socket): nothing of it is kept.
void dropRun(qint64 token)
{
    app::historyThread().post([ids = g_runIds, token](HistoryStore &store) {
        if (const qint64 id = ids->take(token))
            store.removeRuns({id});
    });
}

bool attachOnce(QObject &window)
{
    if (window.property(attachedProperty).toBool())
        return false;
    window.setProperty(attachedProperty, true);
    return true;
}

// A new history window wired to the settings, the store and the other windows.
frm履歴 *createHistoryWindow()
{
    auto *w = new frm履歴(app::historyThread());
    w->setFileWriter([](const QString &path, const std::function<bool(QIODevice &)> &write) {
        commandLine::CsvFile file(path);
        QString why = file.open();
        if (!why.isEmpty())
            return why;
        if (!write(file.device()))
            return file.writeProblem();
        return file.commit();
    });
    w->chk記録する->setChecked(app::historyRecording());
    w->spn保存日数->setValue(app::historyKeepDays());
    if (!app::historyThread().message().isEmpty())
        w->状態表示(app::historyThread().message());
    // Shown once the window is up, over it.
    QTimer::singleShot(0, w, &tellHeld);
    QObject::connect(w->chk記録する, &QCheckBox::toggled, w, &app::setHistoryRecording);
    QObject::connect(w->spn保存日数, &QSpinBox::valueChanged, w, &app::setHistoryKeepDays);
    QObject::connect(w->cmd開く, &QPushButton::clicked, w, [w] {
        if (const std::optional<history::RunInfo> run = w->currentRun())
            app::openHistoryRun(*w, *run);
    });
    QObject::connect(w->lst履歴, &QAbstractItemView::activated, w, [w] {
        if (const std::optional<history::RunInfo> run = w->currentRun())
            app::openHistoryRun(*w, *run);
    });
    return w;
}

// The repeated-test window, shown, recording, with the kept run in it.
void showContinuousRun(const history::RunInfo &run, std::vector<continuous_test::TestResult> tests)
{
    const historyRuns::ContinuousSettings kept = historyRuns::continuousSettings(run);
    frm連続テスト &w = continuous_test::show(run.target);
    app::recordContinuousTests(w);
    app::watchContinuousTest(w);
    if (!w.記録表示(kept.settings, run.address, run.startedAt, run.endedAt, kept.stopped, std::move(tests)))
        platform().messageBox(&w, QStringLiteral("連続テストの実行中は、履歴の記録を表示できません。止めてから、もう一度開いてください。"),
                              title(), Buttons::Ok, MessageIcon::Exclamation);
}

void showRoute(const history::RunInfo &run, const QList<history::HopRow> &rows)
{
    const historyRuns::RouteSettings kept = historyRuns::routeSettings(run, rows);
    frm経路テスト &w = route_trace::show(run.target);
    app::recordRouteTraces(w);
    if (!w.記録表示(kept.settings, run.address, run.startedAt, run.endedAt, kept.stopped, kept.rounds,
                    historyRecords::hops(rows)))
        platform().messageBox(&w, QStringLiteral("経路テストの実行中は、履歴の記録を表示できません。止めてから、もう一度開いてください。"),
                              title(), Buttons::Ok, MessageIcon::Exclamation);
}

} // namespace

namespace app {

HistoryThread &historyThread()
{
    if (g_thread)
        return *g_thread;
    auto *thread = new HistoryThread(qApp);
    g_thread = thread;
    // The store writes what it holds on its own thread, which takes an application object
    // to deliver the work to it: a process that ends without closeHistory() (the tests, a
    // return from main) closes it as the application object begins to go, while events
    // are still delivered, not later among its children, when they no longer are.
    static const bool closesWithTheApplication = (qAddPostRoutine(&closeHistory), true);
    Q_UNUSED(closesWithTheApplication);
    g_runIds = std::make_shared<QHash<qint64, qint64>>();
    thread->post([](HistoryStore &store) { store.setCsvWriter(historyRecords::writeCsv); });
    QObject::connect(thread, &HistoryThread::opened, thread, [](bool, const QString &message) {
        if (history::windowOrNull())
            tell(message);
        else
            g_heldSentence = message;
    });
    QObject::connect(thread, &HistoryThread::notice, thread, &tell);
    thread->open(g_historyFile);
    if (const int days = historyKeepDays(); days > 0)
        thread->post([days](HistoryStore &store) { store.removeOlderThan(days); });
    return *thread;
}

void closeHistory()
{
    g_heldSentence.clear();
    delete g_thread.data();
    g_runIds.reset();
}

void setHistoryFile(const QString &path)
{
    g_historyFile = path;
}

bool historyRecording()
{
    return QSettings(settingsPath(), QSettings::IniFormat).value(QStringLiteral("history/recording"), true).toBool();
}

void setHistoryRecording(bool on)
{
    QSettings(settingsPath(), QSettings::IniFormat).setValue(QStringLiteral("history/recording"), on);
}

int historyKeepDays()
{
    bool ok = false;
    const int days = QSettings(settingsPath(), QSettings::IniFormat)
                         .value(QStringLiteral("history/keepDays"), frm履歴::defaultKeepDays)
                         .toInt(&ok);
    return ok ? std::clamp(days, 0, frm履歴::maximumKeepDays) : frm履歴::defaultKeepDays;
}

void setHistoryKeepDays(int days)
{
    QSettings(settingsPath(), QSettings::IniFormat).setValue(QStringLiteral("history/keepDays"), days);
}

void recordConnectionTests(frmフォルダビュア &w)
{
    if (!attachOnce(w) || !w.pinPingコントロール2)
        return;
    // The test under way: taken when the start button has started one, recorded at its end.
    struct Test {
        bool recording = false;
        QString target;
        QDateTime startedAt;
        history::TestRow row;
    };
    auto test = std::make_shared<Test>();
    // This runs after the connection test's own handler: the window is busy when a test
    // started (not when the question was cancelled or the test could not start).
    QObject::connect(w.cmdスタート, &QPushButton::clicked, &w, [&w, test] {
        if (!w.testAttribute(Qt::WA_SetCursor) || w.cursor().shape() != Qt::WaitCursor)
            return;
        *test = Test{};
        test->recording = historyRecording();
        test->target = w.strTestAddress;
        test->startedAt = QDateTime::currentDateTime();
        test->row.number = 1;
        test->row.sentAt = test->startedAt;
    });
    PingControl *control = w.pinPingコントロール2.get();
    QObject::connect(control, &PingControl::Reply, &w, [test](const QString &address, int ttl, int milliseconds) {
        test->row.outcome = history::Outcome::Reply;
        test->row.replier = address;
        test->row.ttl = ttl;
        test->row.microseconds = qint64(milliseconds) * 1000;
    });
    // A control that numbers its tests tells the time in microseconds and why a test failed.
    if (auto *numbered = qobject_cast<NumberedPingControl *>(control)) {
        QObject::connect(numbered, &NumberedPingControl::TestOutcome, &w,
                         [test](quint64, int code, const QString &, int, qint64 microseconds, const QString &reason) {
                             if (code == 0 && microseconds >= 0)
                                 test->row.microseconds = microseconds;
                             if (code == 3)
                                 test->row.reason = reason;
                         });
    }
    QObject::connect(control, &PingControl::TestEnd, &w, [&w, test](int code) {
        if (!test->recording)
            return;
        test->recording = false;
        history::TestRow row = test->row;
        if (code != 0) {
            row.outcome = code == 1 ? history::Outcome::NoReply : history::Outcome::Error;
            row.replier.clear();
            row.ttl = -1;
            row.microseconds = -1;
            if (code != 1 && row.reason.isEmpty())
                row.reason = w.pinPingコントロール2->permissionProblem();
            if (code == 1)
                row.reason.clear();
        }
        aboutToRecord();
        const history::RunInfo run = historyRuns::connectionTest(test->target, test->startedAt, QDateTime::currentDateTime(),
                                                                 row, w.rtf結果表示->text(), w.pinPingコントロール2->Timeout());
        historyThread().post([run, row](HistoryStore &store) { store.recordSingle(run, row); });
    });
}

void recordContinuousTests(frm連続テスト &w)
{
    if (!attachOnce(w))
        return;
    auto token = std::make_shared<qint64>(0); // 0: the run going on is not recorded
    continuous_test::ContinuousTestRun &run = w.run();
    QObject::connect(&run, &continuous_test::ContinuousTestRun::started, &w, [&run, token] {
        *token = historyRecording()
            ? beginRun(history::Kind::Continuous, historyRecords::runTarget(run), run.startedAt(), historyRecords::settingsJson(run))
            : 0;
    });
    QObject::connect(&run, &continuous_test::ContinuousTestRun::testEnded, &w,
                     [token](const continuous_test::TestResult &result) {
                         if (*token)
                             addTest(*token, historyRecords::testRow(result));
                     });
    QObject::connect(&run, &continuous_test::ContinuousTestRun::finished, &w, [&run, token] {
        if (!*token)
            return;
        if (run.state() == continuous_test::ContinuousTestRun::State::CannotRun && run.testCount() == 0)
            dropRun(*token);
        else
            endRun(*token, historyRecords::finalInfo(run));
        *token = 0;
    });
}

void recordRouteTraces(frm経路テスト &w)
{
    if (!attachOnce(w))
        return;
    auto token = std::make_shared<qint64>(0);
    route_trace::RouteTrace &trace = w.trace();
    // The hop table reaches the store at most once a second while the trace runs.
    auto *hopsTimer = new QTimer(&w);
    hopsTimer->setSingleShot(true);
    hopsTimer->setInterval(1000);
    QObject::connect(hopsTimer, &QTimer::timeout, &w, [&trace, token] {
        if (*token && trace.isRunning())
            setHops(*token, historyRecords::hopRows(trace.hops()));
    });
    QObject::connect(&trace, &route_trace::RouteTrace::started, &w, [&trace, token] {
        const route_trace::Settings &s = trace.settings();
        *token = historyRecording()
            ? beginRun(history::Kind::Route, s.target, trace.startedAt(), historyRecords::settingsJson(s))
            : 0;
    });
    QObject::connect(&trace, &route_trace::RouteTrace::updated, &w, [hopsTimer, token] {
        if (*token && !hopsTimer->isActive())
            hopsTimer->start();
    });
    QObject::connect(&trace, &route_trace::RouteTrace::finished, &w, [&trace, token, hopsTimer] {
        hopsTimer->stop();
        if (!*token)
            return;
        if (trace.state() == route_trace::RouteTrace::State::CannotRun) {
            dropRun(*token);
        } else {
            setHops(*token, historyRecords::hopRows(trace.hops()));
            endRun(*token, historyRecords::finalInfo(trace));
        }
        *token = 0;
    });
}

frm履歴 &showHistoryWindow()
{
    return history::show(&createHistoryWindow);
}

void openHistoryRun(frm履歴 &w, const history::RunInfo &run)
{
    switch (run.kind) {
    case history::Kind::Single:
        if (frmフォルダビュア *main = windowSwitching::mainWindowToShowIn()) {
            main->rtf結果表示->setText(run.reportText);
            bringToFront(main);
        }
        return;
    case history::Kind::Continuous:
        w.状態表示(QStringLiteral("記録を読み込んでいます…"));
        historyThread().ask(
            &w,
            [id = run.id](HistoryStore &store) { return historyRecords::testResults(store.tests(id)); },
            [&w, run](std::vector<continuous_test::TestResult> tests) {
                w.状態表示(QString());
                showContinuousRun(run, std::move(tests));
            });
        return;
    case history::Kind::Route:
        w.状態表示(QStringLiteral("記録を読み込んでいます…"));
        historyThread().ask(
            &w, [id = run.id](HistoryStore &store) { return store.hops(id); },
            [&w, run](QList<history::HopRow> rows) {
                w.状態表示(QString());
                showRoute(run, rows);
            });
        return;
    }
}

} // namespace app

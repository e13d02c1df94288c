// The history window and the program's recording, driven as a user drives them, over a
// real SQLite file in a data folder of the test's own: the list, the search, opening each
// kind of run in its window, deleting after the question, the CSV, the settings, and the
// store's sentences.
#include "app/history_recording.h"
#include "components/continuous_test/continuous_test_run.h"
#include "components/history/history_store.h"
#include "components/route_trace/route_texts.h"
#include "components/route_trace/route_trace.h"
#include "nettest/scripted_ping_control.h"
#include "platform/era_stamp.h"
#include "support/fixtures.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/history/history_thread.h"
#include "windows/history/history_window.h"
#include "windows/route_trace/route_trace_window.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;
using history::HistoryStore;
using history::RunInfo;

namespace {

// A repeated test's control that sends nothing: each test ends soon after it starts, with
// an outcome fixed by its number (every fifth lost, every seventh an error, the others a
// reply whose time grows with the number).
class ScriptedNumberedControl final : public NumberedPingControl {
public:
    // Counts the tests started so far. It gives each test its number and is also what requestsSent
    // reports. Because it is never reset, a control used for one run numbers that run's tests 1,
    // 2, 3 and so on.
    quint64 started = 0;
    int Timeout() const override { return 1000; }
    QString Version() const override { return u"scripted"_s; }
    void StartTest(const QString &address) override { startNumberedTest(address); }
    // The address is ignored. The number is returned at once and the outcome follows through a 1
    // ms single-shot timer, so the caller holds the number before the matching TestOutcome
    // arrives. Because `this` is the timer's context, no outcome is emitted once the control is
    // destroyed.
    quint64 startNumberedTest(const QString &) override
    {
        // Pre-increment makes the first test number 1, not 0.
        const quint64 id = ++started;
        // The lambda captures its own copy of the number, so each delayed outcome reports the test
        // it was started for, even after later tests have raised `started`.
        QTimer::singleShot(1, this, [this, id] {
            // The modulo-5 check comes first, so a number divisible by both 5 and 7 is lost, not
            // an error: 35 gives outcome 1. A reply's time is number × 137 + 11, so test 3 gives
            // 422 and test 4 gives 559.
            if (id % 5 == 0)
                Q_EMIT TestOutcome(id, 1, QString(), -1, -1, QString());
            else if (id % 7 == 0)
                Q_EMIT TestOutcome(id, 3, QString(), -1, -1, u"送信できませんでした（テスト）"_s);
            else
                Q_EMIT TestOutcome(id, 0, u"192.0.2.7"_s, 57, qint64(id) * 137 + 11, QString());
        });
        return id;
    }
    // Equals the number of tests started, since both come from the same counter.
    quint64 requestsSent() const override { return started; }
    QString lastSentAddress() const override { return u"192.0.2.7"_s; }
    void setPreferRaw(bool) override {}
    // Always reports a raw socket, whatever setPreferRaw was given.
    SocketKind availableSocketKind() const override { return SocketKind::Raw; }
};

// The figures, summary and table a repeated-test window shows, and its CSV.
struct Shown {
    // The seven figure labels' texts, in the loop's fixed order, so two Shown values compare label
    // by label.
    QStringList figures;
    QString summary;
    QString state;
    int tableRows = 0;
    QByteArray csv;

    // Reads everything from the window's widgets and its run, so it is taken before a window is
    // deleted and again after a run is reopened, and the two are compared.
    static Shown of(frm連続テスト &w)
    {
        Shown s;
        for (QLabel *l : {w.lbl送信, w.lbl受信, w.lbl損失率, w.lbl最小, w.lbl平均, w.lbl最大, w.lbl標準偏差})
            s.figures << l->text();
        s.summary = w.txt集計->toPlainText();
        s.state = w.lbl状態->text();
        // The number of rows in the result table's model, not the number of tests.
        s.tableRows = w.lst結果->model()->rowCount();
        // The buffer writes into `s.csv` itself, so the run's CSV lands in the returned value.
        QBuffer buffer(&s.csv);
        buffer.open(QIODevice::WriteOnly);
        w.run().writeCsv(buffer);
        return s;
    }
};

// A whole second some time before the test began, in local time with its offset.
QDateTime g_now;
// Truncates the current time to whole seconds, steps back the given seconds, and keeps the current
// UTC offset. With 1700000000750 ms now and 100 seconds ago: 1700000000750 / 1000 = 1700000000,
// minus 100 is 1699999900, times 1000 is 1699999900000 ms, with no milliseconds left.
QDateTime at(qint64 secondsAgo)
{
    return QDateTime::fromMSecsSinceEpoch((g_now.toMSecsSinceEpoch() / 1000 - secondsAgo) * 1000)
        .toOffsetFromUtc(g_now.offsetFromUtc());
}

// A negative time means no reply: outcome NoReply, no replier and TTL -1. Any other value is a
// reply from a fixed address with TTL 60 and that time.
history::TestRow testRow(qint64 number, const QDateTime &sentAt, qint64 microseconds)
{
    history::TestRow row;
    row.number = number;
    row.sentAt = sentAt;
    row.outcome = microseconds < 0 ? history::Outcome::NoReply : history::Outcome::Reply;
    row.replier = microseconds < 0 ? QString() : u"198.51.100.1"_s;
    row.ttl = microseconds < 0 ? -1 : 60;
    row.microseconds = microseconds;
    return row;
}

history::HopRow hopRow(int number, const QString &address, qint64 sent, qint64 received, qint64 us, bool target)
{
    history::HopRow hop;
    hop.number = number;
    if (!address.isEmpty()) {
        hop.addresses << address;
        hop.names << QString();
    }
    hop.sent = sent;
    hop.received = received;
    if (received) {
        hop.lastUs = us;
        hop.bestUs = us - 10;
        hop.worstUs = us + 30;
        hop.meanUs = double(us);
        hop.deviationUs = 12.5;
    }
    hop.isTarget = target;
    hop.replyTtl = target ? 62 : -1;
    return hop;
}

} // namespace

// Each slot runs between init and cleanup, against a history file and settings file inside m_home
// that init empties first.
class TestHistoryWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    MainWindowFixture fixture;
    // Filled by registerAsPing when the main window is built. control() returns null once the
    // control is gone.
    std::weak_ptr<ScriptedPingControl> latestControl;

    frmフォルダビュア *w() const { return fixture.window; }
    FakePlatform *fake() const { return fixture.fake.get(); }
    ScriptedPingControl *control() const { return latestControl.lock().get(); }

    // Follows XDG_DATA_HOME, which init points at m_home's own folder.
    static QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
    static QString settingsFile()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/romaris3.ini"_s;
    }

    // The runs in the file, once the program's store has written what it holds.
    static QList<RunInfo> storedRuns()
    {
        // Without the flush, runs the program's store still holds may not be in the file yet, and
        // this second connection would miss them.
        app::historyThread().flush();
        HistoryStore reader;
        // Returns an empty list when the file cannot be opened, so the callers' count checks fail
        // instead of crashing.
        if (!reader.open(HistoryStore::defaultPath()))
            return {};
        return reader.runs();
    }

    // Writes runs into the file as another program would, before the program's store opens it.
    static qint64 seedContinuous(HistoryStore &store, const QString &target, qint64 secondsAgo, const QList<qint64> &times)
    {
        const QDateTime start = at(secondsAgo);
        // The settings text carries the count of tests, and the interval and timeout the run
        // claims. Tests are one second apart and the run ends as many seconds after its start as
        // it has tests.
        const qint64 id = store.beginRun(history::Kind::Continuous, target, start, u"{\"count\":%1,\"intervalMs\":1000,\"timeoutMs\":2000}"_s.arg(times.size()));
        RunInfo final;
        final.endedAt = start.addSecs(times.size());
        final.address = u"198.51.100.1"_s;
        double sum = 0;
        for (qsizetype i = 0; i < times.size(); ++i) {
            store.addTest(id, testRow(i + 1, start.addMSecs(i * 1000), times.at(i)));
            // A negative time is a lost test: it adds to sent but not to received or the sum.
            if (times.at(i) >= 0) {
                ++final.received;
                sum += double(times.at(i));
            }
        }
        final.sent = times.size();
        // For times {1000, -1, 2000, 3000}: sent 4, received 3, so loss is 100 × 1 / 4 = 25 and
        // the mean is 6000 / 3 = 2000. The list shows these as "25.0" and "2.000".
        final.lossPercent = final.sent ? 100.0 * double(final.sent - final.received) / double(final.sent) : -1;
        // With nothing received the mean is -1. The list shows that as "—": for {-1, -1} it shows
        // loss "100.0" and mean "—".
        final.meanUs = final.received ? sum / double(final.received) : -1;
        final.reportText = u"連続テストの結果"_s;
        store.endRun(id, final);
        return id;
    }

    // recordSingle writes the run and its one test in a single call, unlike the begin, add and end
    // steps of the other kinds. The run ends 3 ms after it starts and its mean of 3000 shows as
    // "3.000".
    static qint64 seedSingle(HistoryStore &store, const QString &target, qint64 secondsAgo, const QString &report)
    {
        RunInfo run;
        run.kind = history::Kind::Single;
        run.target = target;
        run.startedAt = at(secondsAgo);
        run.endedAt = run.startedAt.addMSecs(3);
        run.address = u"198.51.100.1"_s;
        run.sent = 1;
        run.received = 1;
        run.lossPercent = 0;
        run.meanUs = 3000;
        run.reportText = report;
        return store.recordSingle(run, testRow(1, run.startedAt, 3000));
    }

    // Three hops. The first answers 4 of 4 at 1200. The second has no address and answers none.
    // The third is the target, answering 3 of 4 at 5400. The run's own totals, 4 sent, 3 received,
    // 25% and 5400, are set separately from the hops.
    static qint64 seedRoute(HistoryStore &store, const QString &target, qint64 secondsAgo)
    {
        const QDateTime start = at(secondsAgo);
        const qint64 id = store.beginRun(history::Kind::Route, target, start,
                                         u"{\"count\":4,\"maxHops\":8,\"intervalMs\":500,\"timeoutMs\":1500}"_s);
        store.setHops(id, {hopRow(1, u"192.0.2.1"_s, 4, 4, 1200, false), hopRow(2, QString(), 4, 0, 0, false),
                           hopRow(3, u"198.51.100.9"_s, 4, 3, 5400, true)});
        RunInfo final;
        final.endedAt = start.addSecs(2);
        final.address = u"198.51.100.9"_s;
        final.sent = 4;
        final.received = 3;
        final.lossPercent = 25;
        final.meanUs = 5400;
        final.reportText = u"経路テストの結果"_s;
        store.endRun(id, final);
        return id;
    }

    // The history window from the menu, its list read.
    frm履歴 *openHistory()
    {
        // The window is looked up after the menu action. The list is waited for only when a window
        // exists, so a missing window reaches the caller as null for its QVERIFY.
        w()->mnu履歴->trigger();
        frm履歴 *h = history::windowOrNull();
        if (h)
            waitForList(h);
        return h;
    }

    static void waitForList(frm履歴 *h)
    {
        // On a timeout, QVERIFY records the failure and returns from this helper only. The test
        // then fails at its next comparison on the list.
        QVERIFY(QTest::qWaitFor([h] { return h->isListCurrent(); }, 20000));
    }

    // Selects whole rows and makes the first chosen row current with NoUpdate, so setting the
    // current row does not change the selection. An empty list leaves nothing selected.
    static void choose(frm履歴 *h, const QList<int> &rows)
    {
        h->lst履歴->clearSelection();
        for (const int row : rows)
            h->lst履歴->selectionModel()->select(h->lst履歴->model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.isEmpty())
            h->lst履歴->selectionModel()->setCurrentIndex(h->lst履歴->model()->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
    }

    // Reads the display text of one column for every row, in the order the view's model holds
    // them, which is how the tests check ordering and filtering.
    static QStringList column(frm履歴 *h, int column)
    {
        QStringList texts;
        for (int row = 0; row < h->lst履歴->model()->rowCount(); ++row)
            texts << h->lst履歴->model()->index(row, column).data().toString();
        return texts;
    }

    // Closes and then deletes each history, repeated-test and route-trace window, so the next step
    // or test does not find an earlier one still open.
    void closeFeatureWindows()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (dynamic_cast<frm履歴 *>(window) || dynamic_cast<frm連続テスト *>(window) || dynamic_cast<frm経路テスト *>(window)) {
                window->close();
                delete window;
            }
    }

    // Starts a connection test from the main window as the user does, answering the question.
    void startConnectionTest(int answer)
    {
        // The answer is queued before the click, because the question appears during the click and
        // takes its answer from the fake's queue.
        chooseItem(w()->コマンド選択, u"ping"_s);
        focusWidget(w()->ドメイン名選択);
        typeText(w()->ドメイン名選択, u"example"_s);
        fake()->answers.push_back(answer);
        QTest::mouseClick(w()->cmdスタート, Qt::LeftButton);
    }

    // Runs the repeated test from its window with the scripted control; stops it after
    // `stopAfter` tests when that is less than the count.
    frm連続テスト *runRepeatedTest(const QString &target, int count, int stopAfter)
    {
        // The control factory is replaced before 開始 is pressed, so every test uses
        // ScriptedNumberedControl instead of sending. The interval is the spin box's minimum and
        // the timeout 1000, so a run of dozens of tests ends quickly.
        w()->mnu連続テスト->trigger();
        frm連続テスト *t = continuous_test::windowOrNull();
        if (!t)
            return nullptr;
        t->run().setControlFactory([](int) { return std::unique_ptr<NumberedPingControl>(new ScriptedNumberedControl); });
        t->txt連続テスト宛先->setText(target);
        t->spn回数->setValue(count);
        t->spn間隔->setValue(t->spn間隔->minimum());
        t->spnタイムアウト->setValue(1000);
        QTest::mouseClick(t->cmd開始, Qt::LeftButton);
        // The comparison is with the count per target, while testCount counts all targets' tests.
        // Either wait timing out returns null, which the caller's QVERIFY(t) reports.
        if (stopAfter < count) {
            if (!QTest::qWaitFor([t, stopAfter] { return t->run().testCount() >= stopAfter; }, 60000))
                return nullptr;
            QTest::mouseClick(t->cmd停止, Qt::LeftButton);
        }
        // Reached both after a stop and after a run that finishes on its own.
        if (!QTest::qWaitFor([t] { return !t->run().isRunning(); }, 120000))
            return nullptr;
        return t;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // XDG_DATA_HOME and XDG_CONFIG_HOME decide QStandardPaths' writable locations, so the
        // history and the ini file land in this temporary folder.
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(u"data"_s)));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(u"config"_s)));
        // Fixes the local time zone, so g_now's offset and every time at() makes are the same
        // wherever the test runs.
        qputenv("TZ", "Asia/Tokyo");
    }

    void init()
    {
        // Taken again for each test, so at() counts back from that test's own start.
        g_now = QDateTime::currentDateTime();
        // Set again because a row of storeSentencesShown points it under /proc. Without this,
        // later tests would use that folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(u"data"_s)));
        // The program's store is closed before its folder is removed. Removing the folder and the
        // ini file gives each test an empty history and the default settings that
        // windowFromTheMenu checks.
        app::closeHistory();
        QDir(dataFolder()).removeRecursively();
        QFile::remove(settingsFile());
        // Runs when the fixture builds the main window, so the scripted control is what the
        // window's ping uses and latestControl can reach it.
        fixture.beforeWindow = [this] { ScriptedPingControl::registerAsPing(latestControl); };
        fixture.setUp();
        // The history in the data folder of the test's own, where the test reads it too.
        app::setHistoryFile(QString());
        // The scripted control must exist by now, or every control() call in the tests would
        // dereference null.
        QVERIFY(control());
    }

    void cleanup()
    {
        // Feature windows go first, then the main window, then the program's store.
        closeFeatureWindows();
        fixture.tearDown();
        app::closeHistory();
    }

    // 履歴… opens the window once, with its controls, its columns and the settings' defaults.
    void windowFromTheMenu()
    {
        QVERIFY(w()->mnuポップアップメニュー->actions().contains(w()->mnu履歴));
        QCOMPARE(w()->mnu履歴->objectName(), u"mnu履歴"_s);
        QCOMPARE(w()->mnu履歴->text(), u"履歴…"_s);
        frm履歴 *h = openHistory();
        QVERIFY(h);
        QCOMPARE(h->objectName(), u"frm履歴"_s);
        for (const char *name : {"lst履歴", "txt履歴検索", "cmd開く", "cmd削除", "cmd保存", "chk記録する", "spn保存日数"})
            QVERIFY2(h->findChild<QWidget *>(QString::fromUtf8(name)), name);
        QStringList headers;
        for (int c = 0; c < h->lst履歴->model()->columnCount(); ++c)
            headers << h->lst履歴->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{u"種類"_s, u"開始"_s, u"宛先"_s, u"送信"_s, u"受信"_s, u"損失率"_s, u"平均"_s}));
        QVERIFY(h->chk記録する->isChecked());
        // 90 is the keep-days default once init has removed the settings file.
        QCOMPARE(h->spn保存日数->value(), 90);
        // Nothing is chosen yet, so all three buttons stay disabled.
        QVERIFY(!h->cmd開く->isEnabled() && !h->cmd削除->isEnabled() && !h->cmd保存->isEnabled());
        // A second trigger shows the same window, not a new one.
        w()->mnu履歴->trigger();
        QCOMPARE(history::windowOrNull(), h);
    }

    // Newest first, each column as the program writes it; a target with SQL in it is text.
    void listsNewestFirst()
    {
        {
            // The inner block ends this store before the window opens the same file.
            HistoryStore seed;
            QVERIFY(seed.open(HistoryStore::defaultPath()));
            seedSingle(seed, u"example.jp"_s, 4000, u"report"_s);
            seedContinuous(seed, u"例え.jp"_s, 3000, {1000, -1, 2000, 3000});
            seedRoute(seed, u"Example.COM"_s, 2000);
            seedContinuous(seed, u"'; DROP TABLE runs; --"_s, 1000, {-1, -1});
        }
        frm履歴 *h = openHistory();
        QVERIFY(h);
        // Runs seeded 4000, 3000, 2000 and 1000 seconds ago come back in reverse, newest first.
        // The target holding SQL is listed as typed and the table is still there.
        QCOMPARE(column(h, 2), (QStringList{u"'; DROP TABLE runs; --"_s, u"Example.COM"_s, u"例え.jp"_s, u"example.jp"_s}));
        QCOMPARE(column(h, 0), (QStringList{u"連続テスト"_s, u"経路テスト"_s, u"連続テスト"_s, u"接続テスト"_s}));
        // Row 2 is the run started 3000 seconds ago. Its start column is compared with the
        // program's Japan-time stamp of that instant.
        QCOMPARE(column(h, 1).value(2), timeStamp(japanTime(at(3000))));
        QCOMPARE(column(h, 3), (QStringList{u"2"_s, u"4"_s, u"4"_s, u"1"_s}));
        QCOMPARE(column(h, 4), (QStringList{u"0"_s, u"3"_s, u"3"_s, u"1"_s}));
        QCOMPARE(column(h, 5), (QStringList{u"100.0"_s, u"25.0"_s, u"25.0"_s, u"0.0"_s}));
        // Means are microseconds shown divided by 1000 with three decimals: 5400 becomes "5.400".
        // -1 becomes "—".
        QCOMPARE(column(h, 6), (QStringList{u"—"_s, u"5.400"_s, u"2.000"_s, u"3.000"_s}));
    }

    // The search keeps the runs whose target holds the typed text, whatever its case, as
    // each key is typed; clearing it shows them all again.
    void searchFiltersAsTheUserTypes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("targets");
        QTest::newRow("nothing") << QString() << QStringList{u"'; DROP TABLE runs; --"_s, u"Example.COM"_s, u"例え.jp"_s, u"example.jp"_s};
        // Upper-case typing matches both "Example.COM" and "example.jp".
        QTest::newRow("any case") << u"EXAMPLE"_s << QStringList{u"Example.COM"_s, u"example.jp"_s};
        QTest::newRow("Japanese") << u"例え"_s << QStringList{u"例え.jp"_s};
        QTest::newRow("quote and SQL") << u"'; drop"_s << QStringList{u"'; DROP TABLE runs; --"_s};
        // "%" matches no target, so it is matched as plain text and not as a LIKE wildcard, which
        // would have kept all four.
        QTest::newRow("LIKE's own characters") << u"%"_s << QStringList{};
        QTest::newRow("no match") << u"example.jpx"_s << QStringList{};
    }
    void searchFiltersAsTheUserTypes()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, targets);
        {
            HistoryStore seed;
            QVERIFY(seed.open(HistoryStore::defaultPath()));
            seedSingle(seed, u"example.jp"_s, 4000, u"report"_s);
            seedContinuous(seed, u"例え.jp"_s, 3000, {1000});
            seedRoute(seed, u"Example.COM"_s, 2000);
            seedContinuous(seed, u"'; DROP TABLE runs; --"_s, 1000, {-1});
        }
        frm履歴 *h = openHistory();
        QVERIFY(h);
        // The text is typed key by key, so the list is filtered as each key arrives; the check
        // reads it after the last key.
        focusWidget(h->txt履歴検索);
        typeText(h->txt履歴検索, typed);
        QCOMPARE(column(h, 2), targets);
        // Clearing the box brings back all four runs.
        h->txt履歴検索->clear();
        QCOMPARE(column(h, 2).size(), 4);
    }

    // A connection test is recorded with its report and its one test once it has ended; a
    // question answered with キャンセル records nothing. cmd開く puts the report back in the
    // result viewer.
    void connectionTestRecordedAndOpened_data()
    {
        // The end code given to the control: 0 is a reply, 1 no reply, 3 an error with a denial
        // reason.
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("received");
        QTest::newRow("reply") << 0 << int(history::Outcome::Reply) << qint64(1);
        QTest::newRow("no reply") << 1 << int(history::Outcome::NoReply) << qint64(0);
        QTest::newRow("error") << 3 << int(history::Outcome::Error) << qint64(0);
    }
    void connectionTestRecordedAndOpened()
    {
        QFETCH(int, code);
        QFETCH(int, outcome);
        QFETCH(qint64, received);
        // Answering キャンセル must leave the control with no test started.
        startConnectionTest(Answer::Cancel);
        QVERIFY(control()->started.isEmpty());
        control()->deniedBecause = code == 3 ? u"ICMP を送る権限がありません（テスト）"_s : QString();
        fake()->answers.push_back(Answer::Ok); // the box that explains a denied test
        startConnectionTest(Answer::Ok);
        QCOMPARE(control()->started.size(), 1);
        if (code == 0)
            control()->reply(u"127.0.0.1"_s, 64, 3);
        control()->end(code);
        const QString report = w()->rtf結果表示->text();
        QVERIFY(!report.isEmpty());

        const QList<RunInfo> runs = storedRuns();
        QCOMPARE(runs.size(), 1);
        const RunInfo &run = runs.first();
        QVERIFY(run.kind == history::Kind::Single);
        QCOMPARE(run.target, w()->strTestAddress);
        QCOMPARE(run.received, received);
        QCOMPARE(run.reportText, report);
        // The end may equal the start but never come before it.
        QVERIFY(run.startedAt.isValid() && run.endedAt >= run.startedAt);
        HistoryStore reader;
        QVERIFY(reader.open(HistoryStore::defaultPath()));
        const QList<history::TestRow> tests = reader.tests(run.id);
        QCOMPARE(tests.size(), 1);
        QCOMPARE(int(tests.first().outcome), outcome);
        QCOMPARE(tests.first().replier, code == 0 ? u"127.0.0.1"_s : QString());
        QCOMPARE(tests.first().microseconds, code == 0 ? qint64(3000) : qint64(-1));
        QCOMPARE(tests.first().reason, control()->deniedBecause);

        // The viewer is overwritten, so the check after 開く shows the stored report was put back,
        // not the one left over.
        w()->rtf結果表示->setText(u"別の結果"_s);
        frm履歴 *h = openHistory();
        QVERIFY(h);
        choose(h, {0});
        QTest::mouseClick(h->cmd開く, Qt::LeftButton);
        QCOMPARE(w()->rtf結果表示->text(), report);
    }

    // A repeated run, of one target or several, is recorded test by test and comes back from
    // the history equal: the same figures, summary, table, tests and CSV, as a finished run
    // that a new start replaces; the history's CSV of it is the window's.
    void repeatedRunComesBackEqual_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stopAfter");
        QTest::newRow("finished") << u"例え.example"_s << 24 << 24;
        QTest::newRow("stopped") << u"例え.example"_s << 40 << 9;
        // Count 12 with two targets makes 24 tests, and stopAfter 24 is not below 12, so the run
        // is never stopped. Targets are separated by a Japanese comma here, and by a space and a
        // comma in the next row.
        QTest::newRow("two targets, finished") << u"例え.example、b.example"_s << 12 << 24;
        QTest::newRow("three targets, stopped") << u"例え.example c.example,b.example"_s << 40 << 10;
    }
    void repeatedRunComesBackEqual()
    {
        QFETCH(QString, target);
        QFETCH(int, count);
        QFETCH(int, stopAfter);
        // The number of targets comes from the run's own splitting of the typed text.
        const int targets = int(continuous_test::ContinuousTestRun::splitTargets(target).size());
        // stopAfter is capped at the total test count. For three targets, count 40 and stopAfter
        // 10, the cap is 10 and 10 < 40, so the run is stopped after 10 tests across all targets.
        frm連続テスト *t = runRepeatedTest(target, count, std::min(stopAfter, count * targets));
        QVERIFY(t);
        QCOMPARE(t->run().targetCount(), targets);
        // Everything is read before the window is deleted, which ends the run and lets the store
        // finish writing it.
        const Shown before = Shown::of(*t);
        std::vector<qint64> sentBefore;
        for (int i = 0; i < targets; ++i)
            sentBefore.push_back(t->run().statistics(i).sent());
        std::vector<continuous_test::TestResult> tests;
        for (qint64 i = 0; i < t->run().testCount(); ++i)
            tests.push_back(t->run().test(i));
        QVERIFY(tests.size() >= std::size_t(stopAfter));
        t->close();
        delete t;

        const QList<RunInfo> runs = storedRuns();
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.first().kind == history::Kind::Continuous);
        // The run's sent count equals the tests the window held, over all targets.
        QCOMPARE(runs.first().sent, qint64(tests.size()));
        QCOMPARE(runs.first().target, target);
        HistoryStore reader;
        QVERIFY(reader.open(HistoryStore::defaultPath()));
        const QList<history::TestRow> rows = reader.tests(runs.first().id);
        QCOMPARE(rows.size(), qsizetype(tests.size()));
        // The store gives each target's tests in turn, in number order.
        std::stable_sort(tests.begin(), tests.end(), [](const continuous_test::TestResult &a, const continuous_test::TestResult &b) {
            return std::pair(a.target, a.number) < std::pair(b.target, b.number);
        });
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const continuous_test::TestResult &r = tests[std::size_t(i)];
            const history::TestRow &row = rows.at(i);
            QCOMPARE(row.target, r.target);
            QCOMPARE(row.number, qint64(r.number));
            // Instant and offset are compared separately, because QDateTime equality compares only
            // the instant and would miss a changed offset.
            QCOMPARE(row.sentAt.toMSecsSinceEpoch(), r.sentAt.toMSecsSinceEpoch());
            QCOMPARE(row.sentAt.offsetFromUtc(), r.sentAt.offsetFromUtc());
            QCOMPARE(int(row.outcome), int(r.outcome));
            QCOMPARE(row.replier, r.replier);
            QCOMPARE(row.ttl, r.ttl);
            QCOMPARE(row.microseconds, r.microseconds);
            QCOMPARE(row.reason, r.reason);
        }

        frm履歴 *h = openHistory();
        QVERIFY(h);
        choose(h, {0});
        QTest::mouseClick(h->cmd開く, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return continuous_test::windowOrNull() != nullptr; }, 20000));
        frm連続テスト *shown = continuous_test::windowOrNull();
        const Shown after = Shown::of(*shown);
        QCOMPARE(after.figures, before.figures);
        QCOMPARE(after.summary, before.summary);
        QCOMPARE(after.state, before.state);
        QCOMPARE(after.tableRows, before.tableRows);
        if (targets == 1) {
            // With one target the CSV must match byte for byte.
            QCOMPARE(after.csv, before.csv);
        } else {
            // A run of several targets lists its tests as they ended; kept, as they were sent:
            // the same lines, in the order of their times.
            const auto lines = [](const QByteArray &csv) {
                QList<QByteArray> list = csv.split('\n');
                std::sort(list.begin() + 1, list.end());
                return list;
            };
            QCOMPARE(lines(after.csv), lines(before.csv));
            QStringList times;
            // Lines end in "\r\n". The header is skipped and the second comma-separated field of
            // each line is taken as its time.
            for (const QString &line : QString::fromUtf8(after.csv).split(u"\r\n"_s, Qt::SkipEmptyParts).mid(1))
                times << line.section(u',', 1, 1);
            QStringList sorted = times;
            std::sort(sorted.begin(), sorted.end());
            // The reopened run lists its lines in time order.
            QCOMPARE(times, sorted);
        }
        QCOMPARE(shown->run().targetCount(), targets);
        for (int i = 0; i < targets; ++i)
            QCOMPARE(shown->run().statistics(i).sent(), sentBefore[std::size_t(i)]);
        if (targets == 1)
            QCOMPARE(shown->txt連続テスト宛先->text(), target);
        // A reopened run is finished: 開始 enabled, 停止 disabled.
        QVERIFY(shown->cmd開始->isEnabled() && !shown->cmd停止->isEnabled());

        // The history's CSV of the run is the one its window writes.
        const QString path = m_home.filePath(u"run.csv"_s);
        // The path is queued for the save dialog, which takes it from the fake instead of asking.
        fake()->saveAnswers.push_back(path);
        h->activateWindow();
        QTest::mouseClick(h->cmd保存, Qt::LeftButton);
        // The save is done when the status label starts with the saved sentence. The file is read
        // only after that.
        QVERIFY(QTest::qWaitFor([h] { return h->lbl状態->text().startsWith(u"ＣＳＶファイルに保存しました"_s); }, 20000));
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), after.csv);

        // A new start in the shown window is a new run of its own.
        shown->run().setControlFactory([](int) { return std::unique_ptr<NumberedPingControl>(new ScriptedNumberedControl); });
        shown->spn回数->setValue(3);
        QTest::mouseClick(shown->cmd開始, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([shown] { return !shown->run().isRunning(); }, 60000));
        // Three tests for each target the reopened window has.
        QCOMPARE(shown->run().testCount(), qint64(3) * shown->run().targetCount());
        // The new start adds a second run and leaves the reopened one as it was.
        QCOMPARE(storedRuns().size(), 2);
    }

    // A kept route trace opens in its window with its hop table, labels and settings.
    void routeTraceOpens()
    {
        {
            HistoryStore seed;
            QVERIFY(seed.open(HistoryStore::defaultPath()));
            seedRoute(seed, u"route.example"_s, 100);
        }
        frm履歴 *h = openHistory();
        QVERIFY(h);
        choose(h, {0});
        QTest::mouseClick(h->cmd開く, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return route_trace::windowOrNull() != nullptr; }, 20000));
        frm経路テスト *r = route_trace::windowOrNull();
        // The target, maximum hops 8 and count 4 come from the seeded settings text.
        QCOMPARE(r->txt経路テスト宛先->text(), u"route.example"_s);
        QCOMPARE(r->spn最大中継数->value(), 8);
        QCOMPARE(r->spn回数->value(), 4);
        QCOMPARE(r->lst経路->rowCount(), 3);
        QStringList addresses, losses, averages;
        for (int row = 0; row < 3; ++row) {
            addresses << r->lst経路->item(row, 1)->text();
            losses << r->lst経路->item(row, 5)->text();
            averages << r->lst経路->item(row, 7)->text();
        }
        QCOMPARE(addresses, (QStringList{u"192.0.2.1"_s, u"???"_s, u"198.51.100.9"_s}));
        // Loss per hop: 4 of 4 is "0.0", 0 of 4 is "100.0", 3 of 4 is "25.0".
        QCOMPARE(losses, (QStringList{u"0.0"_s, u"100.0"_s, u"25.0"_s}));
        QCOMPARE(averages, (QStringList{u"1.200"_s, route_trace::noFigure(), u"5.400"_s}));
        QCOMPARE(r->lbl中継数->text(), route_trace::hopCountText(3));
        // Built from the target hop's reply TTL, 62, and the 3 hops.
        QCOMPARE(r->lbl初期TTL->text(), route_trace::initialTtlText(62, 3));
        QCOMPARE(r->lbl状態->text(), route_trace::finishedSentence(true));
        QVERIFY(r->cmd開始->isEnabled() && r->cmdコピー->isEnabled());
    }

    // A route trace on loopback is recorded with its hop table, and opens equal.
    void routeTraceRecorded()
    {
        // The test is skipped where neither socket kind is available, since it needs real replies
        // from loopback.
        if (route_trace::RouteTrace::availableSocketKind() == route_trace::RouteTrace::SocketKind::None)
            QSKIP("neither the ICMP datagram socket nor the ICMP helper is allowed to this user");
        w()->mnu経路テスト->trigger();
        frm経路テスト *r = route_trace::windowOrNull();
        QVERIFY(r);
        r->txt経路テスト宛先->setText(u"127.0.0.1"_s);
        r->spn回数->setValue(2);
        r->spn間隔->setValue(r->spn間隔->minimum());
        QTest::mouseClick(r->cmd開始, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([r] { return !r->trace().isRunning(); }, 30000));
        // The report text is taken before the window is deleted and compared with the stored one
        // and with the reopened one.
        const QString report = route_trace::reportText(r->trace().report());
        r->close();
        delete r;

        const QList<RunInfo> runs = storedRuns();
        QCOMPARE(runs.size(), 1);
        QVERIFY(runs.first().kind == history::Kind::Route);
        QCOMPARE(runs.first().target, u"127.0.0.1"_s);
        QCOMPARE(runs.first().reportText, report);
        HistoryStore reader;
        QVERIFY(reader.open(HistoryStore::defaultPath()));
        const QList<history::HopRow> hops = reader.hops(runs.first().id);
        // Loopback is reached in one hop, which is the target, with the 2 tests set in 回数.
        QCOMPARE(hops.size(), 1);
        QVERIFY(hops.first().isTarget);
        QCOMPARE(hops.first().sent, qint64(2));

        frm履歴 *h = openHistory();
        QVERIFY(h);
        choose(h, {0});
        QTest::mouseClick(h->cmd開く, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([] { return route_trace::windowOrNull() != nullptr; }, 20000));
        QCOMPARE(route_trace::reportText(route_trace::windowOrNull()->trace().report()), report);
    }

    // 削除 asks first: キャンセル keeps every run, OK deletes the chosen ones only.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        // Newest first: c, b, a. Cancelling keeps all three.
        QTest::newRow("cancelled") << Answer::Cancel << QStringList{u"c.example"_s, u"b.example"_s, u"a.example"_s};
        QTest::newRow("confirmed") << Answer::Ok << QStringList{u"b.example"_s};
    }
    void deleteAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        {
            HistoryStore seed;
            QVERIFY(seed.open(HistoryStore::defaultPath()));
            seedContinuous(seed, u"a.example"_s, 300, {100, 200});
            seedSingle(seed, u"b.example"_s, 200, u"b"_s);
            seedRoute(seed, u"c.example"_s, 100);
        }
        frm履歴 *h = openHistory();
        QVERIFY(h);
        // Rows 0 and 2 are c and a, so confirming leaves only b.
        choose(h, {0, 2});
        QVERIFY(h->cmd削除->isEnabled());
        // With two runs chosen 削除 is enabled, while 開く is not.
        QVERIFY(!h->cmd開く->isEnabled());
        fake()->answers.push_back(answer);
        QTest::mouseClick(h->cmd削除, Qt::LeftButton);
        QCOMPARE(fake()->questions.size(), 1);
        // The question names the 2 chosen runs.
        QCOMPARE(fake()->questions.first().text, u"選んだ 2 件の記録を削除します。よろしいですか？"_s);
        QVERIFY(fake()->questions.first().buttons == Buttons::OkCancel);
        // Only a confirmed deletion needs waiting for the list to shrink to one row. Both rows
        // then wait for a current list and compare the view with the file.
        if (answer == Answer::Ok)
            QVERIFY(QTest::qWaitFor([h] { return h->lst履歴->model()->rowCount() == 1; }, 20000));
        waitForList(h);
        QCOMPARE(column(h, 2), left);
        QStringList stored;
        for (const RunInfo &run : storedRuns())
            stored << run.target;
        QCOMPARE(stored, left);
    }

    // The CSV replaces a file only when complete; a special file or a missing folder is
    // refused with a Japanese sentence and left as it was.
    void saveRefusesWhatItCannotReplace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("existing file replaced") << u"file"_s << QString();
        QTest::newRow("named pipe") << u"fifo"_s << u"名前付きパイプ（FIFO）で、普通のファイルではありません。"_s;
        QTest::newRow("missing folder") << u"missing"_s << u"ファイルを置くフォルダーがありません。"_s;
    }
    void saveRefusesWhatItCannotReplace()
    {
        QFETCH(QString, kind);
        QFETCH(QString, sentence);
        {
            HistoryStore seed;
            QVERIFY(seed.open(HistoryStore::defaultPath()));
            seedRoute(seed, u"route.example"_s, 100);
        }
        QTemporaryDir folder;
        QString path = folder.filePath(u"out.csv"_s);
        if (kind == u"file"_s) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        } else if (kind == u"fifo"_s) {
            // mkfifo returns 0 when the named pipe is made with owner-only permissions.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            // The folders in the path are not made, so the save has nowhere to put its file.
            path = folder.filePath(u"no/such/folder/out.csv"_s);
        }
        frm履歴 *h = openHistory();
        QVERIFY(h);
        choose(h, {0});
        fake()->saveAnswers.push_back(path);
        fake()->answers.push_back(Answer::Ok);
        QTest::mouseClick(h->cmd保存, Qt::LeftButton);
        // 保存 is enabled again once the save has finished, whether it succeeded or was refused.
        QVERIFY(QTest::qWaitFor([h] { return h->cmd保存->isEnabled(); }, 20000));
        if (sentence.isEmpty()) {
            QVERIFY(fake()->questions.isEmpty());
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            // The replaced file starts with the UTF-8 byte order mark and the route CSV header, so
            // "old contents" is gone.
            QVERIFY(written.readAll().startsWith(QByteArray("\xEF\xBB\xBF") + route_trace::csvHeader().toUtf8()));
        } else {
            QCOMPARE(fake()->questions.size(), 1);
            QVERIFY2(fake()->questions.first().text.contains(sentence), qPrintable(fake()->questions.first().text));
            QVERIFY(h->lbl状態->text().contains(sentence));
            if (kind == u"fifo"_s) {
                struct stat status {};
                // lstat does not follow links, so this shows the path is still a named pipe and
                // was not replaced.
                QCOMPARE(::lstat(QFile::encodeName(path).constData(), &status), 0);
                QVERIFY(S_ISFIFO(status.st_mode));
            }
        }
        // In every row, no hidden or plain file whose name holds "romaris3-csv" is left in the
        // folder.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Hidden | QDir::Files).filter(u"romaris3-csv"_s), QStringList{});
    }

    // Recording off is kept in the settings and records nothing more; it deletes nothing.
    void recordingOffKeepsWhatIsThere()
    {
        {
            HistoryStore seed;
            QVERIFY(seed.open(HistoryStore::defaultPath()));
            seedSingle(seed, u"kept.example"_s, 100, u"kept"_s);
        }
        frm履歴 *h = openHistory();
        QVERIFY(h);
        // click() toggles the box as a user would, so the window's handler runs.
        h->chk記録する->click();
        QVERIFY(!h->chk記録する->isChecked());
        // The setting is written at once, before the window closes.
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value(u"history/recording"_s).toBool(), false);
        h->close();
        delete h;

        // Both a connection test and a repeated test run while recording is off.
        startConnectionTest(Answer::Ok);
        control()->reply(u"127.0.0.1"_s, 64, 3);
        control()->end(0);
        frm連続テスト *t = runRepeatedTest(u"127.0.0.1"_s, 3, 3);
        QVERIFY(t);
        // Only the seeded run remains, so nothing was recorded and nothing was deleted.
        QCOMPARE(storedRuns().size(), 1);
        QCOMPARE(storedRuns().first().target, u"kept.example"_s);

        h = openHistory();
        QVERIFY(h);
        // A reopened window reads the off setting back.
        QVERIFY(!h->chk記録する->isChecked());
        QCOMPARE(h->lst履歴->model()->rowCount(), 1);
        // Turning recording back on makes the next connection test, ended with no reply, the
        // second stored run.
        h->chk記録する->click();
        startConnectionTest(Answer::Ok);
        control()->end(1);
        QCOMPARE(storedRuns().size(), 2);
    }

    // Runs older than the days to keep go when the program starts, not while the number is
    // typed; 0 keeps every run.
    void oldRunsRemovedAtStart_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QStringList>("left");
        // The old run is 100 days back and the recent one 10. 90 days keeps only the recent run, 0
        // keeps both, and 5 removes both.
        QTest::newRow("90 days") << 90 << QStringList{u"recent"_s};
        QTest::newRow("for ever") << 0 << QStringList{u"recent"_s, u"old"_s};
        QTest::newRow("5 days") << 5 << QStringList{};
    }
    void oldRunsRemovedAtStart()
    {
        QFETCH(int, days);
        QFETCH(QStringList, left);
        {
            HistoryStore seed;
            QVERIFY(seed.open(HistoryStore::defaultPath()));
            seedSingle(seed, u"old"_s, 100 * 86400, u"old"_s);
            seedSingle(seed, u"recent"_s, 10 * 86400, u"recent"_s);
        }
        // Starts from 0 so that typing 90 or 5 is an actual change.
        QSettings(settingsFile(), QSettings::IniFormat).setValue(u"history/keepDays"_s, 0);
        frm履歴 *h = openHistory();
        QVERIFY(h);
        // Selecting all before typing replaces the number instead of appending to it.
        h->spn保存日数->setFocus();
        h->spn保存日数->selectAll();
        QTest::keyClicks(h->spn保存日数, QString::number(days));
        // Tab leaves the box, which ends the edit so the value and the setting are taken.
        QTest::keyClick(h->spn保存日数, Qt::Key_Tab);
        QCOMPARE(h->spn保存日数->value(), days);
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value(u"history/keepDays"_s).toInt(), days);
        // Both runs are still there after the number is set, so nothing is removed while it is
        // typed.
        QCOMPARE(storedRuns().size(), 2);

        // Windows and the store are closed, and then the store is reached again, which makes it
        // open anew.
        closeFeatureWindows();
        app::closeHistory();
        app::historyThread(); // as the program starts
        QStringList stored;
        for (const RunInfo &run : storedRuns())
            stored << run.target;
        QCOMPARE(stored, left);
    }

    // What the store says when it cannot record reaches the user in Japanese; a newer
    // file is left as it was.
    void storeSentencesShown_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("newer version") << u"newer"_s << u"新しいロマリスの形式"_s;
        QTest::newRow("corrupt file") << u"corrupt"_s << u"壊れていたため"_s;
        QTest::newRow("folder that cannot be made") << u"unwritable"_s << u"書き込めないため"_s;
        QTest::newRow("a notice while recording") << u"notice"_s << u"ディスクがいっぱいのため"_s;
    }
    void storeSentencesShown()
    {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        app::closeHistory();
        const QString path = HistoryStore::defaultPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QByteArray before;
        if (kind == u"newer"_s) {
            {
                // A connection of its own name writes the file directly. It is closed and its
                // object ends with the block before removeDatabase, which needs no live handle.
                QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QSqlQuery q(db);
                // A schema version far above the program's own makes the file newer than it reads.
                QVERIFY(q.exec(u"CREATE TABLE schema_version(version INTEGER NOT NULL)"_s));
                QVERIFY(q.exec(u"INSERT INTO schema_version(version) VALUES(999)"_s));
                db.close();
            }
            QSqlDatabase::removeDatabase(u"newer"_s);
        } else if (kind == u"corrupt"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A valid SQLite header followed by 8192 filler bytes, so the file looks like a
            // database but cannot be read as one.
            file.write(QByteArray("SQLite format 3\0", 16) + QByteArray(8192, '\x5a'));
        } else if (kind == u"unwritable"_s) {
            // A data folder under /proc cannot be made, by root neither.
            qputenv("XDG_DATA_HOME", "/proc/self/romaris-history-test");
        }
        // The bytes before the window opens are kept, so the newer file can be checked byte for
        // byte afterwards.
        if (QFile::exists(path)) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            before = file.readAll();
        }

        frm履歴 *h = openHistory();
        QVERIFY(h);
        if (kind == u"notice"_s) {
            // What the store says on its own thread while a run records (a full disk pauses it).
            app::historyThread().post([](HistoryStore &store) {
                Q_EMIT store.notice(u"ディスクがいっぱいのため、履歴の記録を一時停止しました。テストはそのまま続きます。"_s);
            });
        }
        // Each row's sentence arrives as a question box. The wait ends with the first one.
        QVERIFY(QTest::qWaitFor([this] { return !fake()->questions.isEmpty(); }, 20000));
        QVERIFY2(fake()->questions.first().text.contains(words), qPrintable(fake()->questions.first().text));
        QCOMPARE(fake()->questions.first().title, u"履歴"_s);
        QVERIFY(h->lbl状態->text().contains(words));
        if (kind == u"newer"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
            // The newer file is left byte for byte as it was and the store stays closed.
            QVERIFY(!app::historyThread().isOpen());
        }
        if (kind == u"corrupt"_s) {
            // The corrupt file is set aside under one broken- name and the store is open again on
            // a new file.
            QVERIFY(app::historyThread().isOpen());
            const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({u"history.sqlite.broken-*"_s});
            QCOMPARE(aside.size(), 1);
        }
    }
};

QTEST_MAIN(TestHistoryWindow)
#include "test_history_window.moc"

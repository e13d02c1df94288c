// Benchmark of the history window and the program's recording: the list showing with
// 1,000,000 stored tests in 1,000 runs beside a bare table filled from the same file on the
// window's thread; a run of 100,000 tests opening in the repeated-test window beside the
// same window given the tests from memory; the longest stall of the window's thread while a
// repeated run records at the shortest interval (beside the same run not recorded) and
// while the list filters as each key is typed.
#include "app/history_recording.h"
#include "app/history_records.h"
#include "app/history_runs.h"
#include "components/history/history_store.h"
#include "platform/qt_platform.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/history/history_thread.h"
#include "windows/history/history_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/resource.h>

using history::HistoryStore;

namespace {

// A 1 ms heartbeat on the window's thread: a gap beyond its interval is a stall.
struct StallProbe {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1;
    double worst = 0;
    int over16 = 0;

    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0) {
                const double ms = std::max<qint64>(0, now - last - 1000000) / 1e6;
                worst = std::max(worst, ms);
                if (ms > 16)
                    ++over16;
            }
            last = now;
        });
    }
    void start()
    {
        worst = 0;
        over16 = 0;
        last = -1;
        clock.start();
        timer.start();
    }
    void stop() { timer.stop(); }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool serveUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A repeated test's control that sends nothing: every test gets a reply 1 ms later.
class QuickControl final : public NumberedPingControl {
public:
    quint64 started = 0;
    int Timeout() const override { return 1000; }
    QString Version() const override { return QStringLiteral("bench"); }
    void StartTest(const QString &address) override { startNumberedTest(address); }
    quint64 startNumberedTest(const QString &) override
    {
        const quint64 id = ++started;
        QTimer::singleShot(1, this, [this, id] {
            Q_EMIT TestOutcome(id, 0, QStringLiteral("192.0.2.7"), 57, 100 + qint64(id % 997), QString());
        });
        return id;
    }
    quint64 requestsSent() const override { return started; }
    QString lastSentAddress() const override { return QStringLiteral("192.0.2.7"); }
    void setPreferRaw(bool) override {}
    SocketKind availableSocketKind() const override { return SocketKind::Raw; }
};

// `runs` runs of `tests` tests each, written as a program records them.
void seed(HistoryStore &store, int runs, int tests, const QString &prefix)
{
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    for (int r = 0; r < runs; ++r) {
        const QDateTime start = base.addSecs(qint64(r) * 60);
        const qint64 id = store.beginRun(history::Kind::Continuous, QStringLiteral("%1%2.example").arg(prefix).arg(r % 97),
                                         start, QStringLiteral("{\"count\":%1,\"intervalMs\":10,\"timeoutMs\":1000}").arg(tests));
        double sum = 0;
        qint64 received = 0;
        for (int n = 1; n <= tests; ++n) {
            history::TestRow row;
            row.number = n;
            row.sentAt = start.addMSecs(qint64(n) * 10);
            const bool lost = n % 50 == 0;
            row.outcome = lost ? history::Outcome::NoReply : history::Outcome::Reply;
            row.replier = lost ? QString() : QStringLiteral("192.0.2.7");
            row.ttl = lost ? -1 : 57;
            row.microseconds = lost ? -1 : 100 + n % 997;
            if (!lost) {
                ++received;
                sum += double(row.microseconds);
            }
            store.addTest(id, row);
        }
        history::RunInfo final;
        final.endedAt = start.addMSecs(qint64(tests) * 10 + 5);
        final.address = QStringLiteral("192.0.2.7");
        final.sent = tests;
        final.received = received;
        final.lossPercent = 100.0 * double(tests - received) / double(tests);
        final.meanUs = received ? sum / double(received) : -1;
        store.endRun(id, final);
    }
    store.flush();
}

// The keys typed into a search box, one at a time ("\b" is a backspace).
const QStringList typedKeys{QStringLiteral("host1"), QStringLiteral("\b\b\b\b\b"), QStringLiteral("EXAMPLE"),
                            QStringLiteral("\b\b\b\b\b\b\b")};

// Types the keys into `box`, serving events after each; the longest key in milliseconds.
double typeKeys(QLineEdit *box)
{
    box->setFocus();
    double worst = 0;
    for (const QString &text : typedKeys) {
        for (const QChar c : text) {
            QElapsedTimer k;
            k.start();
            if (c == QLatin1Char('\b'))
                QTest::keyClick(box, Qt::Key_Backspace);
            else
                QTest::keyClicks(box, QString(c));
            QCoreApplication::processEvents();
            worst = std::max(worst, k.nsecsElapsed() / 1e6);
        }
    }
    return worst;
}

// The bare baseline: a table view filled on the window's thread from the same file, every
// row's texts made at once; and the same table behind Qt's own filter model, filtered by
// a search box as each key is typed.
double bareTableMs(const QString &path, double *bareKeyMs)
{
    QElapsedTimer t;
    t.start();
    double ms = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        db.setDatabaseName(path);
        db.open();
        QStandardItemModel model(0, 7);
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SELECT kind, started_ms, target, sent, received, loss, mean_us FROM runs ORDER BY started_ms DESC"));
            while (q.next()) {
                QList<QStandardItem *> row;
                for (int c = 0; c < 7; ++c)
                    row << new QStandardItem(q.value(c).toString());
                model.appendRow(row);
            }
        }
        QTableView view;
        view.setModel(&model);
        view.resize(800, 500);
        view.show();
        QCoreApplication::processEvents();
        ms = t.nsecsElapsed() / 1e6;

        QWidget window;
        QLineEdit box(&window);
        QSortFilterProxyModel filter;
        filter.setSourceModel(&model);
        filter.setFilterKeyColumn(2);
        filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
        QObject::connect(&box, &QLineEdit::textChanged, &filter, &QSortFilterProxyModel::setFilterFixedString);
        view.setModel(&filter);
        window.show();
        QCoreApplication::processEvents();
        *bareKeyMs = typeKeys(&box);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    QtPlatform platform;
    setPlatform(&platform);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const int testsPerRun = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    const QString path = HistoryStore::defaultPath();

    // The file: runs × tests, then one run of 100,000 tests.
    QElapsedTimer t;
    t.start();
    {
        HistoryStore store;
        if (!store.open(path)) {
            std::printf("cannot open %s: %s\n", qPrintable(path), qPrintable(store.lastMessage()));
            return 1;
        }
        seed(store, runs, testsPerRun, QStringLiteral("host"));
        seed(store, 1, 100000, QStringLiteral("long"));
    }
    std::printf("stored %d runs of %d tests and one of 100000 in %.1f s; the file holds %.1f MB\n", runs, testsPerRun,
                t.elapsed() / 1000.0, QFileInfo(path).size() / 1e6);
    std::fflush(stdout);

    // The list showing: the window from its creation until its rows are painted.
    app::historyThread().flush();
    double bareKey = 0;
    const double bare = bareTableMs(path, &bareKey);
    StallProbe probe;
    t.restart();
    frm履歴 &window = app::showHistoryWindow();
    serveUntil([&] { return window.isListCurrent() && window.lst履歴->model()->rowCount() > 0; }, 60000);
    QCoreApplication::processEvents();
    const double listMs = t.nsecsElapsed() / 1e6;
    std::printf("list of %d runs shown: %.1f ms (goal < 200 ms); bare table filled on the window's thread: %.1f ms (ratio %.2f)\n",
                int(window.lst履歴->model()->rowCount()), listMs, bare, listMs / bare);

    // Filtering as each key is typed.
    probe.start();
    const double worstKey = typeKeys(window.txt履歴検索);
    probe.stop();
    std::printf("filtering %d runs as each key is typed: longest key %.2f ms, longest stall %.2f ms (goal <= 16 ms); "
                "the bare table behind Qt's filter model: longest key %.2f ms (ratio %.2f)\n",
                int(window.lst履歴->model()->rowCount()), worstKey, probe.worst, bareKey, worstKey / bareKey);

    // A run of 100,000 tests opening in the repeated-test window, beside the window given
    // the same tests from memory.
    window.txt履歴検索->setText(QStringLiteral("long"));
    const history::RunInfo longRun = window.listedRuns().value(0);
    std::vector<continuous_test::TestResult> tests;
    {
        HistoryStore reader;
        reader.open(path);
        QElapsedTimer r;
        r.start();
        const QList<history::TestRow> rows = reader.tests(longRun.id);
        const double readMs = r.nsecsElapsed() / 1e6;
        r.restart();
        for (const history::TestRow &row : rows)
            tests.push_back(historyRecords::testResult(row));
        std::printf("the 100000 rows read from the file: %.1f ms, turned into the repeated test's results: %.1f ms\n", readMs,
                    r.nsecsElapsed() / 1e6);
    }
    double fromMemory = 0;
    {
        auto *shown = new frm連続テスト(QString());
        shown->show();
        QCoreApplication::processEvents();
        t.restart();
        const historyRuns::ContinuousSettings kept = historyRuns::continuousSettings(longRun);
        shown->記録表示(kept.settings, longRun.address, longRun.startedAt, longRun.endedAt, kept.stopped, tests);
        QCoreApplication::processEvents();
        fromMemory = t.nsecsElapsed() / 1e6;
        delete shown;
    }
    probe.start();
    t.restart();
    app::openHistoryRun(window, longRun);
    serveUntil([] {
        frm連続テスト *w = continuous_test::windowOrNull();
        return w && w->run().testCount() == 100000;
    }, 60000);
    QCoreApplication::processEvents();
    const double openMs = t.nsecsElapsed() / 1e6;
    probe.stop();
    frm連続テスト *opened = continuous_test::windowOrNull();
    if (!opened)
        return 1;
    std::printf("100000-test run opened with chart, table and figures: %.1f ms (goal < 500 ms), longest stall %.1f ms; "
                "the same window given the tests from memory: %.1f ms (ratio %.2f); figures %s sent, %s %% lost, %s ms average\n",
                openMs, probe.worst, fromMemory, openMs / fromMemory, qPrintable(opened->lbl送信->text()),
                qPrintable(opened->lbl損失率->text()), qPrintable(opened->lbl平均->text()));

    // A repeated run at the shortest interval, recorded and not: the longest stall and the
    // processor time per test.
    const int count = 3000;
    for (const bool recording : {false, true}) {
        app::setHistoryRecording(recording);
        opened->run().setControlFactory([](int) { return std::unique_ptr<NumberedPingControl>(new QuickControl); });
        opened->spn回数->setValue(count);
        opened->spn間隔->setValue(opened->spn間隔->minimum());
        const double cpu = cpuSeconds();
        probe.start();
        QTest::mouseClick(opened->cmd開始, Qt::LeftButton);
        serveUntil([opened] { return !opened->run().isRunning(); }, 600000);
        probe.stop();
        app::historyThread().flush();
        const double perTest = (cpuSeconds() - cpu) * 1e6 / count;
        std::printf("%d tests at %d ms, %s: longest stall %.2f ms (goal <= 16 ms), stalls over 16 ms %d, "
                    "processor time %.1f us per test (the store's thread included)\n",
                    count, opened->spn間隔->value(), recording ? "recorded" : "not recorded", probe.worst, probe.over16,
                    perTest);
    }
    app::closeHistory();
    return 0;
}

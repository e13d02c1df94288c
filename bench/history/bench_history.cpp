// Benchmark of the history, each figure beside its baseline: the bytes a stored test takes
// beside the CSV's; the window's list over 1,000 runs holding 1,000,000 tests beside the
// same rows read by a bare query; a 100,000-test run's rows beside a bare query; and the
// processor time per test of a repeated run at the shortest interval, recorded and not.
#include "app/history_records.h"
#include "components/continuous_test/continuous_test_run.h"
#include "components/history/history_store.h"
#include "components/ping/icmp_ping_control.h"
#include "helper_cpu.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using history::HistoryStore;

namespace {

// Builds test number `n`, sent 10 ms after the one before it from `start`. Every 50th test has no
// reply, which gives the 2 % loss that `fill` writes into each run's summary. The other tests
// reply with 8000 + (n·7919 mod 4000) µs, a spread from 8 to 12 ms. For example, n = 1 gives 8000
// + 3919 = 11919, and n = 50 has no reply.
history::TestRow madeTest(qint64 n, const QDateTime &start)
{
    history::TestRow test;
    test.number = n;
    test.sentAt = start.addMSecs(n * 10);
    if (n % 50 == 0) {
        test.outcome = history::Outcome::NoReply;
    } else {
        test.outcome = history::Outcome::Reply;
        test.replier = QStringLiteral("192.0.2.1");
        test.ttl = 57;
        test.microseconds = 8000 + (n * 7919) % 4000;
    }
    return test;
}

// Records `runs` runs of `tests` tests each, in batches as large as a long run writes.
void fill(HistoryStore &store, int runs, int tests, QList<qint64> *ids = nullptr)
{
    // Runs start 30 days back and 60 s apart. Their targets cycle through host0 to host36, so runs
    // share targets and a filter by target has several runs to match.
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    for (int r = 0; r < runs; ++r) {
        const QDateTime start = base.addSecs(r * 60);
        const qint64 id = store.beginRun(history::Kind::Continuous, QStringLiteral("host%1.example").arg(r % 37), start,
                                         QStringLiteral("{\"count\":%1,\"intervalMs\":10,\"timeoutMs\":5000}").arg(tests));
        for (int n = 1; n <= tests; ++n) {
            store.addTest(id, madeTest(n, start));
            // Flushes every 10,000 tests, so the 100,000-test run is written in ten batches before
            // `endRun`.
            if (n % 10000 == 0)
                store.flush();
        }
        // The summary agrees with `madeTest`: 1,000 tests give 980 received. The report text is
        // fixed and holds non-ASCII characters, so the stored report is more than plain bytes.
        history::RunInfo final;
        final.endedAt = start.addMSecs(qint64(tests) * 10);
        final.address = QStringLiteral("192.0.2.1");
        final.sent = tests;
        final.received = tests - tests / 50;
        final.lossPercent = 2.0;
        final.meanUs = 10000;
        final.reportText = QStringLiteral("連続テストの結果\r\n宛先：host.example（192.0.2.1）\r\n…");
        store.endRun(id, final);
        if (ids)
            ids->append(id);
    }
}

// Times `work` `times` times by the wall clock and returns the middle value after sorting. With 5
// times that is index 2, the third fastest; with an even count it is the upper of the two middle
// values.
template <typename F>
double medianMs(int times, F &&work)
{
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Rows of a table read by a bare query, each column taken as a QVariant and dropped.
qint64 bareRead(const QString &path, const QString &sql)
{
    // The inner block destroys the query and the connection handle before `removeDatabase`, which
    // Qt would otherwise report as a connection still in use. Forward-only reading keeps the query
    // from holding rows it has passed.
    qint64 rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.exec(sql);
        const int columns = query.record().count();
        while (query.next()) {
            for (int c = 0; c < columns; ++c)
                query.value(c);
            ++rows;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    return rows;
}

// Processor time of the whole process, every thread included, in seconds.
double processSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A control that answers every test at once, for a machine where no ICMP is allowed.
class AnsweringControl final : public NumberedPingControl {
public:
    int Timeout() const override { return 1000; }
    QString Version() const override { return QStringLiteral("answering"); }
    void StartTest(const QString &address) override { startNumberedTest(address); }
    // The outcome and the end are queued, so they arrive on a later pass of the event loop, after
    // the caller has the id. Each id is answered once.
    quint64 startNumberedTest(const QString &) override
    {
        const quint64 id = ++m_started;
        QMetaObject::invokeMethod(this, [this, id] {
            Q_EMIT TestOutcome(id, 0, QStringLiteral("127.0.0.1"), 64, 30, QString());
            Q_EMIT TestEnd(0);
        }, Qt::QueuedConnection);
        return id;
    }
    quint64 requestsSent() const override { return m_started; }
    QString lastSentAddress() const override { return QStringLiteral("127.0.0.1"); }
    void setPreferRaw(bool) override {}
    SocketKind availableSocketKind() const override { return SocketKind::Raw; }

private:
    // Counts the tests started; the ids handed out are 1, 2, 3 and so on.
    quint64 m_started = 0;
};

// One run of `tests` tests at the shortest interval; the processor time it took per test,
// in microseconds (the ICMP helper's included), recorded into `store` when it is given.
// `stallMs` takes the longest gap between two beats of a 1 ms heartbeat during the run.
double runOnce(int tests, bool fake, HistoryStore *store, double *stallMs = nullptr)
{
    // The heartbeat starts only when `stallMs` is given, so its own timer work stays out of the
    // processor-time rounds.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceBeat;
    double longest = 0;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceBeat.nsecsElapsed() / 1e6);
        sinceBeat.restart();
    });
    continuous_test::ContinuousTestRun run;
    if (fake)
        run.setControlFactory([](int) { return std::make_unique<AnsweringControl>(); });
    qint64 id = 0;
    // `id` stays 0 without a store, and until `beginRun` returns. Until then, results are not
    // written.
    QObject::connect(&run, &continuous_test::ContinuousTestRun::testEnded, &run,
                     [&](const continuous_test::TestResult &result) {
                         if (id)
                             store->addTest(id, historyRecords::testRow(result));
                     });
    QEventLoop loop;
    // Queued, so a `finished` signal sent before `exec` starts still ends the loop once `exec`
    // runs; a direct `quit` at that moment would be lost.
    QObject::connect(&run, &continuous_test::ContinuousTestRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // Sums this process's time and the helper's, so both halves of a test's cost are counted from
    // the same moment.
    const double before = processSeconds() + helperCpuSeconds();
    if (stallMs) {
        sinceBeat.start();
        beat.start(1);
    }
    run.start({QStringLiteral("127.0.0.1"), tests, run.minimumIntervalMs(), 2000});
    if (store)
        id = store->beginRun(history::Kind::Continuous, run.target(), run.startedAt(), historyRecords::settingsJson(run.settings()));
    loop.exec();
    if (id)
        store->endRun(id, historyRecords::finalInfo(run));
    // Processor time per test in µs. For example, 0.5 s over 500 tests gives 0.5·10⁶/500 = 1000
    // µs.
    const double used = (processSeconds() + helperCpuSeconds() - before) * 1e6 / tests;
    // Keeps the worst figure across calls that share the same variable.
    if (stallMs)
        *stallMs = std::max(*stallMs, longest);
    return used;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int cpuTests = 2000;
    bool cpuOnly = false, noCpu = false;
    for (int i = 1; i < argc; ++i) {
        // `atoi` gives 0 for text that is not a number. `perRound` then falls to max(1, 0/4) = 1.
        if (qstrcmp(argv[i], "--cpu-tests") == 0 && i + 1 < argc)
            cpuTests = atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--cpu-only") == 0)
            cpuOnly = true;
        else if (qstrcmp(argv[i], "--no-cpu") == 0)
            noCpu = true;
    }
    // Every database of the benchmark lives here and is deleted with the directory when `main`
    // returns.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    if (!cpuOnly) {
        // Bytes per stored test, beside the CSV of the same run.
        {
            const QString path = dir.filePath(QStringLiteral("one.sqlite"));
            HistoryStore store;
            // The CSV writer is set before any `writeCsv` call, so the store has a way to produce
            // the CSV.
            store.setCsvWriter(&historyRecords::writeCsv);
            if (!store.open(path)) {
                std::printf("cannot open: %s\n", qPrintable(store.lastMessage()));
                return 1;
            }
            QList<qint64> ids;
            fill(store, 1, 100000, &ids);
            QBuffer csv;
            csv.open(QIODevice::WriteOnly);
            // This CSV is kept only for its size; the timed CSV writes below use buffers of their
            // own.
            store.writeCsv(ids.first(), csv);
            const double loadMs = medianMs(5, [&] { store.tests(ids.first()); });
            const double bareMs = medianMs(5, [&] {
                bareRead(path, QStringLiteral("SELECT number, at_ms, outcome, replier, ttl, us, reason FROM tests WHERE run = %1 "
                                              "ORDER BY number").arg(ids.first()));
            });
            const double csvMs = medianMs(5, [&] {
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                store.writeCsv(ids.first(), out);
            });
            // The store is closed first, so the checkpoint connection is the only one left on the
            // file.
            store.close();
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("checkpoint"));
            db.setDatabaseName(path);
            db.open();
            // `TRUNCATE` moves the WAL's pages into the main file and empties the WAL. The size
            // below still adds the `-wal` file in case the WAL is not empty.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db.close();
            // Drops the last handle to the connection before `removeDatabase` is called.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("checkpoint"));
            // Bytes per test across the file and its WAL. For example, 3,000,000 bytes over
            // 100,000 tests is 30.0.
            const double stored = double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / 100000;
            const double csvBytes = double(csv.size()) / 100000;
            std::printf("storage, one run of 100,000 tests: %.1f bytes per stored test (goal at most 40) | its CSV %.1f bytes "
                        "per test | ratio %.2f\n",
                        stored, csvBytes, stored / csvBytes);
            std::printf("a 100,000-test run's rows: %.1f ms (median of 5) | bare query of the same rows %.1f ms | ratio %.2f"
                        " | its CSV from the file %.1f ms\n",
                        loadMs, bareMs, loadMs / bareMs, csvMs);
        }
        // The window's list over 1,000 runs holding 1,000,000 tests, each time in a store
        // just opened, as the window opens it.
        {
            const QString path = dir.filePath(QStringLiteral("many.sqlite"));
            QElapsedTimer t;
            t.start();
            {
                HistoryStore store;
                store.open(path);
                fill(store, 1000, 1000);
            }
            std::printf("1,000 runs of 1,000 tests recorded in %.1f s\n", t.elapsed() / 1000.0);
            int listed = 0;
            const double listMs = medianMs(5, [&] {
                HistoryStore store;
                store.open(path);
                listed = int(store.runs().size());
            });
            const double filterMs = medianMs(5, [&] {
                HistoryStore store;
                store.open(path);
                store.runs(QStringLiteral("host3"));
            });
            const double bareMs = medianMs(5, [&] {
                bareRead(path, QStringLiteral("SELECT * FROM runs ORDER BY started_ms DESC, id DESC"));
            });
            std::printf("list of %d runs holding 1,000,000 tests, opened and listed: %.1f ms (median of 5; goal under 200 ms)"
                        " | bare query of the same rows %.1f ms | ratio %.2f | filtered by target %.1f ms\n",
                        listed, listMs, bareMs, listMs / bareMs, filterMs);
            std::printf("file: %.1f MB for 1,000,000 tests\n",
                        double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / 1e6);
        }
    }

    if (!noCpu) {
        // A run with no socket kind available cannot send ICMP, so the answering control stands in
        // for the real one.
        const bool fake = continuous_test::ContinuousTestRun().socketKind() == NumberedPingControl::SocketKind::None;
        const QString path = dir.filePath(QStringLiteral("cpu.sqlite"));
        HistoryStore store;
        store.open(path);
        // Rounds of each, taken in turn, so that the machine's own changes fall on both.
        double off = 0, on = 0;
        const int rounds = 4;
        // The default 2000 tests give 500 per run, with four runs each recorded and not recorded.
        const int perRound = std::max(1, cpuTests / rounds);
        // The result is dropped; this run only warms up the control and the helper.
        runOnce(100, fake, nullptr); // warms up the control and the helper
        // Off and on alternate within each round, so slow spells of the machine weigh on both
        // figures.
        for (int r = 0; r < rounds; ++r) {
            off += runOnce(perRound, fake, nullptr);
            on += runOnce(perRound, fake, &store);
        }
        // The mean of the per-test figures of the four rounds.
        off /= rounds;
        on /= rounds;
        // The heartbeat costs processor time of its own: the stalls are taken in runs apart.
        double stallOff = 0, stallOn = 0;
        // Both stall runs write into variables starting at 0, so each prints the stall of its own
        // run.
        runOnce(perRound, fake, nullptr, &stallOff);
        runOnce(perRound, fake, &store, &stallOn);
        std::printf("longest event-loop stall during a run of %d tests: recording off %.2f ms | recording on %.2f ms\n",
                    perRound, stallOff, stallOn);
        std::printf("processor time per test at the shortest interval (%s, %d tests each): recording off %.1f us | "
                    "recording on %.1f us | %+.1f %% (goal under 5 %%)\n",
                    fake ? "a control that answers at once: no ICMP allowed here" : "127.0.0.1, the real control",
                    perRound * rounds, off, on, (on / off - 1) * 100);
    }
    return 0;
}

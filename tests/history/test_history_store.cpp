// The history's engine on real SQLite files: what it records and reads back, its batches,
// its layout's migrations, and a newer, broken, foreign or unwritable file, a full disk,
// two processes at once and a process killed mid-run. The scenarios that need a process of
// their own (a mount namespace, a second writer, SIGKILL) run this program again as a child.
#include "components/history/history_schema.h"
#include "components/history/history_store.h"
#include "components/history/history_texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QtTest>

#include <cstdio>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace history;

namespace {

const QDateTime runStart = QDateTime::fromMSecsSinceEpoch(1765600000123, QTimeZone(9 * 3600));

// The n-th test of a made-up run: every fifth unanswered, every seventh an error, the rest
// replies from one of two addresses.
TestRow madeTest(qint64 n, const QDateTime &start = runStart, qint64 intervalMs = 10)
{
    TestRow test;
    test.number = n;
    test.sentAt = start.addMSecs(n * intervalMs);
    if (n % 7 == 0) {
        test.outcome = Outcome::Error;
        test.reason = QStringLiteral("ネットワークに到達できません。");
    } else if (n % 5 == 0) {
        test.outcome = Outcome::NoReply;
    } else {
        test.outcome = Outcome::Reply;
        test.replier = n % 2 ? QStringLiteral("127.0.0.1") : QStringLiteral("192.0.2.1");
        test.ttl = 64;
        test.microseconds = 20 + n % 3000;
    }
    return test;
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A connection of the test's own, for what the engine's API does not show.
class RawFile {
public:
    explicit RawFile(const QString &path) : m_name(QStringLiteral("raw_%1").arg(++serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
    }
    ~RawFile()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QVariant value(const QString &sql) const
    {
        QSqlQuery query(db());
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }
    bool exec(const QString &sql) const { return QSqlQuery(db()).exec(sql); }

private:
    static inline int serial = 0;
    QString m_name;
};

// Namespaces made for one scenario: `unshare -rm` gives a mount namespace of its own to
// root and to an ordinary user alike, where the machine allows user namespaces.
QString mountNamespaceProblem()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("this machine does not allow a user and mount namespace (unshare -rm): ")
            + QString::fromUtf8(probe.readAllStandardError()).trimmed();
    return {};
}

struct ChildResult {
    int code = -1;
    QStringList lines;
    QString err;
};

ChildResult finishChild(QProcess &process, int waitMs = 60000)
{
    ChildResult result;
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished(2000);
        result.err = QStringLiteral("did not end");
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString lineValue(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        if (line.startsWith(key + QLatin1Char(' ')))
            return line.mid(key.size() + 1);
    }
    return {};
}

// Runs this program as a child in a mount namespace where `folder` is what `mount`
// (a shell line over "$1", the folder) makes of it.
ChildResult runInNamespace(const QString &mount, const QString &folder, const QStringList &scenario)
{
    QProcess process;
    const QString script = mount + QStringLiteral(" || exit 99; shift; exec \"$@\"");
    process.start(QStringLiteral("unshare"),
                  QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), folder,
                              QCoreApplication::applicationFilePath(), QStringLiteral("child")}
                      + scenario);
    return finishChild(process);
}

} // namespace

// The child's scenarios. Each prints "key value" lines.
namespace child {

void say(const QString &key, const QVariant &value)
{
    std::printf("%s %s\n", qPrintable(key), qPrintable(value.toString()));
    std::fflush(stdout);
}

// Opens the file and records one run.
int readOnly(const QString &path)
{
    HistoryStore store;
    say(QStringLiteral("open"), store.open(path) ? 1 : 0);
    say(QStringLiteral("message"), store.lastMessage());
    const qint64 run = store.beginRun(Kind::Continuous, QStringLiteral("127.0.0.1"), QDateTime::currentDateTime(), {});
    say(QStringLiteral("run"), run);
    return 0;
}

// Fills a tiny disk while a run records, goes on recording, then frees room. The filler
// leaves room for a new file's layout, its journal and a first batch or so of tests.
int fullDisk(const QString &path)
{
    const QString filler = QFileInfo(path).absolutePath() + QStringLiteral("/filler");
    {
        constexpr int fillerBytes = 136 * 1024;
        QFile file(filler);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(fillerBytes, 'x')) != fillerBytes)
            return 98;
    }
    HistoryStore store;
    if (!store.open(path)) {
        say(QStringLiteral("message"), store.lastMessage());
        return 97;
    }
    QStringList notices;
    QObject::connect(&store, &HistoryStore::notice, &store, [&notices](const QString &s) { notices << s; });
    const QDateTime start = QDateTime::currentDateTime();
    const qint64 run = store.beginRun(Kind::Continuous, QStringLiteral("127.0.0.1"), start, {});
    qint64 added = 0;
    QElapsedTimer clock;
    clock.start();
    // Tests go on until the disk is full, and well beyond.
    while (notices.isEmpty() && clock.elapsed() < 60000) {
        for (int i = 0; i < 200; ++i)
            store.addTest(run, madeTest(++added, start));
        store.flush();
    }
    say(QStringLiteral("full-at"), added);
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 200; ++i)
            store.addTest(run, madeTest(++added, start));
        store.flush();
    }
    say(QStringLiteral("notices-while-full"), notices.size());
    say(QStringLiteral("recording-while-full"), store.isRecording() ? 1 : 0);
    QFile::remove(filler);
    store.flush();
    say(QStringLiteral("added"), added);
    say(QStringLiteral("notices"), notices.join(QLatin1Char('|')));
    say(QStringLiteral("stored"), store.tests(run).size());
    return 0;
}

// Records `count` tests of one run, writing after every ten, as a second process.
int writer(const QString &path, int count)
{
    HistoryStore store;
    if (!store.open(path)) {
        say(QStringLiteral("message"), store.lastMessage());
        return 97;
    }
    int notices = 0;
    QObject::connect(&store, &HistoryStore::notice, &store, [&notices] { ++notices; });
    const QDateTime start = QDateTime::currentDateTime();
    const qint64 run = store.beginRun(Kind::Continuous, QStringLiteral("child"), start, {});
    say(QStringLiteral("run"), run);
    for (int n = 1; n <= count; ++n) {
        store.addTest(run, madeTest(n, start));
        if (n % 10 == 0)
            store.flush();
    }
    RunInfo final;
    final.sent = count;
    store.endRun(run, final);
    say(QStringLiteral("notices"), notices);
    return 0;
}

// Records a test every 10 ms on the timer's own batches, saying each one, until killed.
int killed(const QString &path)
{
    HistoryStore store;
    if (!store.open(path)) {
        say(QStringLiteral("message"), store.lastMessage());
        return 97;
    }
    const QDateTime start = QDateTime::currentDateTime();
    const qint64 run = store.beginRun(Kind::Continuous, QStringLiteral("killed"), start, {});
    say(QStringLiteral("run"), run);
    QElapsedTimer clock;
    clock.start();
    qint64 n = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &store, [&] {
        store.addTest(run, madeTest(++n, start));
        say(QStringLiteral("added"), QStringLiteral("%1 %2").arg(n).arg(clock.elapsed()));
    });
    tick.start(10);
    return QCoreApplication::exec();
}

int run(const QStringList &arguments)
{
    const QString scenario = arguments.value(0);
    const QString path = arguments.value(1);
    if (scenario == QLatin1String("readonly"))
        return readOnly(path);
    if (scenario == QLatin1String("full"))
        return fullDisk(path);
    if (scenario == QLatin1String("writer"))
        return writer(path, arguments.value(2).toInt());
    if (scenario == QLatin1String("killed"))
        return killed(path);
    return 96;
}

} // namespace child

class TestHistoryStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_serial = 0;

    // A new file's path in a folder of its own.
    QString freshPath()
    {
        const QString folder = m_dir.filePath(QStringLiteral("case%1").arg(++m_serial));
        QDir().mkpath(folder);
        return folder + QStringLiteral("/history.sqlite");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")), "Qt's SQLite driver (libqt6sql6-sqlite) is not installed");
    }

    // A repeated run comes back as it was recorded: its tests in number order with their
    // times to the millisecond and the offset from UTC, its figures and its texts.
    void recordsAndReadsBack_data()
    {
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<int>("count");
        QTest::newRow("Japan, 1000 tests") << 9 * 3600 << 1000;
        QTest::newRow("west of UTC by a half hour, 3 tests") << -(3 * 3600 + 1800) << 3;
        QTest::newRow("UTC, no test") << 0 << 0;
    }
    void recordsAndReadsBack()
    {
        QFETCH(int, offsetSeconds);
        QFETCH(int, count);
        HistoryStore store;
        QVERIFY2(store.open(freshPath()), qPrintable(store.lastMessage()));
        QVERIFY(store.lastMessage().isEmpty());
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(runStart.toMSecsSinceEpoch(), QTimeZone(offsetSeconds));
        const QString settings = QStringLiteral("{\"count\":%1,\"intervalMs\":10,\"timeoutMs\":5000}").arg(count);
        const qint64 id = store.beginRun(Kind::Continuous, QStringLiteral("ｌｏｃａｌｈｏｓｔ"), start, settings);
        QVERIFY(id > 0);
        QList<TestRow> made;
        for (int n = 1; n <= count; ++n) {
            made << madeTest(n, start);
            store.addTest(id, made.last());
        }
        RunInfo final;
        final.endedAt = start.addSecs(20);
        final.address = QStringLiteral("127.0.0.1");
        final.sent = count;
        final.received = count / 2;
        final.lossPercent = count ? 50.0 : -1;
        final.meanUs = count ? 1234.5 : -1;
        final.reportText = QStringLiteral("連続テストの結果\r\n宛先：ｌｏｃａｌｈｏｓｔ");
        store.endRun(id, final);

        const std::optional<RunInfo> run = store.run(id);
        QVERIFY(run);
        QCOMPARE(run->id, id);
        QCOMPARE(run->kind, Kind::Continuous);
        QCOMPARE(run->startedAt, start);
        QCOMPARE(run->startedAt.offsetFromUtc(), offsetSeconds);
        QCOMPARE(run->endedAt, final.endedAt);
        QCOMPARE(run->target, QStringLiteral("ｌｏｃａｌｈｏｓｔ"));
        QCOMPARE(run->address, final.address);
        QCOMPARE(run->sent, final.sent);
        QCOMPARE(run->received, final.received);
        QCOMPARE(run->lossPercent, final.lossPercent);
        QCOMPARE(run->meanUs, final.meanUs);
        QCOMPARE(run->settingsJson, settings);
        QCOMPARE(run->reportText, final.reportText);

        const QList<TestRow> tests = store.tests(id);
        QCOMPARE(tests.size(), made.size());
        for (qsizetype i = 0; i < made.size(); ++i) {
            const TestRow &a = tests.at(i), &b = made.at(i);
            QCOMPARE(a.number, b.number);
            QCOMPARE(a.sentAt, b.sentAt);
            QCOMPARE(a.sentAt.offsetFromUtc(), offsetSeconds);
            QCOMPARE(int(a.outcome), int(b.outcome));
            QCOMPARE(a.replier, b.replier);
            QCOMPARE(a.ttl, b.ttl);
            QCOMPARE(a.microseconds, b.microseconds);
            QCOMPARE(a.reason, b.reason);
        }
    }

    // A single test in one go, and a route trace's table, which a later table replaces.
    void recordsSingleTestsAndHops()
    {
        HistoryStore store;
        QVERIFY(store.open(freshPath()));
        RunInfo single;
        single.startedAt = runStart;
        single.endedAt = runStart.addMSecs(12);
        single.target = QStringLiteral("::1");
        single.address = QStringLiteral("::1");
        single.sent = 1;
        single.received = 1;
        single.lossPercent = 0;
        single.meanUs = 41;
        single.reportText = QStringLiteral("応答しました");
        TestRow test = madeTest(1);
        test.number = 1;
        const qint64 singleId = store.recordSingle(single, test);
        QVERIFY(singleId > 0);
        QCOMPARE(store.run(singleId)->kind, Kind::Single);
        QCOMPARE(store.run(singleId)->reportText, single.reportText);
        QCOMPARE(store.tests(singleId).size(), 1);
        QCOMPARE(store.tests(singleId).first().microseconds, test.microseconds);

        const qint64 route = store.beginRun(Kind::Route, QStringLiteral("198.18.0.2"), runStart, QStringLiteral("{\"maxHops\":30}"));
        HopRow first;
        first.number = 1;
        first.addresses = {QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.5")};
        first.names = {QStringLiteral("router.example"), QString()};
        first.sent = 10;
        first.received = 9;
        first.lastUs = 120;
        first.bestUs = 100;
        first.worstUs = 300;
        first.meanUs = 150.25;
        first.deviationUs = 33.125;
        first.replyTtl = -1;
        HopRow silent;
        silent.number = 2;
        silent.sent = 10;
        HopRow end;
        end.number = 3;
        end.addresses = {QStringLiteral("198.18.0.2")};
        end.names = {QString()};
        end.sent = 10;
        end.received = 10;
        end.lastUs = end.bestUs = end.worstUs = 200;
        end.meanUs = 200;
        end.isTarget = true;
        end.replyTtl = 62;
        end.unreachable = QStringLiteral("宛先に到達できません");
        store.setHops(route, {first});
        store.flush();
        QCOMPARE(store.hops(route).size(), 1);
        store.setHops(route, {first, silent, end});
        RunInfo final;
        final.endedAt = runStart.addSecs(10);
        store.endRun(route, final);
        const QList<HopRow> hops = store.hops(route);
        QCOMPARE(hops.size(), 3);
        QCOMPARE(hops.at(0).addresses, first.addresses);
        QCOMPARE(hops.at(0).names, first.names);
        QCOMPARE(hops.at(0).meanUs, first.meanUs);
        QCOMPARE(hops.at(0).deviationUs, first.deviationUs);
        QCOMPARE(hops.at(0).lastUs, first.lastUs);
        QCOMPARE(hops.at(0).worstUs, first.worstUs);
        QVERIFY(hops.at(1).addresses.isEmpty());
        QVERIFY(hops.at(1).names.isEmpty());
        QCOMPARE(hops.at(1).lastUs, -1);
        QCOMPARE(hops.at(2).names, QStringList{QString()});
        QVERIFY(hops.at(2).isTarget);
        QCOMPARE(hops.at(2).replyTtl, 62);
        QCOMPARE(hops.at(2).unreachable, end.unreachable);
    }

    // Tests wait in memory and reach the file in one transaction at most every second; a
    // run's end writes at once. Another connection counts the commits.
    void writesInBatches()
    {
        const QString path = freshPath();
        HistoryStore store;
        QVERIFY(store.open(path));
        RawFile observer(path);
        const qint64 id = store.beginRun(Kind::Continuous, QStringLiteral("127.0.0.1"), runStart, {});
        const auto stored = [&] { return observer.value(QStringLiteral("SELECT count(*) FROM tests")).toInt(); };
        const auto version = [&] { return observer.value(QStringLiteral("PRAGMA data_version")).toLongLong(); };

        QElapsedTimer clock;
        clock.start();
        store.addTest(id, madeTest(1));
        QCOMPARE(stored(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stored(), 1, 5000);
        QVERIFY2(clock.elapsed() >= HistoryStore::flushIntervalMs - 50, qPrintable(QString::number(clock.elapsed())));

        // Three seconds of a test every 10 ms: a handful of commits, not hundreds.
        qint64 commits = 0;
        qint64 seen = version();
        qint64 n = 1;
        clock.restart();
        while (clock.elapsed() < 3000) {
            store.addTest(id, madeTest(++n));
            QTest::qWait(10);
            const qint64 now = version();
            if (now != seen) {
                ++commits;
                seen = now;
            }
        }
        QVERIFY2(commits >= 2 && commits <= 4, qPrintable(QStringLiteral("%1 commits in 3 s").arg(commits)));
        // The run's figures so far are in its row as well, for a run cut short.
        QTRY_VERIFY_WITH_TIMEOUT(observer.value(QStringLiteral("SELECT sent FROM runs")).toLongLong() >= n - 200, 3000);
        RunInfo final;
        final.sent = n;
        store.endRun(id, final);
        QCOMPARE(stored(), int(n));
        QCOMPARE(observer.value(QStringLiteral("SELECT sent FROM runs")).toLongLong(), n);
    }

    // The list is newest first; the filter is text, whatever it holds; the limit keeps the
    // newest. A target made to break a query is stored and found as itself.
    void listsAndFilters()
    {
        const QString path = freshPath();
        HistoryStore store;
        QVERIFY(store.open(path));
        const QStringList targets{QStringLiteral("127.0.0.1"), QStringLiteral("'; DROP TABLE runs; --"),
                                  QStringLiteral("例え.テスト"), QStringLiteral("100%_done\\"), QStringLiteral("::1")};
        QList<qint64> ids;
        for (qsizetype i = 0; i < targets.size(); ++i) {
            ids << store.beginRun(Kind::Continuous, targets.at(i), runStart.addSecs(i), {});
            store.addTest(ids.last(), madeTest(1, runStart.addSecs(i)));
            store.endRun(ids.last(), RunInfo{});
        }
        QList<RunInfo> all = store.runs();
        QCOMPARE(all.size(), targets.size());
        for (qsizetype i = 0; i < all.size(); ++i)
            QCOMPARE(all.at(i).target, targets.at(targets.size() - 1 - i));

        const auto found = [&](const QString &filter) {
            QStringList list;
            for (const RunInfo &run : store.runs(filter))
                list << run.target;
            return list;
        };
        QCOMPARE(found(QStringLiteral("'; DROP TABLE runs; --")), QStringList{targets.at(1)});
        QCOMPARE(found(QStringLiteral("DROP")), QStringList{targets.at(1)});
        QCOMPARE(found(QStringLiteral("drop")), QStringList{targets.at(1)});
        QCOMPARE(found(QStringLiteral("テスト")), QStringList{targets.at(2)});
        QCOMPARE(found(QStringLiteral("%")), QStringList{targets.at(3)});
        QCOMPARE(found(QStringLiteral("_")), QStringList{targets.at(3)});
        QCOMPARE(found(QStringLiteral("\\")), QStringList{targets.at(3)});
        QCOMPARE(found(QStringLiteral("1")), (QStringList{targets.at(4), targets.at(3), targets.at(0)}));
        QCOMPARE(found(QStringLiteral("nowhere")), QStringList{});
        QCOMPARE(store.runs({}, 2).size(), 2);
        QCOMPARE(store.runs({}, 2).first().target, targets.last());
        QCOMPARE(store.runs({}, 0).size(), 0);
        // Every table is still there, and every run.
        RawFile raw(path);
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM runs")).toInt(), targets.size());
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM tests")).toInt(), targets.size());
        QCOMPARE(store.run(ids.at(1))->target, targets.at(1));
    }

    // The list line: number first, then kind, era stamp, target, figures.
    void listLine()
    {
        RunInfo run;
        run.id = 12;
        run.kind = Kind::Continuous;
        run.startedAt = runStart;
        run.sent = 100;
        run.received = 98;
        run.lossPercent = 2;
        run.meanUs = 34;
        const QString line = history::listLine(run, QStringLiteral("127.0.0.1"));
        QVERIFY2(line.startsWith(QStringLiteral("12　連続テスト　令和7年12月13日土曜日")), qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral("JST　127.0.0.1　100　98　2.0％　0.034ミリ秒")), qPrintable(line));
        run.kind = Kind::Single;
        run.lossPercent = -1;
        run.meanUs = -1;
        const QString single = history::listLine(run, QStringLiteral("x"));
        QVERIFY2(single.startsWith(QStringLiteral("12　接続テスト　")), qPrintable(single));
        QVERIFY2(single.endsWith(QStringLiteral("JST　x　100　98　－　－")), qPrintable(single));
        QCOMPARE(kindText(Kind::Route), QStringLiteral("経路テスト"));
    }

    // Reading, and the removal of old runs at start-up, work from another thread too,
    // through a connection of that thread's own, while this one goes on recording.
    void worksFromAnotherThread()
    {
        HistoryStore store;
        QVERIFY(store.open(freshPath()));
        const qint64 old = store.beginRun(Kind::Continuous, QStringLiteral("old"), QDateTime::currentDateTime().addDays(-30), {});
        store.endRun(old, RunInfo{});
        const qint64 id = store.beginRun(Kind::Continuous, QStringLiteral("127.0.0.1"), runStart, {});
        for (int n = 1; n <= 50; ++n)
            store.addTest(id, madeTest(n));
        store.endRun(id, RunInfo{});
        const qint64 recording = store.beginRun(Kind::Continuous, QStringLiteral("now"), QDateTime::currentDateTime(), {});
        int runs = -1, removed = -1;
        qsizetype tests = -1;
        QThread *thread = QThread::create([&] {
            runs = int(store.runs().size());
            tests = store.tests(id).size();
            removed = store.removeOlderThan(7);
        });
        thread->start();
        for (int n = 1; !thread->isFinished(); ++n) {
            store.addTest(recording, madeTest(n));
            store.flush();
        }
        QVERIFY(thread->wait(10000));
        delete thread;
        QCOMPARE(runs, 3);
        QCOMPARE(tests, qsizetype(50));
        QCOMPARE(removed, 2);
        QVERIFY(!store.run(old));
        QVERIFY(store.run(recording));
        QVERIFY(store.isRecording());
    }

    // The layout's steps: a step of a later version brings a file up and keeps its runs;
    // a step that fails leaves the file at the version before. This program then refuses
    // the newer file and leaves it as it was.
    void migratesStepByStep()
    {
        const QString path = freshPath();
        {
            HistoryStore store;
            QVERIFY(store.open(path));
            const qint64 id = store.beginRun(Kind::Continuous, QStringLiteral("127.0.0.1"), runStart, {});
            store.addTest(id, madeTest(1));
            store.endRun(id, RunInfo{});
        }
        RawFile raw(path);
        constexpr int current = HistoryStore::schemaVersion;
        QCOMPARE(storedVersion(raw.db()).version, current);

        QList<Migration> failing = migrations();
        failing << Migration{current + 1, {QStringLiteral("ALTER TABLE runs ADD COLUMN note TEXT NOT NULL DEFAULT ''"),
                                 QStringLiteral("ALTER TABLE no_such_table ADD COLUMN x")}};
        QSqlError error;
        QVERIFY(!migrate(raw.db(), failing, &error));
        QVERIFY(error.isValid());
        QCOMPARE(storedVersion(raw.db()).version, current);
        QVERIFY(!raw.exec(QStringLiteral("SELECT note FROM runs")));

        QList<Migration> steps = migrations();
        steps << Migration{current + 1, {QStringLiteral("ALTER TABLE runs ADD COLUMN note TEXT NOT NULL DEFAULT ''"),
                               QStringLiteral("UPDATE runs SET note = 'moved'")}};
        QVERIFY(migrate(raw.db(), steps, &error));
        QCOMPARE(storedVersion(raw.db()).version, current + 1);
        QCOMPARE(raw.value(QStringLiteral("SELECT note FROM runs")).toString(), QStringLiteral("moved"));
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM tests")).toInt(), 1);
        // Made again, the steps change nothing.
        QVERIFY(migrate(raw.db(), steps, &error));
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM schema_version")).toInt(), 1);
        QSqlDatabase::database(raw.db().connectionName(), false).close();

        const QByteArray before = fileHash(path);
        HistoryStore store;
        QVERIFY(!store.open(path));
        QVERIFY2(store.lastMessage().contains(QStringLiteral("新しい")), qPrintable(store.lastMessage()));
        QCOMPARE(fileHash(path), before);
    }

    // A file of the layout before tests were kept by target, made as that layout's code made
    // it (its one step, then rows as it wrote them), is brought up when opened: its runs and
    // tests stay as they were, each test its run's first target's, and the old tests' room
    // goes back; a run of several targets is kept beside them, each target numbering its own
    // tests; opening it again changes nothing.
    void migratesAFileOfTheLayoutBefore()
    {
        const QString path = freshPath();
        const qint64 startMs = runStart.toMSecsSinceEpoch();
        {
            RawFile raw(path);
            QVERIFY(raw.value(QStringLiteral("PRAGMA journal_mode=WAL")).toString() == QStringLiteral("wal"));
            QSqlError error;
            QVERIFY2(migrate(raw.db(), {migrations().first()}, &error), qPrintable(error.text()));
            QCOMPARE(storedVersion(raw.db()).version, 1);
            const QStringList rows{
                QStringLiteral("INSERT INTO runs(kind, started_ms, offset_s, ended_ms, ended_offset_s, target, address, sent, "
                               "received, loss, mean_us, settings, report) VALUES(2, %1, 32400, %2, 32400, 'ｌｏｃａｌｈｏｓｔ', "
                               "'127.0.0.1', 3, 2, 33.3, 50.0, '{\"count\":3,\"intervalMs\":10,\"timeoutMs\":5000}', "
                               "'連続テストの結果')")
                    .arg(startMs)
                    .arg(startMs + 1000),
                QStringLiteral("INSERT INTO texts(id, text) VALUES(1, '127.0.0.1'), (2, 'ネットワークに到達できません。')"),
                QStringLiteral("INSERT INTO tests(run, number, at_ms, outcome, replier, ttl, us, reason) VALUES"
                               "(1, 1, 0, 0, 1, 64, 40, NULL), (1, 2, 10, 1, NULL, NULL, NULL, NULL), (1, 3, 20, 2, NULL, NULL, NULL, 2)"),
            };
            for (const QString &row : rows)
                QVERIFY2(raw.exec(row), qPrintable(row));
        }

        HistoryStore store;
        QVERIFY2(store.open(path), qPrintable(store.lastMessage()));
        QVERIFY(store.lastMessage().isEmpty());
        {
            RawFile raw(path);
            QCOMPARE(storedVersion(raw.db()).version, HistoryStore::schemaVersion);
            QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'tests_by_target'")).toInt(), 0);
            // The old tests' pages went back to the disk.
            QCOMPARE(raw.value(QStringLiteral("PRAGMA freelist_count")).toInt(), 0);
        }
        const std::optional<RunInfo> old = store.run(1);
        QVERIFY(old);
        QCOMPARE(old->target, QStringLiteral("ｌｏｃａｌｈｏｓｔ"));
        QCOMPARE(old->sent, qint64(3));
        QCOMPARE(old->endedAt, runStart.addMSecs(1000));
        const QList<TestRow> kept = store.tests(1);
        QCOMPARE(kept.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(kept.at(i).target, 0);
            QCOMPARE(kept.at(i).number, qint64(i + 1));
            QCOMPARE(kept.at(i).sentAt, runStart.addMSecs(10 * i));
        }
        QCOMPARE(int(kept.at(0).outcome), int(Outcome::Reply));
        QCOMPARE(kept.at(0).replier, QStringLiteral("127.0.0.1"));
        QCOMPARE(kept.at(0).microseconds, qint64(40));
        QCOMPARE(int(kept.at(1).outcome), int(Outcome::NoReply));
        QCOMPARE(kept.at(2).reason, QStringLiteral("ネットワークに到達できません。"));

        // Two targets, each numbering from 1, in the order their tests ended.
        const qint64 id = store.beginRun(Kind::Continuous, QStringLiteral("127.0.0.1,ｌｏｃａｌｈｏｓｔ"), runStart, {});
        QVERIFY(id > 0);
        for (const auto &[target, number] : {std::pair{1, 1}, std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
            TestRow test = madeTest(number);
            test.target = target;
            test.microseconds = target * 1000 + number;
            store.addTest(id, test);
        }
        store.endRun(id, RunInfo{});
        store.close();
        QVERIFY(store.open(path));
        const QList<TestRow> two = store.tests(id);
        QCOMPARE(two.size(), 4);
        QList<std::pair<int, qint64>> keys;
        for (const TestRow &test : two) {
            keys << std::pair{test.target, test.number};
            QCOMPARE(test.microseconds, test.target * 1000 + test.number);
        }
        QCOMPARE(keys, (QList<std::pair<int, qint64>>{{0, 1}, {0, 2}, {1, 1}, {1, 2}}));
        QCOMPARE(store.tests(1).size(), 3);
        QCOMPARE(store.runs().size(), 2);
    }

    // A newer file and another program's file are refused with a message and left byte
    // for byte as they were, without a journal beside them.
    void refusesFilesItDoesNotOwn_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("says");
        QTest::newRow("newer version") << QStringList{QStringLiteral("CREATE TABLE schema_version(version INTEGER NOT NULL)"),
                                                      QStringLiteral("INSERT INTO schema_version VALUES(7)"),
                                                      QStringLiteral("CREATE TABLE runs(x)")}
                                       << QStringLiteral("新しいロマリスの形式（7）");
        QTest::newRow("newer version, WAL") << QStringList{QStringLiteral("PRAGMA journal_mode=WAL"),
                                                           QStringLiteral("CREATE TABLE schema_version(version INTEGER NOT NULL)"),
                                                           QStringLiteral("INSERT INTO schema_version VALUES(%1)").arg(HistoryStore::schemaVersion + 1)}
                                            << QStringLiteral("新しいロマリスの形式（%1）").arg(HistoryStore::schemaVersion + 1);
        QTest::newRow("another program's") << QStringList{QStringLiteral("CREATE TABLE notes(text)"),
                                                          QStringLiteral("INSERT INTO notes VALUES('mine')")}
                                           << QStringLiteral("履歴のファイルではない");
    }
    void refusesFilesItDoesNotOwn()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, says);
        const QString path = freshPath();
        {
            RawFile raw(path);
            for (const QString &statement : statements)
                QVERIFY2(raw.exec(statement), qPrintable(statement));
        }
        const QByteArray before = fileHash(path);
        const QStringList filesBefore = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files);
        HistoryStore store;
        QVERIFY(!store.open(path));
        QVERIFY(!store.isOpen());
        QVERIFY2(store.lastMessage().contains(says), qPrintable(store.lastMessage()));
        QCOMPARE(store.beginRun(Kind::Single, QStringLiteral("x"), runStart, {}), 0);
        QVERIFY(store.runs().isEmpty());
        QCOMPARE(fileHash(path), before);
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), filesBefore);
    }

    // A broken file goes aside as history.sqlite.broken-<date>, its journal with it, and a
    // new history starts; nothing else in the folder changes.
    void movesABrokenFileAside_data()
    {
        QTest::addColumn<int>("damage");
        QTest::newRow("not a database") << 0;
        QTest::newRow("a database with a page of noise") << 1;
    }
    void movesABrokenFileAside()
    {
        QFETCH(int, damage);
        const QString path = freshPath();
        const QString folder = QFileInfo(path).absolutePath();
        QFile other(folder + QStringLiteral("/nt.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep me");
        other.close();
        if (damage == 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, '\x5a'));
        } else {
            {
                HistoryStore store;
                QVERIFY(store.open(path));
                const qint64 id = store.beginRun(Kind::Continuous, QStringLiteral("127.0.0.1"), runStart, {});
                for (int n = 1; n <= 3000; ++n)
                    store.addTest(id, madeTest(n));
                store.endRun(id, RunInfo{});
            }
            // The second page, the root of the version table, becomes noise.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(4096);
            file.write(QByteArray(4096, '\x5a'));
        }
        const QByteArray broken = fileHash(path);
        HistoryStore store;
        QVERIFY2(store.open(path), qPrintable(store.lastMessage()));
        const QString aside = QStringLiteral("history.sqlite.broken-%1").arg(QDate::currentDate().toString(Qt::ISODate));
        QVERIFY2(store.lastMessage().contains(aside), qPrintable(store.lastMessage()));
        QCOMPARE(fileHash(folder + QLatin1Char('/') + aside), broken);
        QVERIFY(store.runs().isEmpty());
        QVERIFY(store.beginRun(Kind::Single, QStringLiteral("x"), runStart, {}) > 0);
        QVERIFY(QFile::exists(folder + QStringLiteral("/nt.txt")));
        QCOMPARE(fileHash(folder + QStringLiteral("/nt.txt")), QCryptographicHash::hash("keep me", QCryptographicHash::Sha256));
        const QStringList files = QDir(folder).entryList({QStringLiteral("history.sqlite.broken*")}, QDir::Files);
        QVERIFY2(files.contains(aside), qPrintable(files.join(QLatin1Char(' '))));
    }

    // A FIFO in the file's place is never opened nor replaced.
    void refusesASpecialFile()
    {
        const QString path = freshPath();
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        HistoryStore store;
        QVERIFY(!store.open(path));
        QVERIFY2(store.lastMessage().contains(QStringLiteral("通常のファイルではない")), qPrintable(store.lastMessage()));
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
    }

    // A data folder that cannot be written: recording is off, with a message. A read-only
    // bind mount holds root too; without a namespace an ordinary user's folder is made
    // read-only by its mode, which root would not respect.
    void readOnlyFolder_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("no history yet") << false;
        QTest::newRow("a history recorded before") << true;
    }
    void readOnlyFolder()
    {
        QFETCH(bool, existing);
        const QString path = freshPath();
        const QString folder = QFileInfo(path).absolutePath();
        if (existing) {
            HistoryStore store;
            QVERIFY(store.open(path));
            store.beginRun(Kind::Single, QStringLiteral("127.0.0.1"), runStart, {});
        }
        const QByteArray before = fileHash(path);
        const QString problem = mountNamespaceProblem();
        if (problem.isEmpty()) {
            const ChildResult result = runInNamespace(QStringLiteral("mount --bind -o ro \"$1\" \"$1\""), folder,
                                                      {QStringLiteral("readonly"), path});
            QVERIFY2(result.code == 0, qPrintable(result.err + result.lines.join(QLatin1Char('\n'))));
            QCOMPARE(lineValue(result.lines, QStringLiteral("open")), QStringLiteral("0"));
            QCOMPARE(lineValue(result.lines, QStringLiteral("run")), QStringLiteral("0"));
            QVERIFY2(lineValue(result.lines, QStringLiteral("message")).contains(QStringLiteral("書き込めないため、履歴は記録しません")),
                     qPrintable(result.lines.join(QLatin1Char('\n'))));
        } else if (::geteuid() != 0) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            HistoryStore store;
            const bool opened = store.open(path);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QVERIFY(!opened);
            QVERIFY2(store.lastMessage().contains(QStringLiteral("書き込めないため、履歴は記録しません")), qPrintable(store.lastMessage()));
        } else {
            QSKIP(qPrintable(QStringLiteral("root writes into a folder of any mode, and ") + problem));
        }
        QCOMPARE(fileHash(path), before);
    }

    // A full disk (a 256 KiB tmpfs of the child's own mount namespace): one notice, the
    // caller goes on, and once there is room again every test waiting is written.
    void fullDiskPausesRecording()
    {
        const QString problem = mountNamespaceProblem();
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        const QString folder = QFileInfo(freshPath()).absolutePath();
        const ChildResult result = runInNamespace(QStringLiteral("mount -t tmpfs -o size=256k tmpfs \"$1\""), folder,
                                                  {QStringLiteral("full"), folder + QStringLiteral("/history.sqlite")});
        const QString said = result.err + result.lines.join(QLatin1Char('\n'));
        QVERIFY2(result.code == 0, qPrintable(said));
        QVERIFY2(lineValue(result.lines, QStringLiteral("full-at")).toLongLong() > 0, qPrintable(said));
        QCOMPARE(lineValue(result.lines, QStringLiteral("notices-while-full")), QStringLiteral("1"));
        QCOMPARE(lineValue(result.lines, QStringLiteral("recording-while-full")), QStringLiteral("0"));
        const QStringList notices = lineValue(result.lines, QStringLiteral("notices")).split(QLatin1Char('|'));
        QCOMPARE(notices.size(), 2);
        QVERIFY2(notices.at(0).contains(QStringLiteral("ディスクがいっぱいのため、履歴の記録を一時停止しました")), qPrintable(said));
        QCOMPARE(notices.at(1), QStringLiteral("履歴の記録を再開しました。"));
        QCOMPARE(lineValue(result.lines, QStringLiteral("stored")), lineValue(result.lines, QStringLiteral("added")));
    }

    // This process and a second one record at the same time into one file, each flushing
    // often: neither sees an error and every test of both is there.
    void twoProcessesAtOnce()
    {
        const QString path = freshPath();
        HistoryStore store;
        QVERIFY(store.open(path));
        int notices = 0;
        connect(&store, &HistoryStore::notice, this, [&notices] { ++notices; });
        constexpr int count = 3000;
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("child"), QStringLiteral("writer"), path, QString::number(count)});
        QVERIFY(other.waitForStarted());
        const qint64 id = store.beginRun(Kind::Continuous, QStringLiteral("parent"), QDateTime::currentDateTime(), {});
        QVERIFY(id > 0);
        for (int n = 1; n <= count; ++n) {
            store.addTest(id, madeTest(n));
            if (n % 10 == 0)
                store.flush();
        }
        store.endRun(id, RunInfo{});
        const ChildResult result = finishChild(other);
        QVERIFY2(result.code == 0, qPrintable(result.err + result.lines.join(QLatin1Char('\n'))));
        QCOMPARE(lineValue(result.lines, QStringLiteral("notices")), QStringLiteral("0"));
        QCOMPARE(notices, 0);
        const qint64 childRun = lineValue(result.lines, QStringLiteral("run")).toLongLong();
        QVERIFY(childRun > 0 && childRun != id);
        QCOMPARE(store.tests(id).size(), count);
        QCOMPARE(store.tests(childRun).size(), count);
        QCOMPARE(store.runs().size(), 2);
    }

    // A process killed with SIGKILL mid-run loses at most its last second: every test it
    // added more than a second (and a little time for a busy machine) before it was
    // killed is in the file.
    void killedMidRun()
    {
        const QString path = freshPath();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("child"), QStringLiteral("killed"), path});
        QVERIFY(child.waitForStarted());
        qint64 lastNumber = 0, lastMs = 0;
        QList<QPair<qint64, qint64>> added;
        QString buffer;
        QElapsedTimer clock;
        clock.start();
        while (lastMs < 2500 && clock.elapsed() < 30000) {
            child.waitForReadyRead(100);
            buffer += QString::fromUtf8(child.readAllStandardOutput());
            qsizetype end;
            while ((end = buffer.indexOf(QLatin1Char('\n'))) >= 0) {
                const QStringList words = buffer.left(end).split(QLatin1Char(' '));
                buffer.remove(0, end + 1);
                if (words.size() == 3 && words.at(0) == QLatin1String("added")) {
                    lastNumber = words.at(1).toLongLong();
                    lastMs = words.at(2).toLongLong();
                    added << qMakePair(lastNumber, lastMs);
                }
            }
        }
        QVERIFY2(lastMs >= 2500, qPrintable(QString::fromUtf8(child.readAllStandardError())));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        HistoryStore store;
        QVERIFY2(store.open(path), qPrintable(store.lastMessage()));
        const QList<RunInfo> runs = store.runs();
        QCOMPARE(runs.size(), 1);
        const QList<TestRow> survived = store.tests(runs.first().id);
        // The tests that survived are the first ones, without a gap.
        for (qsizetype i = 0; i < survived.size(); ++i)
            QCOMPARE(survived.at(i).number, qint64(i + 1));
        qint64 mustSurvive = 0;
        for (const auto &[number, ms] : added) {
            if (ms <= lastMs - HistoryStore::flushIntervalMs - 500)
                mustSurvive = number;
        }
        qInfo("killed after test %lld (%lld ms); %lld tests survived; tests up to %lld had to",
              lastNumber, lastMs, qint64(survived.size()), mustSurvive);
        QVERIFY(mustSurvive > 0);
        QVERIFY(qint64(survived.size()) >= mustSurvive);
        // The run's row counts what survived, give or take the batch the kill cut.
        QVERIFY(runs.first().sent > 0 && runs.first().sent <= qint64(survived.size()));
        QVERIFY(!runs.first().endedAt.isValid());
    }

    // Runs older than the days kept go, with their tests; 0 keeps every run; a run that is
    // removed while it records adds nothing afterwards.
    void removesRuns()
    {
        const QString path = freshPath();
        HistoryStore store;
        QVERIFY(store.open(path));
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 old = store.beginRun(Kind::Continuous, QStringLiteral("old"), now.addDays(-100), {});
        const qint64 recent = store.beginRun(Kind::Continuous, QStringLiteral("recent"), now.addDays(-89), {});
        const qint64 today = store.beginRun(Kind::Route, QStringLiteral("today"), now, {});
        for (int n = 1; n <= 20; ++n) {
            store.addTest(old, madeTest(n, now.addDays(-100)));
            store.addTest(recent, madeTest(n, now.addDays(-89)));
        }
        store.setHops(today, {HopRow{}});
        store.endRun(old, RunInfo{});
        store.endRun(recent, RunInfo{});
        store.flush();
        QSignalSpy changed(&store, &HistoryStore::runsChanged);
        QCOMPARE(store.removeOlderThan(0), 0);
        QCOMPARE(store.removeOlderThan(90), 1);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!store.run(old));
        QVERIFY(store.run(recent));
        RawFile raw(path);
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM tests WHERE run = %1").arg(old)).toInt(), 0);
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM tests")).toInt(), 20);

        store.addTest(today, madeTest(1));
        QCOMPARE(store.removeRuns({today, recent, 999999}), 2);
        store.addTest(today, madeTest(2));
        store.setHops(today, {HopRow{}});
        store.flush();
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM tests")).toInt(), 0);
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM hops")).toInt(), 0);
        QVERIFY(store.runs().isEmpty());
    }

    // The file takes at most 40 bytes for each stored test.
    void compactRows()
    {
        const QString path = freshPath();
        constexpr int count = 100000;
        {
            HistoryStore store;
            QVERIFY(store.open(path));
            const QDateTime start = QDateTime::currentDateTime();
            const qint64 id = store.beginRun(Kind::Continuous, QStringLiteral("127.0.0.1"), start, {});
            for (int n = 1; n <= count; ++n) {
                store.addTest(id, madeTest(n, start));
                if (n % 5000 == 0)
                    store.flush();
            }
            store.endRun(id, RunInfo{});
        }
        {
            RawFile raw(path);
            QVERIFY(raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        }
        const qint64 bytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
        const double perTest = double(bytes) / count;
        qInfo("%.1f bytes per stored test", perTest);
        QVERIFY2(perTest <= 40.0, qPrintable(QString::number(perTest)));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "child") == 0)
        return child::run(app.arguments().mid(2));
    TestHistoryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_history_store.moc"

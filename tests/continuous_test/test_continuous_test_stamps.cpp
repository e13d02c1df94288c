// Tests of the repeated test's time stamps: each test's local time and offset from UTC, in
// several zones and across a change of the zone's offset during a run.
#include "components/continuous_test/continuous_test_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <ctime>

using namespace continuous_test;

namespace {

// Answers every test at once, as a loopback target would.
class AnsweringControl final : public NumberedPingControl {
public:
    quint64 started = 0;
    int Timeout() const override { return 1000; }
    QString Version() const override { return QStringLiteral("answering"); }
    void StartTest(const QString &address) override { startNumberedTest(address); }
    quint64 startNumberedTest(const QString &) override
    {
        const quint64 test = ++started;
        QTimer::singleShot(0, this, [this, test] { Q_EMIT TestOutcome(test, 0, QStringLiteral("127.0.0.1"), 64, 100, QString()); });
        return test;
    }
    quint64 requestsSent() const override { return started; }
    QString lastSentAddress() const override { return QStringLiteral("127.0.0.1"); }
    void setPreferRaw(bool) override {}
    SocketKind availableSocketKind() const override { return SocketKind::Raw; }
};

void setZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Runs `count` tests of 127.0.0.1 at the interval and returns them as they ended.
std::vector<TestResult> runTests(ContinuousTestRun &run, int count, int intervalMs)
{
    std::vector<TestResult> ended;
    run.setControlFactory([](int) { return std::make_unique<AnsweringControl>(); });
    QObject::connect(&run, &ContinuousTestRun::testEnded, [&ended](const TestResult &r) { ended.push_back(r); });
    QEventLoop loop;
    QObject::connect(&run, &ContinuousTestRun::finished, &loop, &QEventLoop::quit);
    if (run.start({QStringLiteral("127.0.0.1"), count, intervalMs, 1000}))
        loop.exec();
    return ended;
}

// The stamp as the system's own local time gives it for the same instant.
QDateTime systemLocal(const QDateTime &stamp)
{
    return QDateTime::fromMSecsSinceEpoch(stamp.toMSecsSinceEpoch(), Qt::LocalTime);
}

} // namespace

class TestContinuousTestStamps : public QObject {
    Q_OBJECT

    QByteArray m_zone;
    bool m_hadZone = false;

private Q_SLOTS:
    void initTestCase()
    {
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        m_zone = qgetenv("TZ");
    }
    void cleanup()
    {
        if (m_hadZone)
            setZone(m_zone);
        else {
            qunsetenv("TZ");
            tzset();
        }
    }

    void stampsAreTheLocalTimeWithItsOffset_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("offsetText");
        QTest::newRow("UTC") << QByteArray("UTC0") << QStringLiteral("+00:00");
        QTest::newRow("Japan") << QByteArray("JST-9") << QStringLiteral("+09:00");
        QTest::newRow("three quarters of an hour") << QByteArray("NPT-5:45") << QStringLiteral("+05:45");
        QTest::newRow("west of UTC, half an hour") << QByteArray("NST3:30") << QStringLiteral("-03:30");
    }
    void stampsAreTheLocalTimeWithItsOffset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, offsetText);
        setZone(zone);
        ContinuousTestRun run;
        const std::vector<TestResult> ended = runTests(run, 5, 10);
        QCOMPARE(int(ended.size()), 5);
        QCOMPARE(run.testCount(), 5);
        for (const TestResult &r : ended) {
            const QDateTime local = systemLocal(r.sentAt);
            QCOMPARE(r.sentAt.offsetFromUtc(), local.offsetFromUtc());
            QCOMPARE(clockText(r.sentAt), clockText(local));
            QVERIFY(r.sentAt >= run.startedAt() && r.sentAt <= run.endedAt());
            // The full log keeps the same stamp.
            const TestResult logged = run.test(r.number - 1);
            QCOMPARE(logged.sentAt.toMSecsSinceEpoch(), r.sentAt.toMSecsSinceEpoch());
            QCOMPARE(isoStamp(logged.sentAt), isoStamp(r.sentAt));
            QVERIFY2(isoStamp(r.sentAt).endsWith(offsetText), qPrintable(isoStamp(r.sentAt)));
        }
    }

    // A zone whose summer time begins a moment after the run starts: the tests before it
    // carry the standard offset, those after it the summer offset.
    void stampsFollowTheOffsetChangingDuringTheRun()
    {
        const qint64 nowSeconds = QDateTime::currentSecsSinceEpoch();
        // Standard time is UTC+1, summer time UTC+2; the rule counts days from 0 on 1 January
        // and takes the time of day in standard time.
        const QDateTime change = QDateTime::fromSecsSinceEpoch(nowSeconds + 2, Qt::OffsetFromUTC, 3600);
        const int secondOfDay = change.time().msecsSinceStartOfDay() / 1000;
        if (secondOfDay > 86400 - 10 || secondOfDay < 10)
            QSKIP("the change would fall across midnight; run it again in a few seconds");
        const int day = change.date().dayOfYear() - 1;
        const int endDay = day >= 180 ? day - 170 : day + 170;
        const QByteArray rule = QStringLiteral("XST-1XDT,%1/%2,%3/12")
                                    .arg(day)
                                    .arg(change.time().toString(QStringLiteral("HH:mm:ss")))
                                    .arg(endDay)
                                    .toLatin1();
        setZone(rule);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(nowSeconds).offsetFromUtc(), 3600);
        QCOMPARE(QDateTime::fromSecsSinceEpoch(nowSeconds + 3).offsetFromUtc(), 7200);

        ContinuousTestRun run;
        const std::vector<TestResult> ended = runTests(run, 40, 100);
        QCOMPARE(int(ended.size()), 40);
        int standard = 0, summer = 0;
        for (const TestResult &r : ended) {
            const qint64 ms = r.sentAt.toMSecsSinceEpoch();
            const int expected = ms < (nowSeconds + 2) * 1000 ? 3600 : 7200;
            QCOMPARE(r.sentAt.offsetFromUtc(), expected);
            QCOMPARE(r.sentAt.offsetFromUtc(), systemLocal(r.sentAt).offsetFromUtc());
            QCOMPARE(run.test(r.number - 1).sentAt.offsetFromUtc(), expected);
            (expected == 3600 ? standard : summer) += 1;
        }
        QVERIFY2(standard > 0 && summer > 0, qPrintable(QStringLiteral("%1 before, %2 after").arg(standard).arg(summer)));
    }
};

QTEST_GUILESS_MAIN(TestContinuousTestStamps)
#include "test_continuous_test_stamps.moc"

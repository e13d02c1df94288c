// The alerts: when a target goes down and comes back, their texts, and the notifications
// on a real private session bus.
#include "components/alerts/alert_texts.h"
#include "components/alerts/alert_tracker.h"
#include "components/alerts/desktop_notifier.h"
#include "support/private_bus.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace alerts;
using namespace Qt::StringLiterals;

namespace {

// Test n ends n seconds after 09:30:00.
QDateTime testTime(int number)
{
    return QDateTime(QDate(2026, 12, 13), QTime(9, 30)).addSecs(number);
}

int testNumber(const QDateTime &when)
{
    return int(QDateTime(QDate(2026, 12, 13), QTime(9, 30)).secsTo(when));
}

// Every event of a tracker as "D3" (down at the third test) or "U5" (back at the fifth),
// each prefixed with its target for several targets.
struct EventLog {
    QStringList events;
    void attach(AlertTracker &tracker, bool withTarget)
    {
        QObject::connect(&tracker, &AlertTracker::wentDown, &tracker, [this, withTarget](const QString &t, const QDateTime &when) {
            events << (withTarget ? t + u':' : QString()) + u'D' + QString::number(testNumber(when));
        });
        QObject::connect(&tracker, &AlertTracker::cameBack, &tracker, [this, withTarget](const QString &t, const QDateTime &when) {
            events << (withTarget ? t + u':' : QString()) + u'U' + QString::number(testNumber(when));
        });
    }
};

// Waits, serving events, until the condition holds or the time is up.
template <typename Condition>
bool waitFor(Condition condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

} // namespace

class TestAlerts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One target: "R" a reply, "L" a loss, tests numbered from 1.
    void tracker_data()
    {
        QTest::addColumn<int>("losses");
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QString>("events");
        QTest::newRow("no loss") << 3 << u"RRRRR"_s << u""_s;
        QTest::newRow("two losses stay up") << 3 << u"RLLRLLR"_s << u""_s;
        QTest::newRow("down at the third, once") << 3 << u"RLLLLLR"_s << u"D4 U7"_s;
        QTest::newRow("down from the start") << 3 << u"LLLR"_s << u"D3 U4"_s;
        QTest::newRow("down and up twice") << 2 << u"LLRLLLR"_s << u"D2 U3 D5 U7"_s;
        QTest::newRow("one loss is enough") << 1 << u"LRL"_s << u"D1 U2 D3"_s;
        QTest::newRow("replies reset the count") << 3 << u"LLRLLRLL"_s << u""_s;
        QTest::newRow("still down, no second event") << 2 << u"LLLLLL"_s << u"D2"_s;
        QTest::newRow("threshold 0 becomes 1") << 0 << u"LR"_s << u"D1 U2"_s;
        QTest::newRow("threshold 500 becomes 100") << 500 << QString(100, u'L') << u"D100"_s;
    }
    void tracker()
    {
        QFETCH(int, losses);
        QFETCH(QString, outcomes);
        QFETCH(QString, events);
        AlertTracker tracker(losses);
        EventLog log;
        log.attach(tracker, false);
        for (int i = 0; i < outcomes.size(); ++i)
            tracker.record(u"127.0.0.1"_s, outcomes[i] == u'R', testTime(i + 1));
        QCOMPARE(log.events.join(u' '), events);
        QCOMPARE(tracker.isDown(u"127.0.0.1"_s), events.section(u' ', -1).startsWith(u'D'));
    }

    // Targets interleaved are counted each on its own, and a reset forgets every one.
    void severalTargets()
    {
        AlertTracker tracker(2);
        EventLog log;
        log.attach(tracker, true);
        const QStringList order{u"a"_s, u"b"_s, u"a"_s, u"b"_s, u"a"_s, u"b"_s};
        const QString outcomes = u"LRLLRL"_s; // a: L L R   b: R L L
        for (int i = 0; i < order.size(); ++i)
            tracker.record(order[i], outcomes[i] == u'R', testTime(i + 1));
        QCOMPARE(log.events, (QStringList{u"a:D3"_s, u"a:U5"_s, u"b:D6"_s}));
        QVERIFY(tracker.isDown(u"b"_s));
        QVERIFY(!tracker.isDown(u"a"_s));
        tracker.reset();
        QVERIFY(!tracker.isDown(u"b"_s));
        tracker.record(u"b"_s, true, testTime(7));
        QCOMPARE(log.events.size(), 3); // no "back" for a target forgotten
    }

    // A threshold changed during a run applies to the losses already counted.
    void thresholdChangedDuringARun()
    {
        AlertTracker tracker(5);
        EventLog log;
        log.attach(tracker, false);
        for (int i = 1; i <= 3; ++i)
            tracker.record(u"x"_s, false, testTime(i));
        QCOMPARE(tracker.lossesInARow(u"x"_s), 3);
        tracker.setLosses(3);
        QVERIFY(log.events.isEmpty());
        tracker.record(u"x"_s, false, testTime(4));
        QCOMPARE(log.events, QStringList{u"D4"_s});
        tracker.setLosses(10);
        QVERIFY(tracker.isDown(u"x"_s));
        tracker.record(u"x"_s, true, testTime(5));
        QCOMPARE(log.events, (QStringList{u"D4"_s, u"U5"_s}));
    }

    void texts_data()
    {
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("down") << true << u"宛先が応答しません"_s << u"127.0.0.1 から 3 回続けて応答がありません（09:30:07）"_s
                              << u"09:30:07　宛先が応答しません：127.0.0.1（3 回続けて応答なし）"_s;
        QTest::newRow("back") << false << u"宛先が応答を再開しました"_s << u"127.0.0.1 から再び応答がありました（09:30:07）"_s
                              << u"09:30:07　宛先が応答を再開しました：127.0.0.1"_s;
    }
    void texts()
    {
        QFETCH(bool, down);
        const Event event = down ? Event::Down : Event::Back;
        QTEST(summaryText(event), "summary");
        QTEST(bodyText(event, u"127.0.0.1"_s, testTime(7), 3), "body");
        QTEST(eventLine(event, u"127.0.0.1"_s, testTime(7), 3), "line");
    }

    // A tracker drives a notifier on a private bus: the service gets the two notifications,
    // with the target and the time in Japanese.
    void notificationsOnAPrivateBus()
    {
        PrivateBus bus;
        QString problem;
        if (!bus.start(&problem))
            QFAIL(qPrintable(problem));
        NotificationService service;
        QVERIFY(service.registerOn(bus.connect(u"service"_s)));

        AlertTracker tracker(3);
        DesktopNotifier notifier(bus.connect(u"client"_s), 5000);
        QVERIFY(notifier.available());
        QObject::connect(&tracker, &AlertTracker::wentDown, &notifier, [&](const QString &target, const QDateTime &when) {
            notifier.notify(summaryText(Event::Down), bodyText(Event::Down, target, when, tracker.losses()));
        });
        QObject::connect(&tracker, &AlertTracker::cameBack, &notifier, [&](const QString &target, const QDateTime &when) {
            notifier.notify(summaryText(Event::Back), bodyText(Event::Back, target, when, tracker.losses()));
        });
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
        QSignalSpy notDelivered(&notifier, &DesktopNotifier::notDelivered);
        const QString outcomes = u"RLLLLR"_s;
        for (int i = 0; i < outcomes.size(); ++i)
            tracker.record(u"::1"_s, outcomes[i] == u'R', testTime(i + 1));
        QVERIFY(waitFor([&] { return delivered.size() == 2; }, 10000));
        QCOMPARE(notDelivered.size(), 0);
        QVERIFY(notifier.available());
        QCOMPARE(service.shown.size(), 2);
        QCOMPARE(service.shown[0].summary, u"宛先が応答しません"_s);
        QCOMPARE(service.shown[0].body, u"::1 から 3 回続けて応答がありません（09:30:04）"_s);
        QCOMPARE(service.shown[1].summary, u"宛先が応答を再開しました"_s);
        QCOMPARE(service.shown[1].body, u"::1 から再び応答がありました（09:30:06）"_s);
        QCOMPARE(service.shown[0].application, u"ロマリス３．０"_s);
        QCOMPARE(delivered[1][0].toUInt(), 2u); // the id the service gave
    }

    // Without a service, with a service that never answers, or without a bus, a notification
    // fails quietly and soon: available() turns false and the text comes back to the caller,
    // while the event loop runs on.
    void failsQuietly_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::newRow("no service") << u"none"_s;
        QTest::newRow("silent service") << u"silent"_s;
        QTest::newRow("no bus") << u"no bus"_s;
    }
    void failsQuietly()
    {
        QFETCH(QString, setUp);
        PrivateBus bus;
        NotificationService service;
        service.silent = true;
        QString problem;
        QDBusConnection connection = QDBusConnection::connectToBus(u"unix:path=/nonexistent/romaris-no-bus"_s, u"nobus"_s);
        if (setUp != u"no bus"_s) {
            if (!bus.start(&problem))
                QFAIL(qPrintable(problem));
            if (setUp == u"silent"_s)
                QVERIFY(service.registerOn(bus.connect(u"service"_s)));
            connection = bus.connect(u"client"_s);
        }
        constexpr int timeoutMs = 500;
        DesktopNotifier notifier(connection, timeoutMs);
        QCOMPARE(notifier.available(), setUp != u"no bus"_s);
        QSignalSpy notDelivered(&notifier, &DesktopNotifier::notDelivered);
        int ticks = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++ticks; });
        heartbeat.start(10);
        QElapsedTimer elapsed;
        elapsed.start();
        notifier.notify(u"宛先が応答しません"_s, u"本文"_s);
        QCOMPARE(notDelivered.size(), 0); // never inside the call
        QVERIFY(elapsed.elapsed() < timeoutMs);
        QVERIFY(waitFor([&] { return notDelivered.size() == 1; }, 5000));
        QVERIFY(!notifier.available());
        QVERIFY(!notifier.lastError().isEmpty());
        QCOMPARE(notDelivered[0][0].toString(), u"宛先が応答しません"_s);
        QCOMPARE(notDelivered[0][1].toString(), u"本文"_s);
        if (setUp == u"silent"_s)
            QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // the loop ran while it waited
        QDBusConnection::disconnectFromBus(u"nobus"_s);
    }
};

QTEST_GUILESS_MAIN(TestAlerts)
#include "test_alerts.moc"

// Tests of the real ping control on loopback and inside network namespaces made for the test.
#include "components/ping/icmp_ping_control.h"
#include "support/loopback_checks.h"
#include "ns_child.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Everything a control said, in order: "reply <address> <ttl>" and "end <code>".
struct Recorder {
    QStringList events;
    int ends = 0;
    int lastMs = -1;

    void attach(IcmpPingControl &control)
    {
        QObject::connect(&control, &PingControl::Reply, &control, [this](const QString &address, int ttl, int ms) {
            events << QStringLiteral("reply %1 %2").arg(address).arg(ttl);
            lastMs = ms;
        });
        QObject::connect(&control, &PingControl::TestEnd, &control, [this](int code) {
            events << QStringLiteral("end %1").arg(code);
            ++ends;
        });
    }
};

// A reply event from the expected address at loopback's TTL; an empty expectation
// accepts either loopback address.
bool repliedFrom(const QString &event, const QString &replier)
{
    if (!replier.isEmpty())
        return event == QStringLiteral("reply %1 64").arg(replier);
    return event == QStringLiteral("reply 127.0.0.1 64") || event == QStringLiteral("reply ::1 64");
}

struct ChildRun {
    bool started = false;
    int exitCode = -1;
    qint64 elapsedMs = 0;
    QStringList lines;
    QString errors;
};

} // namespace

class TestPingControl : public QObject {
    Q_OBJECT

private:
    bool m_namespacesChecked = false;
    QString m_noNamespaces; // why namespaces cannot be used here; empty when they can

    // Runs this test program inside fresh user, network and mount namespaces as the
    // scenario child described by the configuration.
    ChildRun runChild(const QString &config, int waitMs = 20000)
    {
        ChildRun run;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(nschild::configVariable), config);
        process.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("-rnm"), QCoreApplication::applicationFilePath()});
        run.started = process.waitForStarted(5000);
        if (!run.started)
            return run;
        if (!process.waitForFinished(waitMs)) {
            process.kill();
            process.waitForFinished(2000);
        }
        run.elapsedMs = clock.elapsed();
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    bool namespacesUsable()
    {
        if (!m_namespacesChecked) {
            m_namespacesChecked = true;
            if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()) {
                m_noNamespaces = QStringLiteral("unshare (util-linux) is not installed");
            } else {
                QProcess probe;
                probe.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("true")});
                if (!probe.waitForFinished(5000) || probe.exitCode() != 0)
                    m_noNamespaces = QStringLiteral("this machine does not allow unprivileged user and network namespaces: ")
                        + QString::fromUtf8(probe.readAllStandardError()).trimmed();
            }
        }
        return m_noNamespaces.isEmpty();
    }

    // The child's event lines ("reply …", "end …") without its other reports.
    static QStringList events(const ChildRun &run)
    {
        QStringList out;
        for (const QString &line : run.lines) {
            if (line.startsWith(QLatin1String("reply ")) || line.startsWith(QLatin1String("end ")))
                out << line;
        }
        return out;
    }

    static QString value(const ChildRun &run, const QString &key)
    {
        for (const QString &line : run.lines) {
            if (line.startsWith(key + QLatin1Char(' ')))
                return line.mid(key.size() + 1);
        }
        return {};
    }

#define REQUIRE_NAMESPACES() \
    do { \
        if (!namespacesUsable()) \
            QSKIP(qPrintable(m_noNamespaces)); \
    } while (0)

#define CHECK_CHILD(run) \
    do { \
        QVERIFY2((run).started, "unshare did not start"); \
        QVERIFY2((run).exitCode == 0, qPrintable((run).lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + (run).errors)); \
        if (!value((run), QStringLiteral("skip")).isEmpty()) \
            QSKIP(qPrintable(value((run), QStringLiteral("skip")))); \
    } while (0)

private Q_SLOTS:
    void defaults()
    {
        IcmpPingControl control;
        QCOMPARE(control.Timeout(), 5000);
        QCOMPARE(IcmpPingControl(1234).Timeout(), 1234);
        QVERIFY(!control.Version().isEmpty());
    }

    // Replies from loopback, whatever form the address was typed in.
    void repliesOnLoopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("replier");
        QTest::newRow("IPv4") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv6") << QStringLiteral("::1") << QStringLiteral("::1");
        // A name may resolve to either loopback: a stock Debian maps localhost to ::1 too.
        QTest::newRow("localhost") << QStringLiteral("localhost") << QString();
        QTest::newRow("full-width localhost") << QStringLiteral("ｌｏｃａｌｈｏｓｔ") << QString();
        QTest::newRow("full-width IPv4") << QStringLiteral("１２７．０．０．１") << QStringLiteral("127.0.0.1");
        QTest::newRow("ideographic stops, padded") << QStringLiteral(" １２７。０。０。１\u3000") << QStringLiteral("127.0.0.1");
        // The unspecified address is this host, as for the system's ping.
        QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("127.0.0.1");
        QTest::newRow("0.0.0.0") << QStringLiteral("0.0.0.0") << QStringLiteral("127.0.0.1");
        QTest::newRow("::") << QStringLiteral("::") << QStringLiteral("::1");
    }
    void repliesOnLoopback()
    {
        QFETCH(QString, address);
        QFETCH(QString, replier);
        if (address.contains(QLatin1Char(':')) && !hasIpv6Loopback())
            QSKIP("this machine has no IPv6 on loopback");
        REQUIRE_ICMP();
        IcmpPingControl control(3000);
        Recorder recorder;
        recorder.attach(control);
        control.StartTest(address);
        QVERIFY2(recorder.events.isEmpty(), "events must not be raised inside StartTest");
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 5000);
        QVERIFY2(control.lastSocketKind() != IcmpPingControl::SocketKind::None, qPrintable(control.lastFailureReason()));
        QCOMPARE(recorder.events.size(), 2);
        QVERIFY2(repliedFrom(recorder.events.at(0), replier), qPrintable(recorder.events.at(0)));
        QCOMPARE(recorder.events.at(1), QStringLiteral("end 0"));
        // A reply counts only within the time-out: its reported time lies inside it.
        QVERIFY2(recorder.lastMs >= 0 && recorder.lastMs < control.Timeout(), qPrintable(QString::number(recorder.lastMs)));
        QVERIFY(control.lastFailureReason().isEmpty());
    }

    void emptyAddressFails_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral(" \u3000 ");
        QTest::newRow("not a host name") << QStringLiteral("a b/c");
        // The reserved domain fails without a lookup, so this row sends nothing anywhere.
        QTest::newRow("reserved invalid domain") << QStringLiteral("存在しない.invalid");
        QTest::newRow("reserved invalid domain, full-width") << QStringLiteral("ＮＯＮＥ．ＩＮＶＡＬＩＤ");
        // Control characters anywhere are refused before any lookup: pasted line breaks,
        // a tab, a NUL that would cut the name short, DEL and C1 controls.
        QTest::newRow("CR LF at the end") << QStringLiteral("127.0.0.1\r\n");
        QTest::newRow("LF at the start") << QStringLiteral("\nlocalhost");
        QTest::newRow("CR inside") << QStringLiteral("local\rhost");
        QTest::newRow("tab") << QStringLiteral("\t127.0.0.1");
        QTest::newRow("NUL then more") << QString::fromUtf16(u"127.0.0.1\0evil", 14);
        QTest::newRow("DEL") << QStringLiteral("localhost\x7f");
        QTest::newRow("C1 control") << QStringLiteral("local\u0085host");
    }
    void emptyAddressFails()
    {
        QFETCH(QString, address);
        IcmpPingControl control(3000);
        Recorder recorder;
        recorder.attach(control);
        control.StartTest(address);
        QVERIFY2(recorder.events.isEmpty(), "a failing start still reports later, not inside StartTest");
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 1, 1000);
        QCOMPARE(recorder.events, QStringList{QStringLiteral("end 3")});
        QVERIFY(!control.lastFailureReason().isEmpty());
        QVERIFY(control.permissionProblem().isEmpty()); // a bad address is no denial
        // The reason is one line, whatever was pasted.
        QVERIFY2(!control.lastFailureReason().contains(QLatin1Char('\n')) && !control.lastFailureReason().contains(QLatin1Char('\r'))
                     && !control.lastFailureReason().contains(QChar(0)),
                 qPrintable(control.lastFailureReason()));
        QCOMPARE(IcmpPingControl::lookupsInFlight(), 0);
    }

    // Overlapping tests each end exactly once, and none sees the other's reply.
    void overlappingTestsEndOnce()
    {
        REQUIRE_ICMP();
        IcmpPingControl control(2000);
        Recorder recorder;
        recorder.attach(control);
        control.StartTest(QStringLiteral("127.0.0.1"));
        const bool v6 = hasIpv6Loopback();
        control.StartTest(v6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"));
        control.StartTest(QString());
        control.StartTest(QStringLiteral("127.0.0.1"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends, 4, 5000);
        QTest::qWait(300);
        QCOMPARE(recorder.ends, 4);
        QStringList sorted = recorder.events;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{QStringLiteral("end 0"), QStringLiteral("end 0"), QStringLiteral("end 0"),
                                      QStringLiteral("end 3"), QStringLiteral("reply 127.0.0.1 64"),
                                      QStringLiteral("reply 127.0.0.1 64"),
                                      v6 ? QStringLiteral("reply ::1 64") : QStringLiteral("reply 127.0.0.1 64")}));
        // Every reply is followed directly by an end.
        for (int i = 0; i < recorder.events.size(); ++i) {
            if (recorder.events[i].startsWith(QLatin1String("reply")))
                QCOMPARE(recorder.events.value(i + 1), QStringLiteral("end 0"));
        }
    }

    void destroyedWhileRunning()
    {
        Recorder recorder;
        {
            IcmpPingControl control(2000);
            recorder.attach(control);
            control.StartTest(QStringLiteral("127.0.0.1"));
            control.StartTest(QStringLiteral("localhost"));
            control.StartTest(QString());
        }
        QTest::qWait(200);
        QVERIFY(recorder.events.isEmpty());
    }

    // Each kind of socket for real, and the lack of both.
    void socketKinds_data()
    {
        QTest::addColumn<QString>("sockets");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("kind");
        QTest::newRow("datagram IPv4") << "dgram" << "127.0.0.1" << "datagram";
        QTest::newRow("datagram IPv6") << "dgram" << "::1" << "datagram";
        QTest::newRow("raw IPv4") << "raw" << "127.0.0.1" << "raw";
        QTest::newRow("raw IPv6") << "raw" << "::1" << "raw";
        QTest::newRow("raw, name") << "raw" << "ｌｏｃａｌｈｏｓｔ" << "raw";
    }
    void socketKinds()
    {
        REQUIRE_NAMESPACES();
        QFETCH(QString, sockets);
        QFETCH(QString, address);
        QFETCH(QString, kind);
        const ChildRun run = runChild(QStringLiteral("sockets=%1;address=%2;timeout=3000").arg(sockets, address));
        CHECK_CHILD(run);
        QCOMPARE(value(run, QStringLiteral("kind")), kind);
        const QString replier = address.contains(QLatin1Char(':')) ? QStringLiteral("::1")
                                : address.contains(QLatin1Char('.')) ? QStringLiteral("127.0.0.1")
                                                                     : QString(); // a name: either loopback
        const QStringList seen = events(run);
        QCOMPARE(seen.size(), 2);
        QVERIFY2(repliedFrom(seen.at(0), replier), qPrintable(seen.at(0)));
        QCOMPARE(seen.at(1), QStringLiteral("end 0"));
    }

    void noSocketAllowed()
    {
        REQUIRE_NAMESPACES();
        const ChildRun run = runChild(QStringLiteral("sockets=none;address=127.0.0.1;timeout=3000"));
        CHECK_CHILD(run);
        QCOMPARE(events(run), QStringList{QStringLiteral("end 3")});
        QCOMPARE(value(run, QStringLiteral("kind")), QStringLiteral("none"));
        const QString reason = value(run, QStringLiteral("reason"));
        QVERIFY2(reason.contains(QStringLiteral("権限")), qPrintable(reason));
        QVERIFY2(reason.contains(QStringLiteral("net.ipv4.ping_group_range")), qPrintable(reason));
        QVERIFY2(reason.contains(QStringLiteral("setcap cap_net_raw+ep")), qPrintable(reason));
        QCOMPARE(value(run, QStringLiteral("permission")), reason);
    }

    // A helper that dies ends the test waiting for it at once, with the reason; the next
    // test starts a new helper (and times out on the silent loopback, as it should).
    void helperLossEndsTestsInFlight()
    {
        REQUIRE_NAMESPACES();
        const int timeout = 3000;
        const ChildRun run = runChild(
            QStringLiteral("sockets=raw;address=127.0.0.1;timeout=%1;silent=1;killhelper=300;again=1").arg(timeout));
        CHECK_CHILD(run);
        QVERIFY2(run.lines.contains(QStringLiteral("killed helper")), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QCOMPARE(events(run), (QStringList{QStringLiteral("end 3"), QStringLiteral("end 1")}));
        QVERIFY2(value(run, QStringLiteral("reason")).startsWith(QStringLiteral("ICMP ヘルパーが終了しました。")),
                 qPrintable(value(run, QStringLiteral("reason"))));
        QVERIFY(value(run, QStringLiteral("elapsed")).toInt() < timeout);
    }

    // A loopback that does not answer: the test times out, and on a raw socket our own
    // request (which loopback shows us) does not count as a reply.
    void silentLoopbackTimesOut_data()
    {
        QTest::addColumn<QString>("sockets");
        QTest::addColumn<QString>("address");
        QTest::newRow("datagram IPv4") << "dgram" << "127.0.0.1";
        QTest::newRow("raw IPv4") << "raw" << "127.0.0.1";
        QTest::newRow("datagram IPv6") << "dgram" << "::1";
        QTest::newRow("raw IPv6") << "raw" << "::1";
    }
    void silentLoopbackTimesOut()
    {
        REQUIRE_NAMESPACES();
        QFETCH(QString, sockets);
        QFETCH(QString, address);
        const ChildRun run = runChild(QStringLiteral("sockets=%1;address=%2;timeout=400;silent=1").arg(sockets, address));
        CHECK_CHILD(run);
        QCOMPARE(events(run), QStringList{QStringLiteral("end 1")});
        QVERIFY(value(run, QStringLiteral("kind")) != QLatin1String("none"));
    }

    // A destination unreachable about our request ends the test at once, with few wake-ups.
    void unreachableEndsWithError_data()
    {
        QTest::addColumn<QString>("sockets");
        QTest::newRow("datagram") << "dgram";
        QTest::newRow("raw") << "raw";
    }
    void unreachableEndsWithError()
    {
        REQUIRE_NAMESPACES();
        QFETCH(QString, sockets);
        const int timeout = 4000;
        const ChildRun run = runChild(
            QStringLiteral("sockets=%1;address=127.0.0.1;timeout=%2;silent=1;inject=unreachable").arg(sockets).arg(timeout));
        CHECK_CHILD(run);
        QVERIFY2(run.lines.contains(QStringLiteral("injected unreachable")), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QCOMPARE(events(run), QStringList{QStringLiteral("end 3")});
        QVERIFY(value(run, QStringLiteral("reason")).contains(QStringLiteral("ICMP")));
        const int wakeups = value(run, QStringLiteral("wakeups")).toInt();
        QVERIFY2(wakeups >= 1 && wakeups <= 5, qPrintable(QString::number(wakeups)));
        QVERIFY2(value(run, QStringLiteral("elapsed")).toInt() < timeout, "the error must end the test before its timeout");
    }

    // Replies with a bad checksum, a foreign token or from another address are ignored;
    // only the good one sent after them ends the test.
    void forgedRepliesIgnored_data()
    {
        QTest::addColumn<QString>("sockets");
        QTest::newRow("datagram") << "dgram";
        QTest::newRow("raw") << "raw";
    }
    void forgedRepliesIgnored()
    {
        REQUIRE_NAMESPACES();
        QFETCH(QString, sockets);
        const ChildRun run = runChild(QStringLiteral("sockets=%1;address=127.0.0.1;timeout=4000;silent=1;inject=forged").arg(sockets));
        CHECK_CHILD(run);
        const int forged = run.lines.indexOf(QStringLiteral("injected forged"));
        const int good = run.lines.indexOf(QStringLiteral("injected good"));
        const int reply = run.lines.indexOf(QStringLiteral("reply 127.0.0.1 64"));
        QVERIFY2(forged >= 0 && good > forged && reply > good, qPrintable(run.lines.join(QLatin1Char('\n'))));
        QCOMPARE(events(run), (QStringList{QStringLiteral("reply 127.0.0.1 64"), QStringLiteral("end 0")}));
    }

    // Names resolve without a blocking call: international names through their ASCII form
    // whatever the locale, and to the first address the machine has a route to.
    void namesResolve_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("replier");
        QTest::newRow("international name, C locale") << "address=日本語.jp;locale=C" << "127.0.0.1";
        QTest::newRow("international name, Japanese locale") << "address=日本語.jp;locale=ja_JP.UTF-8" << "127.0.0.1";
        QTest::newRow("international name typed full-width") << "address=日本語。ｊｐ" << "127.0.0.1";
        QTest::newRow("AAAA without a route") << "address=dual.test" << "127.0.0.1";
        QTest::newRow("IPv6 only") << "address=v6only.test" << "::1";
    }
    void namesResolve()
    {
        REQUIRE_NAMESPACES();
        QFETCH(QString, config);
        QFETCH(QString, replier);
        const ChildRun run = runChild(QStringLiteral("sockets=raw;hosts=1;dns=refuse;timeout=3000;") + config);
        CHECK_CHILD(run);
        QCOMPARE(events(run), (QStringList{QStringLiteral("reply %1 64").arg(replier), QStringLiteral("end 0")}));
    }

    // Names that do not resolve, or not in time, end with code 3 and no reply. These run in
    // a namespace whose resolver is on loopback, so no query leaves the machine.
    void unresolvedNames_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("no such name") << "sockets=raw;address=存在しない.test;dns=refuse;timeout=3000"
                                      << QStringLiteral("解決できません");
        QTest::newRow("resolver silent") << "sockets=raw;address=slow-name.test;dns=blackhole;lookup=500;timeout=3000"
                                         << QStringLiteral("時間内");
        // With every lookup slot held by a name the resolver never answers, one more test
        // ends at once instead of starting another thread.
        QTest::newRow("lookups in flight at the limit")
            << QStringLiteral("sockets=raw;address=one-more.test;dns=blackhole;lookup=60000;timeout=3000;flood=%1")
                   .arg(IcmpPingControl::maxLookupsInFlight)
            << QStringLiteral("多すぎる");
    }
    void unresolvedNames()
    {
        REQUIRE_NAMESPACES();
        QFETCH(QString, config);
        QFETCH(QString, reasonPart);
        const ChildRun run = runChild(config);
        CHECK_CHILD(run);
        QCOMPARE(events(run), QStringList{QStringLiteral("end 3")});
        const QString reason = value(run, QStringLiteral("reason"));
        QVERIFY2(reason.contains(reasonPart), qPrintable(reason));
        // The name's failure ends the test before its time-out would.
        const int timeout = QRegularExpression(QStringLiteral("timeout=(\\d+)")).match(config).captured(1).toInt();
        QVERIFY(timeout > 0);
        QVERIFY2(value(run, QStringLiteral("elapsed")).toInt() < timeout, qPrintable(value(run, QStringLiteral("elapsed"))));
        const QString inFlight = value(run, QStringLiteral("in-flight"));
        if (!inFlight.isEmpty())
            QCOMPARE(inFlight.toInt(), IcmpPingControl::maxLookupsInFlight);
    }

    // A program quitting while a name lookup hangs in the resolver ends at once.
    void exitDoesNotWaitForLookup()
    {
        REQUIRE_NAMESPACES();
        const ChildRun run = runChild(QStringLiteral("sockets=raw;address=slow-name.test;dns=blackhole;lookup=60000;quit=300"), 25000);
        CHECK_CHILD(run);
        QVERIFY2(run.lines.contains(QStringLiteral("returned from main")), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QVERIFY(events(run).isEmpty());
        // The silent resolver holds getaddrinfo for 30 s; ending well before shows nobody waited.
        QVERIFY2(run.elapsedMs < 10000, qPrintable(QString::number(run.elapsedMs)));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(nschild::configVariable))
        return nschild::run(argc, argv);
    QCoreApplication app(argc, argv);
    TestPingControl test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ping_control.moc"

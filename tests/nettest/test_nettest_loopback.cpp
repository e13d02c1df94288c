// End-to-end tests of the connection test through the window with the real ping control, on loopback only.
#include "components/ping/icmp_ping_control.h"
#include "support/loopback_checks.h"
#include "nettest/ping_test.h"
#include "shell/common_state.h"
#include "support/fixtures.h"
#include "shell/style.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs whole tests through the window with the ICMP ping control, waiting in real time for each
// test to end, on loopback or on a name that cannot resolve.
class TestNetTestLoopback : public QObject {
    Q_OBJECT

    MainWindowFixture fixture;
    frmフォルダビュア *w() const { return fixture.window; }

    // Runs one confirmed test of a typed address under "(IPアドレス)" and waits for its end.
    void runTest(const QString &address)
    {
        chooseItem(w()->コマンド選択, u"ping"_s);
        chooseItem(w()->ホスト名選択, u"(IPアドレス)"_s);
        focusWidget(w()->ドメイン名選択);
        typeText(w()->ドメイン名選択, address);
        // The confirmation answer is set directly; the queue starts empty for each test because
        // the fixture is set up again each time.
        fixture.fake->answers = {Answer::Ok};
        QTest::mouseClick(w()->cmdスタート, Qt::LeftButton);
        // Still busy right after the click, so the real control runs the test after the start has
        // returned.
        QCOMPARE(w()->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(w()->rtf結果表示->text().split(u"\r\n"_s).value(5), u"テストアドレス："_s + address);
        // Waits up to 15 seconds, longer than the 3000 ms timeout plus the 5000 ms lookup limit
        // set in init.
        QTRY_COMPARE_WITH_TIMEOUT(w()->statusLine(), u"テスト終了しました"_s, 15000);
        // The busy state ended.
        QCOMPARE(w()->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(background(w()->txtURL), colours::infoBackground());
        QCOMPARE(background(w()->rtf結果表示), colours::infoBackground());
    }

    QStringList viewerLines() const { return w()->rtf結果表示->text().split(u"\r\n"_s); }

    // The expected lines are the four hop estimates at report indexes 12 to 15, each base minus
    // the TTL with the TTL in brackets.
    static void verifyHopLines(const QStringList &lines, int ttl)
    {
        const QString t = QString::number(ttl);
        QCOMPARE(lines.at(12), u"Ｗｉｎｄｏｗｓ１２８設定時推定中継数（ＴＴＬ）："_s + QString::number(128 - ttl) + u"("_s + t + u")"_s);
        QCOMPARE(lines.at(13), u"ＵＮＩＸ２５５設定時推定中継数（ＴＴＬ）："_s + QString::number(255 - ttl) + u"("_s + t + u")"_s);
        QCOMPARE(lines.at(14), u"ＵＮＩＸ６０設定時推定中継数（ＴＴＬ）："_s + QString::number(60 - ttl) + u"("_s + t + u")"_s);
        QCOMPARE(lines.at(15), u"ＵＮＩＸ３０設定時推定中継数（ＴＴＬ）："_s + QString::number(30 - ttl) + u"("_s + t + u")"_s);
    }

private slots:
    void init()
    {
        // Registered before the window is built, so the window's "PINGLib.Ping" control is an
        // IcmpPingControl with a 3000 ms timeout and a 5000 ms lookup limit.
        fixture.beforeWindow = [] {
            components::registerFactory(u"PINGLib.Ping"_s, [] {
                auto control = std::make_shared<IcmpPingControl>(3000);
                control->setLookupLimit(5000);
                return std::static_pointer_cast<Component>(control);
            });
        };
        fixture.setUp();
    }
    void cleanup() { fixture.tearDown(); }

    // A typed loopback address or name replies, and the reply report names the replying
    // address and the hop estimates from Linux's default TTL of 64 on loopback.
    void loopbackReplies_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("replyingAddresses"); // any one of them
        QTest::addColumn<bool>("needsIpv6");
        QTest::newRow("IPv4 loopback") << u"127.0.0.1"_s << QStringList{u"127.0.0.1"_s} << false;
        // A stock Debian resolves localhost to ::1 as well as 127.0.0.1.
        QTest::newRow("localhost") << u"localhost"_s << QStringList{u"127.0.0.1"_s, u"::1"_s} << false;
        QTest::newRow("IPv6 loopback") << u"::1"_s << QStringList{u"::1"_s} << true;
    }

    void loopbackReplies()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, replyingAddresses);
        QFETCH(bool, needsIpv6);
        REQUIRE_ICMP();
        if (needsIpv6 && !hasIpv6Loopback())
            QSKIP("this machine has no IPv6 on loopback");
        runTest(typed);
        const QStringList lines = viewerLines();
        QCOMPARE(lines.size(), 16);
        // The 3000 here is the timeout given to the control in init.
        QCOMPARE(lines.at(8), u"タイムアウト設定時間：3000ミリ秒（１０００分の１秒です）"_s);
        // Cuts the label off to leave just the replying address, which must be one of the row's
        // addresses.
        const QString replying = lines.at(10).mid(u"ＤＮＳ返答のＩＰアドレス："_s.size());
        QVERIFY2(lines.at(10).startsWith(u"ＤＮＳ返答のＩＰアドレス："_s) && replyingAddresses.contains(replying),
                 qPrintable(lines.at(10)));
        QVERIFY(lines.at(11).startsWith(u"サーバー反応時間："_s));
        verifyHopLines(lines, 64);
    }

    void unresolvableNameEndsWithTheErrorReport()
    {
        // Names under .invalid are reserved and never resolve, so the lookup fails and the test
        // ends with the 11-line error report.
        runTest(u"存在しない.invalid"_s);
        const QStringList lines = viewerLines();
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.at(10), u"エラーで強制終了しました"_s);
    }
};

QTEST_MAIN(TestNetTestLoopback)
#include "test_nettest_loopback.moc"

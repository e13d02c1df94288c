// The repeated-test window's alerts and metrics, in the window as the program assembles it:
// the new controls and their defaults, a notification for a loss that a scripted control
// induces, on a private session bus with a notification service of the test's own, the
// state line where no service answers, and the metrics served while the box is ticked.
#include "components/continuous_test/continuous_test_run.h"
#include "components/ping/numbered_ping_control.h"
#include "metrics/http_client.h"
#include "support/fixtures.h"
#include "support/private_bus.h"
#include "windows/continuous_test/continuous_test_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A control that answers each test from a script: "R" a reply, "L" no reply; past the end
// of the script every test gets a reply. It sends nothing.
class ScriptedPingControl final : public NumberedPingControl {
public:
    explicit ScriptedPingControl(QString script) : m_script(std::move(script)) {}
    int Timeout() const override { return 1000; }
    QString Version() const override { return u"scripted"_s; }
    void StartTest(const QString &address) override { startNumberedTest(address); }
    quint64 startNumberedTest(const QString &) override
    {
        const quint64 test = ++m_started;
        const bool replied = test > quint64(m_script.size()) || m_script[int(test - 1)] == u'R';
        QTimer::singleShot(1, this, [this, test, replied] {
            if (replied)
                Q_EMIT TestOutcome(test, 0, u"127.0.0.1"_s, 64, 250, QString());
            else
                Q_EMIT TestOutcome(test, 1, QString(), -1, -1, QString());
            Q_EMIT TestEnd(replied ? 0 : 1);
        });
        return test;
    }
    quint64 requestsSent() const override { return m_started; }
    QString lastSentAddress() const override { return u"127.0.0.1"_s; }
    void setPreferRaw(bool) override {}
    SocketKind availableSocketKind() const override { return SocketKind::Raw; }

private:
    QString m_script;
    quint64 m_started = 0;
};

// Runs the window's run over the script to its end, at the shortest interval; each target
// follows the script on its own.
bool runScript(frm連続テスト &w, const QString &script, int count, const QString &targets = u"127.0.0.1"_s)
{
    w.run().setControlFactory([script](int) { return std::make_unique<ScriptedPingControl>(script); });
    w.txt連続テスト宛先->setText(targets);
    w.spn回数->setValue(count);
    w.spn間隔->setValue(w.spn間隔->minimum());
    QTest::mouseClick(w.cmd開始, Qt::LeftButton);
    return runUntil([&] { return !w.run().isRunning(); }, 30000);
}

} // namespace

class TestAlertsWindow : public QObject {
    Q_OBJECT

    PrivateBus bus;
    QString busProblem;
    MainWindowFixture fixture;
    QPointer<frm連続テスト> window;

    frm連続テスト &openFromMenu()
    {
        fixture.window->mnu連続テスト->trigger();
        window = continuous_test::windowOrNull();
        [&] { QVERIFY(window); }();
        return *window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The program's session bus is this private one: nothing reaches a desktop's.
        if (bus.start(&busProblem))
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/romaris-no-bus");
    }
    void init() { fixture.setUp(); }
    void cleanup()
    {
        delete window.data();
        fixture.tearDown();
    }
    void cleanupTestCase() { bus.stop(); }

    // The new row: its controls exist with their defaults, below every other control.
    void controlsAndDefaults()
    {
        frm連続テスト &w = openFromMenu();
        QVERIFY(w.findChild<QCheckBox *>(u"chk通知"_s) == w.chk通知);
        QVERIFY(w.findChild<QSpinBox *>(u"spn通知回数"_s) == w.spn通知回数);
        QVERIFY(w.findChild<QCheckBox *>(u"chkメトリクス公開"_s) == w.chkメトリクス公開);
        QVERIFY(w.findChild<QLineEdit *>(u"txtメトリクスアドレス"_s) == w.txtメトリクスアドレス);
        QVERIFY(!w.chk通知->isChecked());
        QCOMPARE(w.spn通知回数->value(), 3);
        QCOMPARE(w.spn通知回数->minimum(), 1);
        QCOMPARE(w.spn通知回数->maximum(), 100);
        QVERIFY(!w.chkメトリクス公開->isChecked());
        QCOMPARE(w.txtメトリクスアドレス->text(), u"127.0.0.1:9464"_s);
        const int rowTop = w.chk通知->geometry().top();
        for (QWidget *control : {static_cast<QWidget *>(w.lst結果), static_cast<QWidget *>(w.txt集計)})
            QVERIFY(control->geometry().bottom() < rowTop);
        for (QWidget *control : {static_cast<QWidget *>(w.spn通知回数), static_cast<QWidget *>(w.chkメトリクス公開),
                                 static_cast<QWidget *>(w.txtメトリクスアドレス)}) {
            QCOMPARE(control->geometry().top(), rowTop);
            QVERIFY(w.rect().contains(control->geometry()));
        }
        // Opening the window again wires it once: a loss is still told once.
        fixture.window->mnu連続テスト->trigger();
        QCOMPARE(w.findChildren<QObject *>(u"ContinuousTestWatch"_s, Qt::FindDirectChildrenOnly).size(), 1);
    }

    // Alerts on: an induced loss of three tests raises "down", the reply after it "back",
    // on the session bus with the target and the time.
    void inducedLossNotifies()
    {
        if (!bus.isRunning())
            QFAIL(qPrintable(busProblem));
        NotificationService service;
        QDBusConnection connection = bus.connect(u"window-service"_s);
        QVERIFY(service.registerOn(connection));
        frm連続テスト &w = openFromMenu();
        QTest::mouseClick(w.chk通知, Qt::LeftButton);
        QVERIFY(w.chk通知->isChecked());
        QVERIFY(runScript(w, u"RLLLLRR"_s, 7));
        QVERIFY(runUntil([&] { return service.shown.size() >= 2; }, 10000));
        QCOMPARE(service.shown.size(), 2);
        QCOMPARE(service.shown[0].summary, u"宛先が応答しません"_s);
        QVERIFY2(service.shown[0].body.startsWith(u"127.0.0.1 から 3 回続けて応答がありません（"_s), qPrintable(service.shown[0].body));
        QVERIFY(service.shown[0].body.contains(QRegularExpression(u"（\\d\\d:\\d\\d:\\d\\d）$"_s)));
        QCOMPARE(service.shown[1].summary, u"宛先が応答を再開しました"_s);
        QVERIFY2(service.shown[1].body.startsWith(u"127.0.0.1 から再び応答がありました（"_s), qPrintable(service.shown[1].body));

        // A threshold of five: the same four losses raise nothing.
        service.shown.clear();
        w.spn通知回数->setValue(5);
        QVERIFY(runScript(w, u"RLLLLRR"_s, 7));
        QTest::qWait(300);
        QCOMPARE(service.shown.size(), 0);
        // Alerts off: nothing either.
        w.spn通知回数->setValue(1);
        QTest::mouseClick(w.chk通知, Qt::LeftButton);
        QVERIFY(runScript(w, u"RLLLLRR"_s, 7));
        QTest::qWait(300);
        QCOMPARE(service.shown.size(), 0);
        connection.unregisterService(u"org.freedesktop.Notifications"_s);
    }

    // Without a notification service the state line tells the event instead.
    void withoutAServiceTheStateLineSaysIt()
    {
        frm連続テスト &w = openFromMenu();
        w.chk通知->setChecked(true);
        w.spn通知回数->setValue(2);
        // Many losses and a long interval: the run is still going when the event is told.
        w.run().setControlFactory([](int) { return std::make_unique<ScriptedPingControl>(u"RLL"_s + QString(200, u'L')); });
        w.txt連続テスト宛先->setText(u"127.0.0.1"_s);
        w.spn回数->setValue(200);
        w.spn間隔->setValue(std::max(w.spn間隔->minimum(), 200));
        QTest::mouseClick(w.cmd開始, Qt::LeftButton);
        QVERIFY(runUntil([&] { return w.lbl状態->text().contains(u"宛先が応答しません"_s); }, 15000));
        QVERIFY2(w.lbl状態->text().contains(u"127.0.0.1 から 2 回続けて応答がありません"_s), qPrintable(w.lbl状態->text()));
        // The target's row in the table of targets says it too.
        const auto rowState = [&w] { return w.lst宛先別->model()->index(0, 8).data().toString(); };
        QVERIFY2(runUntil([&] { return rowState().contains(u"応答しません（"_s); }, 5000), qPrintable(rowState()));
        QVERIFY(w.run().isRunning());
        w.停止処理();
        QVERIFY(runUntil([&] { return !w.run().isRunning(); }, 10000));
    }

    // The metrics are served while the box is ticked, with the run's figures, each target's
    // its own; an address in use or not an address is said on the state line and leaves the
    // box unticked.
    void metricsWhileTicked()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        frm連続テスト &w = openFromMenu();

        // In use.
        w.txtメトリクスアドレス->setText(u"127.0.0.1:%1"_s.arg(port));
        QTest::mouseClick(w.chkメトリクス公開, Qt::LeftButton);
        QVERIFY(!w.chkメトリクス公開->isChecked());
        QVERIFY2(w.lbl状態->text().contains(u"このポートはほかのプログラムが使っています"_s), qPrintable(w.lbl状態->text()));
        // Not an address.
        w.txtメトリクスアドレス->setText(u"どこか"_s);
        QTest::mouseClick(w.chkメトリクス公開, Qt::LeftButton);
        QVERIFY(!w.chkメトリクス公開->isChecked());
        QVERIFY2(w.lbl状態->text().contains(u"正しくありません"_s), qPrintable(w.lbl状態->text()));

        probe.close();
        w.txtメトリクスアドレス->setText(u"127.0.0.1:%1"_s.arg(port));
        QTest::mouseClick(w.chkメトリクス公開, Qt::LeftButton);
        QVERIFY(w.chkメトリクス公開->isChecked());
        QVERIFY(w.txtメトリクスアドレス->isReadOnly());
        QVERIFY2(w.lbl状態->text().contains(u"http://127.0.0.1:%1/metrics"_s.arg(port)), qPrintable(w.lbl状態->text()));
        QVERIFY(runScript(w, u"RLR"_s, 5));
        const HttpResponse response = httpGet(port, "/metrics");
        QCOMPARE(response.status, 200);
        QVERIFY2(response.body.contains("romaris_ping_sent_total{target=\"127.0.0.1\"} 5\n"), response.body.constData());
        QVERIFY(response.body.contains("romaris_ping_received_total{target=\"127.0.0.1\"} 4\n"));
        QVERIFY(response.body.contains("probe_success{target=\"127.0.0.1\"} 1\n"));

        // Several targets: each test counts for its own target, and a new run leaves no
        // series of a target it no longer tests.
        QVERIFY(runScript(w, u"RLR"_s, 4, u"a.example、b.example"_s));
        const QByteArray several = httpGet(port, "/metrics").body;
        for (const QByteArray &target : {QByteArray("a.example"), QByteArray("b.example")}) {
            QVERIFY2(several.contains("romaris_ping_sent_total{target=\"" + target + "\"} 4\n"), several.constData());
            QVERIFY(several.contains("romaris_ping_received_total{target=\"" + target + "\"} 3\n"));
            QVERIFY(several.contains("romaris_ping_rtt_seconds_count{target=\"" + target + "\"} 3\n"));
        }
        QVERIFY2(!several.contains("127.0.0.1"), several.constData());

        QTest::mouseClick(w.chkメトリクス公開, Qt::LeftButton);
        QVERIFY(!w.txtメトリクスアドレス->isReadOnly());
        QCOMPARE(httpGet(port, "/metrics").status, 0); // no longer served
    }
};

QTEST_MAIN(TestAlertsWindow)
#include "test_alerts_window.moc"

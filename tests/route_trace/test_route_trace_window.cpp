// The route trace window driven as a user drives it, on loopback and with bad input.
#include "components/route_trace/route_trace.h"
#include "support/fake_platform.h"
#include "windows/response_chart.h"
#include "windows/route_trace/route_trace_window.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestRouteTraceWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlatform> m_fake;
    // Owned by the test: created in init, deleted in cleanup and reset to null there.
    frm経路テスト *m_window = nullptr;

    // Clicks start, then waits until the trace no longer runs and start is enabled again; returns
    // false if that takes longer than timeoutMs, so callers wrap it in QVERIFY.
    bool runToEnd(int timeoutMs = 20000)
    {
        QTest::mouseClick(m_window->cmd開始, Qt::LeftButton);
        // Both conditions are needed: the checks after the wait read labels and buttons that must
        // already show the finished state, not just a stopped trace.
        return QTest::qWaitFor([this] { return !m_window->trace().isRunning() && m_window->cmd開始->isEnabled(); }, timeoutMs);
    }

private Q_SLOTS:
    void init()
    {
        m_fake = std::make_unique<FakePlatform>();
        // The platform is set before the window is built, so the window's clipboard and save
        // dialog go to the fake, whose clipboard and saveAnswers the tests use.
        setPlatform(m_fake.get());
        m_window = new frm経路テスト(QStringLiteral("127.0.0.1"));
        m_window->show();
    }
    void cleanup()
    {
        m_window->close();
        delete m_window;
        m_window = nullptr;
        // The global platform pointer is cleared before the fake is destroyed, so it never points
        // at a freed object.
        setPlatform(nullptr);
        m_fake.reset();
    }

    void controls()
    {
        QCOMPARE(m_window->objectName(), QStringLiteral("frm経路テスト"));
        QCOMPARE(m_window->txt経路テスト宛先->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(m_window->spn最大中継数->minimum(), 1);
        QCOMPARE(m_window->spn最大中継数->maximum(), 64);
        QCOMPARE(m_window->spn最大中継数->value(), 30);
        QCOMPARE(m_window->spn回数->maximum(), 100000);
        QCOMPARE(m_window->spn回数->value(), 10);
        QCOMPARE(m_window->spn間隔->value(), 1000);
        // The lower bound is whatever minimumInterval reports, not a fixed number.
        QCOMPARE(m_window->spn間隔->minimum(), m_window->minimumInterval());
        QCOMPARE(m_window->spnタイムアウト->value(), 2000);
        // The name doubles as the failure message, so a missing child is named in the report.
        for (const char *name : {"cmd開始", "cmd停止", "cmd保存", "cmdコピー", "lst経路", "lbl中継数", "lbl初期TTL", "lbl状態", "cht経路"})
            QVERIFY2(m_window->findChild<QWidget *>(QString::fromUtf8(name)), name);
        QVERIFY(m_window->cmd開始->isEnabled());
        QVERIFY(!m_window->cmd停止->isEnabled());
        QVERIFY(!m_window->cmd保存->isEnabled());
        QCOMPARE(m_window->lst経路->columnCount(), 11);
    }

    // Loopback is one hop away: the table, the labels, the chart, the report and the CSV.
    void loopback()
    {
        // Without either ICMP route the trace cannot send, so the test is skipped rather than
        // failed.
        if (route_trace::RouteTrace::availableSocketKind() == route_trace::RouteTrace::SocketKind::None)
            QSKIP("neither the ICMP datagram socket nor the ICMP helper is allowed here");
        m_window->spn回数->setValue(2);
        // Two probes at the shortest interval keep the run brief; they give 2 in columns 3 and 4
        // and 0.0 in column 5 below.
        m_window->spn間隔->setValue(m_window->minimumInterval());
        QVERIFY(runToEnd());
        QCOMPARE(m_window->lbl状態->text(), QStringLiteral("経路テストが終わりました。"));
        QCOMPARE(m_window->lst経路->rowCount(), 1);
        QCOMPARE(m_window->lst経路->item(0, 1)->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(m_window->lst経路->item(0, 3)->text(), QStringLiteral("2"));
        QCOMPARE(m_window->lst経路->item(0, 4)->text(), QStringLiteral("2"));
        QCOMPARE(m_window->lst経路->item(0, 5)->text(), QStringLiteral("0.0"));
        QCOMPARE(m_window->lbl中継数->text(), QStringLiteral("中継数：1"));
        // Reply TTL 64 plus 0 hops before the target gives an initial TTL of 64.
        QCOMPARE(m_window->lbl初期TTL->text(), QStringLiteral("初期TTL：64（応答TTL 64 ＋ 手前の中継 0、通常の初期値 64）"));
        QCOMPARE(m_window->chart().replyPoints(), 1);
        QCOMPARE(m_window->chart().lostPoints(), 0);
        QVERIFY(m_window->cmdコピー->isEnabled());

        QTest::mouseClick(m_window->cmdコピー, Qt::LeftButton);
        // Copy goes to the fake clipboard, with CRLF line ends.
        QVERIFY(m_fake->clipboard.startsWith(QStringLiteral("経路テストの結果\r\n宛先：127.0.0.1\r\n")));
        QVERIFY(m_fake->clipboard.contains(QStringLiteral("   1  127.0.0.1")));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("経路"));
        // The answer is queued before the click so the save dialog gets it; the path has no
        // extension and the file is expected at path plus ".csv".
        m_fake->saveAnswers.push_back(path);
        QTest::mouseClick(m_window->cmd保存, Qt::LeftButton);
        QFile file(path + QStringLiteral(".csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with three fixed bytes and then the header row in UTF-8.
        QVERIFY(bytes.startsWith(QByteArray("\xEF\xBB\xBF") + QStringLiteral("中継,応答アドレス,名前,送信,受信,損失率,").toUtf8()));
        QVERIFY(bytes.contains("\r\n1,127.0.0.1,"));
        QCOMPARE(m_window->lbl状態->text(), QStringLiteral("ＣＳＶファイルに保存しました：") + path + QStringLiteral(".csv"));
    }

    // A target that cannot be traced: the sentence in the state line, the window idle again.
    void badTarget_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sentence");
        // An empty QString as the typed target.
        QTest::newRow("empty") << QString() << QStringLiteral("経路テストを実行できません：テストするアドレスが空です。");
        // "::" is the IPv6 unspecified address, which names no host.
        QTest::newRow("unspecified") << QStringLiteral("::")
                                     << QStringLiteral("経路テストを実行できません：「::」は宛先を指さないアドレス（未指定アドレス）なので、経路を調べられません。");
    }
    void badTarget()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sentence);
        m_window->txt経路テスト宛先->setText(typed);
        // A bad target never traces, so a shorter wait is enough; true means the window is idle
        // again.
        QVERIFY(runToEnd(5000));
        QCOMPARE(m_window->lbl状態->text(), sentence);
        QCOMPARE(m_window->lst経路->rowCount(), 0);
        QVERIFY(!m_window->cmd保存->isEnabled());
        QVERIFY(!m_window->cmd停止->isEnabled());
    }

    // Stop ends a long trace at once; what it had stays in the table.
    void stop()
    {
        if (route_trace::RouteTrace::availableSocketKind() == route_trace::RouteTrace::SocketKind::None)
            QSKIP("neither the ICMP datagram socket nor the ICMP helper is allowed here");
        // 1000 probes keep the trace running well past the moment stop is clicked.
        m_window->spn回数->setValue(1000);
        QTest::mouseClick(m_window->cmd開始, Qt::LeftButton);
        QVERIFY(m_window->cmd停止->isEnabled());
        QVERIFY(m_window->txt経路テスト宛先->isReadOnly());
        // Waiting for a reply from the target means the hop row exists before stopping, so the row
        // count checked below is 1.
        QVERIFY(QTest::qWaitFor([this] { return m_window->trace().targetReplied(); }, 5000));
        QTest::mouseClick(m_window->cmd停止, Qt::LeftButton);
        // Checked straight after the click, with no wait, so stop must take effect at once.
        QCOMPARE(m_window->lbl状態->text(), QStringLiteral("経路テストを停止しました。"));
        QVERIFY(m_window->cmd開始->isEnabled());
        QCOMPARE(m_window->lst経路->rowCount(), 1);
    }
};

// QTEST_MAIN here builds a QApplication, which the widgets need.
QTEST_MAIN(TestRouteTraceWindow)
#include "test_route_trace_window.moc"

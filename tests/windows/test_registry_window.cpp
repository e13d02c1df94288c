// The registry maintenance window: design, check and rebuild through the command executor, failures, and the hard copy.
#include "support/fixtures.h"
#include "window_test_support.h"

#include "app/window_switching.h"
#include "shell/print_progress.h"
#include "windows/registry_window.h"
#include "shell/style.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestRegistryWindow : public QObject {
    Q_OBJECT

    AuxiliaryWindowFixture fixture;
    MainWindowFixture &f = fixture.f;
    RecordingCmdExec::Shared &exec = fixture.exec;

    レジストリ &open()
    {
        f.window->mnuレジストリ->trigger();
        return *windowSwitching::registryWindowOrNull();
    }

    // The log of one run of a command line.
    static QStringList run(const QString &commandLine)
    {
        return {QStringLiteral("Start"), QStringLiteral("sendcommand:") + commandLine, QStringLiteral("End")};
    }

private Q_SLOTS:

    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void design()
    {
        レジストリ &w = open();
        QCOMPARE(w.objectName(), QStringLiteral("レジストリ"));
        QCOMPARE(w.windowTitle(), QStringLiteral("レジストリメンテナンス"));
        QCOMPARE(w.クライアント領域->size(), QSize(twips(6210), twips(1785)));
        QCOMPARE(w.ベース->objectName(), QStringLiteral("ベース"));
        QCOMPARE(w.ベース->geometry(), QRect(twips(120), twips(240), twips(6015), twips(1455)));
        QCOMPARE(background(w.ベース), QColor(192, 255, 192));
        QCOMPARE(w.アイコン->geometry(), QRect(twips(240), twips(360), twips(480), twips(480)));
        QVERIFY(!w.アイコン->pixmap().isNull());
        QCOMPARE(w.タイトルラベル->text(), QStringLiteral("レジストリメンテナンス"));
        QCOMPARE(w.タイトルラベル->pos(), QPoint(twips(960), twips(480)));
        QCOMPARE(w.タイトルラベル->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(w.タイトルラベル->font().bold());
        QCOMPARE(w.チェックボタン->objectName(), QStringLiteral("チェックボタン"));
        QCOMPARE(w.チェックボタン->text(), QStringLiteral("チェック"));
        QCOMPARE(w.チェックボタン->toolTip(), QStringLiteral("レジストリのエラーチェック"));
        QCOMPARE(w.チェックボタン->geometry(), QRect(twips(960), twips(960), twips(1575), twips(375)));
        QCOMPARE(w.再構築ボタン->objectName(), QStringLiteral("再構築ボタン"));
        QCOMPARE(w.再構築ボタン->text(), QStringLiteral("再構築"));
        QCOMPARE(w.再構築ボタン->toolTip(), QStringLiteral("レジストリの再構築"));
        QCOMPARE(w.再構築ボタン->geometry(), QRect(twips(3840), twips(960), twips(1695), twips(375)));
        QCOMPARE(w.チェックボタン->nextInFocusChain(), w.再構築ボタン);
        QCOMPARE(w.ダイアログ.Flags, 0); // the printer dialog with its initial settings

        QCOMPARE(w.menuBar()->actions().size(), 1);
        QCOMPARE(w.mnuポップアップメニュー->objectName(), QStringLiteral("mnuポップアップメニュー"));
        QCOMPARE(w.mnuポップアップメニュー->title(), QStringLiteral("コントロールメニュー"));
        QStringList items;
        for (QAction *a : w.mnuポップアップメニュー->actions())
            items << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("mnuロマリス=ロマリスに切り替える(&N)"),
                                     QStringLiteral("mnuバージョン情報=バージョン情報に切り替える(&A)"),
                                     QStringLiteral("mnuL1=-"), QStringLiteral("mnuハードコピー=ハードコピー(&H)"),
                                     QStringLiteral("mnu終了=終了(&X)")}));
    }

    // Two checks in a row: each runs Start, one sendcommand and End, with both buttons
    // disabled while the command runs and enabled afterwards.
    void checkTwice()
    {
        レジストリ &w = open();
        QCOMPARE(exec.log, QStringList{QStringLiteral("Sync=1")});
        exec.log.clear();
        QList<bool> enabledDuringSend;
        exec.onSend = [&](const QString &) {
            enabledDuringSend << w.チェックボタン->isEnabled() << w.再構築ボタン->isEnabled();
        };
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(w.チェックボタン, Qt::LeftButton);
            QVERIFY(w.チェックボタン->isEnabled());
            QVERIFY(w.再構築ボタン->isEnabled());
        }
        QCOMPARE(exec.log, run(QStringLiteral(" scanreg")) + run(QStringLiteral(" scanreg")));
        QCOMPARE(enabledDuringSend, (QList<bool>{false, false, false, false}));
        QVERIFY(f.fake->questions.isEmpty());
        QVERIFY(f.fake->endStatuses.isEmpty());
    }

    // A rebuild ends the program once End has returned and never enables the buttons again.
    void rebuildEnds()
    {
        レジストリ &w = open();
        exec.log.clear();
        QList<bool> enabledDuringSend;
        int endsDuringSend = -1;
        exec.onSend = [&](const QString &) {
            enabledDuringSend << w.チェックボタン->isEnabled() << w.再構築ボタン->isEnabled();
            endsDuringSend = f.fake->endStatuses.size();
        };
        QTest::mouseClick(w.再構築ボタン, Qt::LeftButton);
        QCOMPARE(exec.log, run(QStringLiteral(" scanreg /fix")));
        QCOMPARE(enabledDuringSend, (QList<bool>{false, false}));
        QCOMPARE(endsDuringSend, 0);
        QCOMPARE(f.fake->endStatuses, QList<int>{0});
        QVERIFY(f.fake->questions.isEmpty());
        QVERIFY(!w.チェックボタン->isEnabled());
        QVERIFY(!w.再構築ボタン->isEnabled());
    }

    void failingExecutor_data()
    {
        QTest::addColumn<bool>("rebuild");
        QTest::addColumn<QString>("failIn");
        QTest::addColumn<QString>("messagePart");
        for (const QString &member : {QStringLiteral("Start"), QStringLiteral("sendcommand"), QStringLiteral("End")}) {
            QTest::addRow("check, %s fails", qPrintable(member)) << false << member << QStringLiteral("チェックを実行できませんでした");
            QTest::addRow("rebuild, %s fails", qPrintable(member)) << true << member << QStringLiteral("再構築を実行できませんでした");
        }
    }

    // A failing executor is reported in Japanese; the buttons work again afterwards and
    // a failed rebuild does not end the program.
    void failingExecutor()
    {
        QFETCH(bool, rebuild);
        QFETCH(QString, failIn);
        QFETCH(QString, messagePart);
        レジストリ &w = open();
        exec.failIn = failIn;
        QTest::mouseClick(rebuild ? w.再構築ボタン : w.チェックボタン, Qt::LeftButton);

        QCOMPARE(f.fake->questions.size(), 1);
        const FakePlatform::Question &message = f.fake->questions.first();
        QVERIFY2(message.text.contains(messagePart), qPrintable(message.text));
        QCOMPARE(message.buttons, Buttons::Ok);
        QVERIFY(w.チェックボタン->isEnabled());
        QVERIFY(w.再構築ボタン->isEnabled());
        QVERIFY(f.fake->endStatuses.isEmpty());

        // The next run goes through again.
        exec.failIn.clear();
        exec.log.clear();
        QTest::mouseClick(w.チェックボタン, Qt::LeftButton);
        QCOMPARE(exec.log, run(QStringLiteral(" scanreg")));
    }

    // With the program's own executor the check runs in the background: the window says
    // that it runs and stays usable; a checker that never ends is stopped at the time limit
    // and the window says so in Japanese. The checker here is a script of this test.
    void realExecutorKeepsTheWindowUsable_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("finalStatus");
        QTest::addColumn<QString>("messagePart");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("check finishes") << "sleep 0.3" << QStringLiteral("チェックが終わりました。") << QString() << 30000;
        QTest::newRow("check never ends") << "sleep 60" << QStringLiteral("時間内に終わらなかったため打ち切りました。")
                                          << QStringLiteral("打ち切りました") << 1000;
        QTest::newRow("check talks far past the kept output") << "head -c 30000000 /dev/zero"
                                                              << QStringLiteral("チェックが終わりました。") << QString() << 30000;
    }
    void realExecutorKeepsTheWindowUsable()
    {
        QFETCH(QString, script);
        QFETCH(QString, finalStatus);
        QFETCH(QString, messagePart);
        QFETCH(int, limitMs);
        QTemporaryDir bin;
        QFile checker(bin.filePath(QStringLiteral("scanreg")));
        QVERIFY(checker.open(QIODevice::WriteOnly));
        checker.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        checker.close();
        QVERIFY(checker.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

        レジストリ &w = open();
        auto real = std::make_shared<ShellCmdExec>();
        real->setTimeLimit(limitMs);
        state().objCmdExec = real;
        QTest::mouseClick(w.チェックボタン, Qt::LeftButton);
        qputenv("PATH", path);
        // Back from the click at once, with the run still going.
        QCOMPARE(w.状態ラベル->text(), QStringLiteral("レジストリをチェックしています…"));
        QVERIFY(!w.チェックボタン->isEnabled());
        QVERIFY(!w.再構築ボタン->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.チェックボタン->isEnabled(), limitMs + 15000);
        QCOMPARE(w.状態ラベル->text(), finalStatus);
        QVERIFY(w.再構築ボタン->isEnabled());
        if (messagePart.isEmpty()) {
            QVERIFY(f.fake->questions.isEmpty());
        } else {
            QCOMPARE(f.fake->questions.size(), 1);
            QVERIFY2(f.fake->questions[0].text.contains(QStringLiteral("チェックを実行できませんでした")),
                     qPrintable(f.fake->questions[0].text));
            QVERIFY2(f.fake->questions[0].text.contains(messagePart), qPrintable(f.fake->questions[0].text));
        }
        QVERIFY(f.fake->endStatuses.isEmpty());
    }

    // An executor that cannot be created is reported when the window opens; the window
    // opens with working buttons and the shared executor stays what it was.
    void executorCannotBeCreated()
    {
        const auto before = state().objCmdExec;
        RecordingCmdExec::installFailing();
        レジストリ &w = open();
        QVERIFY(w.isVisible());
        QCOMPARE(f.fake->questions.size(), 1);
        QVERIFY(f.fake->questions.first().text.contains(QStringLiteral("作成できませんでした")));
        QCOMPARE(state().objCmdExec, before);
        QVERIFY(w.チェックボタン->isEnabled());
        QVERIFY(w.再構築ボタン->isEnabled());
    }

    // No executor at all: a check says so and leaves the buttons working.
    void checkWithoutExecutor()
    {
        レジストリ &w = open();
        state().objCmdExec.reset();
        QTest::mouseClick(w.チェックボタン, Qt::LeftButton);
        QCOMPARE(f.fake->questions.size(), 1);
        QVERIFY(w.チェックボタン->isEnabled());
        QVERIFY(w.再構築ボタン->isEnabled());
    }

    void openingTwiceMakesTwoExecutors()
    {
        open();
        windowSwitching::registryWindowOrNull()->close();
        flushDeletes();
        windowSwitching::showRegistryWindow();
        QCOMPARE(exec.created.size(), std::size_t(2));
        QCOMPARE(state().objCmdExec.get(), exec.created.back().get());
        QCOMPARE(exec.log, (QStringList{QStringLiteral("Sync=1"), QStringLiteral("Sync=1")}));
        exec.log.clear();
        QTest::mouseClick(windowSwitching::registryWindowOrNull()->チェックボタン, Qt::LeftButton);
        QCOMPARE(exec.log, run(QStringLiteral(" scanreg")));
    }

    void hardCopy_data()
    {
        QTest::addColumn<bool>("dialogOk");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("prints");
        QTest::newRow("dialog ok, question ok") << true << int(Answer::Ok) << true;
        QTest::newRow("dialog cancelled still asks") << false << int(Answer::Ok) << true;
        QTest::newRow("question cancelled") << true << int(Answer::Cancel) << false;
    }

    void hardCopy()
    {
        QFETCH(bool, dialogOk);
        QFETCH(int, answer);
        QFETCH(bool, prints);
        レジストリ &w = open();
        const int shownBefore = int(f.fake->modalDialogs.count(QStringLiteral("印刷中")));
        state().intAnswer = 0;
        f.fake->printDialogAnswers = {dialogOk};
        f.fake->answers = {answer};
        w.mnuハードコピー->trigger();
        QCOMPARE(f.fake->printDialogFlags, QList<int>{0});
        QCOMPARE(f.fake->questions.size(), 1);
        const FakePlatform::Question &q = f.fake->questions.first();
        QCOMPARE(q.text, QStringLiteral("レジストリー適正化ウインドウを印刷しますか？"));
        QCOMPARE(q.title, QStringLiteral("印刷"));
        QCOMPARE(q.buttons, Buttons::OkCancel);
        QCOMPARE(q.icon, MessageIcon::Question);
        QCOMPARE(state().intAnswer, std::int16_t(0));
        QCOMPARE(f.fake->widgetImagesPrinted, prints ? 1 : 0);
        QCOMPARE(int(f.fake->modalDialogs.count(QStringLiteral("印刷中"))), shownBefore + (prints ? 1 : 0));
    }
};

QTEST_MAIN(TestRegistryWindow)
#include "test_registry_window.moc"

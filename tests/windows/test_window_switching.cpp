// Switching between the main, version and registry windows, the exit commands, and the sub-command settings window.
#include "support/fixtures.h"
#include "window_test_support.h"

#include "app/window_switching.h"
#include "components/ping/ping_control.h"
#include "platform/install_layout.h"
#include "shell/print_progress.h"
#include "windows/registry_window.h"
#include "windows/subcommand_window.h"
#include "windows/version_window.h"
#include "shell/style.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts windows by identity: a window seen for the first time gets a mark.
int markNew(QWidget *window, int &count)
{
    if (window && !window->property("seenByTest").isValid()) {
        window->setProperty("seenByTest", true);
        ++count;
    }
    return count;
}

// The next widget that Tab moves the focus to.
QWidget *nextTabStop(QWidget *from)
{
    QWidget *w = from->nextInFocusChain();
    while (w != from && !(w->focusPolicy() & Qt::TabFocus))
        w = w->nextInFocusChain();
    return w;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestWindowSwitching : public QObject {
    Q_OBJECT

    AuxiliaryWindowFixture fixture;
    MainWindowFixture &f = fixture.f;
    RecordingCmdExec::Shared &exec = fixture.exec;

    QString ntPath() const { return state().strAppPath + QDir::separator() + QStringLiteral("nt.txt"); }

    void step(const QString &name)
    {
        frmフォルダビュア *main = openMainWindow();
        if (name == QLatin1String("mainToRegistry"))
            main->mnuレジストリ->trigger();
        else if (name == QLatin1String("mainToVersion"))
            main->mnuバージョン情報->trigger();
        else if (name == QLatin1String("registryBack"))
            windowSwitching::registryWindowOrNull()->mnuロマリス->trigger();
        else if (name == QLatin1String("registryToVersion"))
            windowSwitching::registryWindowOrNull()->mnuバージョン情報->trigger();
        else if (name == QLatin1String("versionBack"))
            windowSwitching::versionWindowOrNull()->mnuネットワークテスター->trigger();
        else if (name == QLatin1String("versionToRegistry"))
            windowSwitching::versionWindowOrNull()->mnuレジストリチェッカー->trigger();
        else if (name == QLatin1String("closeVersion"))
            windowSwitching::versionWindowOrNull()->close();
        else if (name == QLatin1String("closeRegistry"))
            windowSwitching::registryWindowOrNull()->close();
        else if (name == QLatin1String("closeMain"))
            main->close();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + name));
        flushDeletes();
    }

private Q_SLOTS:

    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void switching_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("versionOpen");
        QTest::addColumn<bool>("registryOpen");
        QTest::addColumn<bool>("registryItem");
        QTest::addColumn<bool>("versionItem");
        QTest::addColumn<int>("versionWindows");
        QTest::addColumn<int>("mainWindows");

        QTest::newRow("to registry hides its item") << QStringList{"mainToRegistry"} << false << true << false << true << 0 << 1;
        QTest::newRow("to version hides its item") << QStringList{"mainToVersion"} << true << false << true << false << 1 << 1;
        QTest::newRow("registry back shows the item") << QStringList{"mainToRegistry", "registryBack"} << false << false << true << true << 0 << 1;
        QTest::newRow("version back shows the item") << QStringList{"mainToVersion", "versionBack"} << false << false << true << true << 1 << 1;
        QTest::newRow("cross registry to version leaves the items")
            << QStringList{"mainToRegistry", "registryToVersion"} << true << false << false << true << 1 << 1;
        QTest::newRow("item brings the open version window to the front")
            << QStringList{"mainToRegistry", "registryToVersion", "mainToVersion"} << true << false << false << false << 1 << 1;
        QTest::newRow("version back after the cross")
            << QStringList{"mainToRegistry", "registryToVersion", "mainToVersion", "versionBack"} << false << false << false << true << 1 << 1;
        QTest::newRow("registry reached through the version window, then back")
            << QStringList{"mainToRegistry", "registryToVersion", "mainToVersion", "versionBack", "mainToVersion",
                           "versionToRegistry", "registryBack"}
            << false << false << true << false << 2 << 1;
        QTest::newRow("cross version to registry leaves the items")
            << QStringList{"mainToVersion", "versionToRegistry"} << false << true << true << false << 1 << 1;
        QTest::newRow("closing the version window through its frame keeps the item hidden")
            << QStringList{"mainToVersion", "closeVersion"} << false << false << true << false << 1 << 1;
        QTest::newRow("closing the registry window through its frame keeps the item hidden")
            << QStringList{"mainToRegistry", "closeRegistry"} << false << false << false << true << 0 << 1;
        QTest::newRow("a closed version window is created anew")
            << QStringList{"mainToVersion", "closeVersion", "mainToRegistry", "registryToVersion"} << true << false << false << false << 2 << 1;
        QTest::newRow("version back with the main window closed opens a new one")
            << QStringList{"mainToVersion", "closeMain", "versionBack"} << false << false << true << true << 1 << 2;
        QTest::newRow("registry back with the main window closed opens a new one")
            << QStringList{"mainToRegistry", "closeMain", "registryBack"} << false << false << true << true << 0 << 2;
    }

    void switching()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, versionOpen);
        QFETCH(bool, registryOpen);
        QFETCH(bool, registryItem);
        QFETCH(bool, versionItem);
        QFETCH(int, versionWindows);
        QFETCH(int, mainWindows);

        int versionCount = 0;
        int mainCount = 0;
        markNew(openMainWindow(), mainCount);
        for (const QString &name : steps) {
            step(name);
            if (QTest::currentTestFailed())
                return;
            markNew(windowSwitching::versionWindowOrNull(), versionCount);
            if (openMainWindow() && openMainWindow()->isVisible())
                markNew(openMainWindow(), mainCount);
            // No command of any window shows the sub-command button.
            if (frmフォルダビュア *main = openMainWindow())
                QVERIFY(main->cmdサブコマンド->isHidden());
        }

        frmフォルダビュア *main = openMainWindow();
        QVERIFY(main);
        QVERIFY(main->isVisible());
        QCOMPARE(main->windowTitle(), QStringLiteral("ロマリス３．０－テキスト"));
        QCOMPARE(windowSwitching::versionWindowOrNull() != nullptr, versionOpen);
        QCOMPARE(windowSwitching::registryWindowOrNull() != nullptr, registryOpen);
        QCOMPARE(main->mnuレジストリ->isVisible(), registryItem);
        QCOMPARE(main->mnuバージョン情報->isVisible(), versionItem);
        QCOMPARE(versionCount, versionWindows);
        QCOMPARE(mainCount, mainWindows);
        // Only the open windows are left: closed ones are destroyed.
        int topLevel = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (!w->parentWidget() && qobject_cast<QMainWindow *>(w))
                ++topLevel;
        QCOMPARE(topLevel, 1 + int(versionOpen) + int(registryOpen));
        QVERIFY(f.fake->endStatuses.isEmpty());
    }

    // A main window opened anew by a back command composes its line only from what its
    // own selectors show: the parts the closed window had chosen are gone with it.
    void reopenedMainWindowStartsWithEmptyParts()
    {
        chooseItem(f.window->コマンド選択, QStringLiteral("ping"));
        const QString freshLine = f.window->txtURL->text();
        chooseItem(f.window->ホスト名選択, QStringLiteral("www"));
        chooseItem(f.window->属性名選択, QStringLiteral("co"));
        chooseItem(f.window->国名選択, QStringLiteral("jp"));
        QVERIFY(f.window->txtURL->text() != freshLine);
        const QString fixedBefore = state().strVersion + state().strExePath + state().strPingVer;

        step(QStringLiteral("mainToVersion"));
        step(QStringLiteral("closeMain"));
        step(QStringLiteral("versionBack"));
        frmフォルダビュア *fresh = openMainWindow();
        QVERIFY(fresh && fresh->isVisible());
        QVERIFY(state().strHostPart.isEmpty() && state().strAttrPart.isEmpty() && state().strCountryPart.isEmpty());
        QCOMPARE(state().strVersion + state().strExePath + state().strPingVer, fixedBefore);
        chooseItem(fresh->コマンド選択, QStringLiteral("ping"));
        QCOMPARE(fresh->txtURL->text(), freshLine);
    }

    // Both switch targets are real top-level windows without an owner, shown modeless.
    void auxiliaryWindowsAreModelessWithoutOwner()
    {
        f.window->mnuバージョン情報->trigger();
        f.window->mnuレジストリ->trigger();
        for (QWidget *w : {static_cast<QWidget *>(windowSwitching::versionWindowOrNull()),
                           static_cast<QWidget *>(windowSwitching::registryWindowOrNull())}) {
            QVERIFY(w);
            QVERIFY(w->isVisible());
            QVERIFY(!w->parentWidget());
            QVERIFY(!w->isModal());
            QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        }
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(f.window->isEnabled());
    }

    void mainExitYes_data()
    {
        QTest::addColumn<QString>("viewerText");
        QTest::addColumn<QByteArray>("fileBytes");
        QTest::newRow("empty viewer writes an empty file") << QString() << QByteArray();
        QTest::newRow("the viewer's text as UTF-8 with CR LF")
            << QStringLiteral("テスト日：平成15年\r\n２行目")
            << QStringLiteral("テスト日：平成15年\r\n２行目").toUtf8();
    }

    void mainExitYes()
    {
        QFETCH(QString, viewerText);
        QFETCH(QByteArray, fileBytes);
        writeFile(ntPath(), "an earlier run");
        f.window->rtf結果表示->setText(viewerText);
        f.fake->answers = {Answer::Yes};
        f.fake->onQuestion = [&](const FakePlatform::Question &) {
            // Nothing is written before the answer.
            QCOMPARE(readFile(ntPath()), QByteArray("an earlier run"));
        };
        f.window->mnu終了->trigger();

        QCOMPARE(f.fake->questions.size(), 1);
        const FakePlatform::Question &q = f.fake->questions.first();
        QCOMPARE(q.text, QStringLiteral("結果を仮保存して終了しますか？"));
        QCOMPARE(q.title, QStringLiteral("ロマリス３．０の保存"));
        QCOMPARE(q.buttons, Buttons::YesNoCancel);
        QCOMPARE(q.icon, MessageIcon::Question);
        QCOMPARE(state().intAnswer, std::int16_t(Answer::Yes));
        QCOMPARE(readFile(ntPath()), fileBytes);
        QCOMPARE(f.fake->endStatuses, QList<int>{0});
    }

    // Installed under a prefix (as under /usr, which an ordinary user cannot write), the
    // program keeps nt.txt in the user's data folder and writes nothing beside itself.
    void mainExitYesInstalledWritesToTheDataFolder()
    {
        QStandardPaths::setTestModeEnabled(true);
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        const QString pages = bin + QLatin1Char('/') + installLayout::dataDirFromBin();
        QVERIFY(QDir().mkpath(pages));
        writeFile(pages + QStringLiteral("/start.html"), "<p>start</p>");
        f.fake->info.directory = bin;
        共通変数宣言::アプリケーション情報設定();
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir(dataFolder).removeRecursively();

        f.window->rtf結果表示->setText(QStringLiteral("インストール版の結果"));
        f.fake->answers = {Answer::Yes};
        f.window->mnu終了->trigger();

        QCOMPARE(f.fake->questions.size(), 1);
        QCOMPARE(readFile(dataFolder + QStringLiteral("/nt.txt")), QStringLiteral("インストール版の結果").toUtf8());
        QVERIFY(!QFile::exists(bin + QStringLiteral("/nt.txt")));
        QCOMPARE(f.fake->endStatuses, QList<int>{0});
        QDir(dataFolder).removeRecursively();
    }

    void mainExitNoLeavesTheFile()
    {
        writeFile(ntPath(), "kept");
        f.window->rtf結果表示->setText(QStringLiteral("新しい結果"));
        f.fake->answers = {Answer::No};
        f.window->mnu終了->trigger();
        QCOMPARE(state().intAnswer, std::int16_t(Answer::No));
        QCOMPARE(readFile(ntPath()), QByteArray("kept"));
        QCOMPARE(f.fake->endStatuses, QList<int>{0});
    }

    void mainExitCancelChangesNothing_data()
    {
        QTest::addColumn<bool>("closedWithoutChoice");
        QTest::newRow("cancel") << false;
        QTest::newRow("box closed") << true;
    }

    void mainExitCancelChangesNothing()
    {
        QFETCH(bool, closedWithoutChoice);
        writeFile(ntPath(), "kept");
        f.window->mnuバージョン情報->trigger();
        f.window->rtf結果表示->setText(QStringLiteral("結果"));
        if (!closedWithoutChoice)
            f.fake->answers = {Answer::Cancel};
        f.window->mnu終了->trigger();
        flushDeletes();
        QCOMPARE(state().intAnswer, std::int16_t(Answer::Cancel));
        QCOMPARE(readFile(ntPath()), QByteArray("kept"));
        QCOMPARE(f.window->rtf結果表示->text(), QStringLiteral("結果"));
        QVERIFY(f.window->isVisible());
        QVERIFY(windowSwitching::versionWindowOrNull());
        QVERIFY(!f.window->mnuバージョン情報->isVisible());
        QVERIFY(f.fake->endStatuses.isEmpty());
    }

    void mainExitUnwritableKeepsRunning_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("directory missing") << QStringLiteral("missing");
        QTest::newRow("directory is a regular file") << QStringLiteral("file");
    }

    // The application directory cannot take nt.txt (even for root): the user is told,
    // the program goes on and the results are still there.
    void mainExitUnwritableKeepsRunning()
    {
        QFETCH(QString, kind);
        QTemporaryDir scratch;
        QString directory = scratch.filePath(QStringLiteral("gone/deeper"));
        if (kind == QLatin1String("file")) {
            directory = scratch.filePath(QStringLiteral("plain-file"));
            writeFile(directory, "not a directory");
        }
        f.fake->info.directory = directory;
        共通変数宣言::アプリケーション情報設定();
        QCOMPARE(state().strAppPath, directory);

        f.window->rtf結果表示->setText(QStringLiteral("大事な結果"));
        f.fake->answers = {Answer::Yes};
        f.window->mnu終了->trigger();

        QCOMPARE(f.fake->questions.size(), 2);
        const FakePlatform::Question &message = f.fake->questions.at(1);
        QVERIFY2(message.text.contains(QStringLiteral("保存できなかった")), qPrintable(message.text));
        QCOMPARE(message.buttons, Buttons::Ok);
        QVERIFY(f.fake->endStatuses.isEmpty());
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.window->rtf結果表示->text(), QStringLiteral("大事な結果"));
        QVERIFY(!QFile::exists(ntPath()));
    }

    void registryExit_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("yes") << int(Answer::Yes) << true;
        QTest::newRow("no") << int(Answer::No) << true;
        QTest::newRow("cancel") << int(Answer::Cancel) << false;
    }

    void registryExit()
    {
        QFETCH(int, answer);
        QFETCH(bool, ends);
        f.window->mnuレジストリ->trigger();
        f.window->rtf結果表示->setText(QStringLiteral("結果"));
        const QStringList filesBefore = QDir(state().strAppPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        state().intAnswer = 0;
        f.fake->answers = {answer};
        windowSwitching::registryWindowOrNull()->mnu終了->trigger();

        QCOMPARE(f.fake->questions.size(), 1);
        const FakePlatform::Question &q = f.fake->questions.first();
        QCOMPARE(q.text, QStringLiteral("ロマリスの結果ビュアの内容を過去ログに保存して終了しますか？"));
        QCOMPARE(q.title, QStringLiteral("ロマリスの終了"));
        QCOMPARE(q.buttons, Buttons::YesNoCancel);
        QCOMPARE(q.icon, MessageIcon::Question);
        QCOMPARE(state().intAnswer, std::int16_t(0));
        QCOMPARE(f.fake->endStatuses, ends ? QList<int>{0} : QList<int>{});
        QCOMPARE(QDir(state().strAppPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
        if (!ends)
            QVERIFY(windowSwitching::registryWindowOrNull());
    }

    void versionExitEndsWithoutAsking()
    {
        f.window->mnuバージョン情報->trigger();
        const QStringList filesBefore = QDir(state().strAppPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        windowSwitching::versionWindowOrNull()->mnuHCL終了->trigger();
        QVERIFY(f.fake->questions.isEmpty());
        QCOMPARE(f.fake->endStatuses, QList<int>{0});
        QCOMPARE(QDir(state().strAppPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
    }

    void subcommandWindowChangesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("設定") << QStringLiteral("cmd設定");
        QTest::newRow("キャンセル") << QStringLiteral("cmdキャンセル");
    }

    void subcommandWindowChangesNothing()
    {
        QFETCH(QString, button);
        QVERIFY(f.window->cmdサブコマンド->isHidden());
        f.window->txtURL->setText(QStringLiteral("ping 127.0.0.1"));
        const QStringList before = stateSnapshot();
        const int timeoutBefore = f.window->pinPingコントロール2->Timeout();
        const QString statusBefore = f.window->statusLine();

        f.window->cmdサブコマンド->click();
        frmサブコマンド設定 *settings = subcommandSettings::windowOrNull();
        QVERIFY(settings);
        QCOMPARE(settings->objectName(), QStringLiteral("frmサブコマンド設定"));
        QCOMPARE(settings->windowTitle(), QStringLiteral("ロマリスサブコマンド設定"));
        QVERIFY(settings->isVisible());
        QVERIFY(!settings->parentWidget());
        QVERIFY(!settings->isModal());
        QVERIFY(!QApplication::activeModalWidget());

        // A second click shows the same window.
        settings->setProperty("seenByTest", true);
        f.window->cmdサブコマンド->click();
        QCOMPARE(subcommandSettings::windowOrNull(), settings);
        QVERIFY(settings->property("seenByTest").toBool());

        settings->sldタイムアウト設定->setFocus();
        QTest::keyClick(settings->sldタイムアウト設定, Qt::Key_Up);
        QTest::keyClick(settings->sldタイムアウト設定, Qt::Key_Up);
        QCOMPARE_NE(settings->sldタイムアウト設定->value(), 1);
        QTest::keyClicks(settings->Text1, QStringLiteral("3"));
        QCOMPARE(settings->Text1->text(), QStringLiteral("3"));
        QTest::mouseClick(settings->findChild<QPushButton *>(button), Qt::LeftButton);
        flushDeletes();

        QVERIFY(!subcommandSettings::windowOrNull());
        QCOMPARE(stateSnapshot(), before);
        QCOMPARE(f.window->pinPingコントロール2->Timeout(), timeoutBefore);
        QCOMPARE(f.window->statusLine(), statusBefore);
        QCOMPARE(f.window->txtURL->text(), QStringLiteral("ping 127.0.0.1"));
        QVERIFY(f.window->cmdサブコマンド->isHidden());

        // The next opening starts from the design state again.
        f.window->cmdサブコマンド->click();
        settings = subcommandSettings::windowOrNull();
        QVERIFY(settings);
        QVERIFY(!settings->property("seenByTest").isValid());
        QCOMPARE(settings->sldタイムアウト設定->value(), 1);
        QVERIFY(settings->Text1->text().isEmpty());
    }

    void subcommandWindowDesign()
    {
        frmサブコマンド設定 &w = subcommandSettings::show();
        QCOMPARE(w.sldタイムアウト設定->orientation(), Qt::Vertical);
        QCOMPARE(w.sldタイムアウト設定->minimum(), 1);
        QCOMPARE(w.sldタイムアウト設定->maximum(), 5);
        QCOMPARE(w.cmd設定->text(), QStringLiteral("設定"));
        QCOMPARE(w.cmdキャンセル->text(), QStringLiteral("キャンセル"));
        QCOMPARE(w.Label1->text(), QStringLiteral("タイムアウト時間設定"));
        QCOMPARE(w.Label1->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(w.cmd設定->geometry(), QRect(twips(2640), twips(1560), twips(975), twips(495)));
        QCOMPARE(w.Text1->geometry(), QRect(twips(1200), twips(840), twips(615), twips(375)));
        QCOMPARE(w.size(), QSize(twips(5085), twips(2115)));
        // Tab order: slider, 設定, キャンセル, text box.
        QCOMPARE(nextTabStop(w.sldタイムアウト設定), w.cmd設定);
        QCOMPARE(nextTabStop(w.cmd設定), w.cmdキャンセル);
        QCOMPARE(nextTabStop(w.cmdキャンセル), w.Text1);
    }
};

QTEST_MAIN(TestWindowSwitching)
#include "test_window_switching.moc"

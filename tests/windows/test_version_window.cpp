// The version information window: stamp texts, report texts, load sequence with and without the executor, clipboard report, hard copy and printed report.
#include "support/fixtures.h"
#include "window_test_support.h"

#include "app/window_switching.h"
#include "platform/era_stamp.h"
#include "shell/print_progress.h"
#include "windows/version_reports.h"
#include "windows/version_window.h"
#include "shell/style.h"

#include <QTimeZone>
#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

namespace {

// The text of a PDF, one entry per non-empty line, each trimmed.
QStringList pdfLines(const QString &path)
{
    // Runs pdftotext in layout mode with UTF-8 output and sends the text to standard output ("-"),
    // so nothing is written beside the PDF; the tool must be found on PATH.
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                                             QStringLiteral("-")});
    // A tool that runs past 30 seconds or exits non-zero gives a single marker line, so the
    // comparison in printedReport fails showing that marker instead of an empty list.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return {QStringLiteral("<pdftotext failed>")};
    QStringList lines;
    // Layout mode pads columns and leaves blank lines; splitting on newlines, trimming and
    // dropping empty lines keeps only printed text. This is why the expected list in printedReport
    // has no empty entries although versionPrintLines returns two.
    for (const QString &line : QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines << trimmed;
    }
    return lines;
}

// Applies NFKC to each line so full-width and compatibility characters compare equal to their
// plain forms, for example "Ｖｅｒ．" becomes "Ver.". It is applied to both the PDF text and the
// expected lines so neither side keeps a form the other lacks.
QStringList normalised(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << line.normalized(QString::NormalizationForm_KC);
    return out;
}

// Reads the label's own palette: a colour set on the label shows here, while an untouched label
// reports the application default that design compares against.
QColor textColour(const QLabel *label)
{
    return label->palette().color(QPalette::WindowText);
}

} // namespace

// f and exec are references into the fixture, giving tests direct access to the main-window
// fixture and to the recording executor whose log, failure step and created instances the tests
// inspect.
class TestVersionWindow : public QObject {
    Q_OBJECT

    AuxiliaryWindowFixture fixture;
    MainWindowFixture &f = fixture.f;
    RecordingCmdExec::Shared &exec = fixture.exec;

    // Opens the window as a user would, through the main window's menu action, then dereferences
    // the lookup; callers assume the trigger left a version window open.
    バージョン情報 &open()
    {
        f.window->mnuバージョン情報->trigger();
        return *windowSwitching::versionWindowOrNull();
    }

    // close() alone leaves the object alive until deferred deletes run; flushDeletes processes
    // them so the lookup is null, and only then does showVersionWindow build a new window that
    // runs its load sequence again.
    void reopen()
    {
        windowSwitching::versionWindowOrNull()->close();
        flushDeletes();
        QVERIFY(!windowSwitching::versionWindowOrNull());
        windowSwitching::showVersionWindow();
    }

private Q_SLOTS:

    // QTest calls init and cleanup around each test function and each data row, so every row opens
    // its window on a newly set-up fixture.
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    // The rows pin era boundaries and twelve-hour rendering: 0:00:09 shows as 午前 12 and 12:30 as
    // 午後 12, the era changes between 2019-04-30 and 2019-05-01, and a first era year is written as
    // the digit 1.
    void stampTexts_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("afternoon") << QDateTime(QDate(2003, 3, 5), QTime(15, 4, 5)) << QStringLiteral("平成15年3月5日水曜日")
                                   << QStringLiteral("午後 3:04:05");
        QTest::newRow("midnight") << QDateTime(QDate(2003, 3, 6), QTime(0, 0, 9)) << QStringLiteral("平成15年3月6日木曜日")
                                  << QStringLiteral("午前 12:00:09");
        QTest::newRow("noon") << QDateTime(QDate(2003, 3, 6), QTime(12, 30, 0)) << QStringLiteral("平成15年3月6日木曜日")
                              << QStringLiteral("午後 12:30:00");
        QTest::newRow("morning, one digit hour") << QDateTime(QDate(2026, 12, 12), QTime(9, 59, 59))
                                                 << QStringLiteral("令和8年12月12日土曜日") << QStringLiteral("午前 9:59:59");
        QTest::newRow("first year of an era in digits") << QDateTime(QDate(2019, 5, 1), QTime(10, 0, 0))
                                                         << QStringLiteral("令和1年5月1日水曜日") << QStringLiteral("午前 10:00:00");
        QTest::newRow("last day of the era before") << QDateTime(QDate(2019, 4, 30), QTime(23, 59, 59))
                                                     << QStringLiteral("平成31年4月30日火曜日") << QStringLiteral("午後 11:59:59");
        QTest::newRow("first day of Heisei") << QDateTime(QDate(1989, 1, 8), QTime(8, 0, 0)) << QStringLiteral("平成1年1月8日日曜日")
                                             << QStringLiteral("午前 8:00:00");
        // This row carries a one-hour offset yet expects the same texts as the afternoon row, so
        // the formatters use the stored wall-clock fields without converting to the local zone.
        QTest::newRow("local time as read, zone ignored")
            << QDateTime(QDate(2003, 3, 5), QTime(15, 4, 5), Qt::OffsetFromUTC, 3600) << QStringLiteral("平成15年3月5日水曜日")
            << QStringLiteral("午後 3:04:05");
    }

    void stampTexts()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, date);
        QFETCH(QString, time);
        // Date and time are formatted separately; the reports join them with no separator, as
        // reportTexts shows.
        QCOMPARE(eraDateText(when), date);
        QCOMPARE(timeText(when), time);
    }

    void reportTexts()
    {
        // The last argument is the line separator, here CRLF; none follows the final line, and JST
        // is appended straight after the time text.
        QCOMPARE(versionClipboardText(QStringLiteral("Ver. 2. 3 11"), QStringLiteral("1.0.0"),
                                      QStringLiteral("平成15年3月5日水曜日"), QStringLiteral("午後 3:04:05"),
                                      QStringLiteral("\r\n")),
                 QStringLiteral("＝＝ロマリス　バージョン情報＝＝\r\nバージョン：Ver. 2. 3 11\r\n"
                                "ＡＴＬＤｏｓ　バージョン：1.0.0\r\n印刷日：平成15年3月5日水曜日午後 3:04:05JST"));

        VersionPrintData data;
        data.title = QStringLiteral("ロマリス３．０");
        data.strVersion = QStringLiteral("Ver. 2. 3 11");
        data.copyright = QStringLiteral("著作者");
        data.directory = QStringLiteral("/opt/romaris");
        data.baseName = QStringLiteral("romaris3");
        data.atlDosVersion = QStringLiteral("1.0.0");
        data.dateText = QStringLiteral("平成15年3月5日水曜日");
        data.timeText = QStringLiteral("午後 3:04:05");
        // Eleven lines: asterisk rows at both ends, empty lines second and tenth, and the program
        // location at index 6, built by joining directory and base name with a slash.
        QCOMPARE(versionPrintLines(data),
                 (QStringList{QStringLiteral("＊＊＊"), QString(), QStringLiteral("アプリケーションデータ"),
                              QStringLiteral("アプリケーション名：ロマリス３．０"),
                              QStringLiteral("バージョン番号：Ver.Ver. 2. 3 11"), QStringLiteral("著作権者：著作者"),
                              QStringLiteral("プログラムの場所：/opt/romaris/romaris3"),
                              QStringLiteral("ＡＴＬＤｏｓ．ＤＬＬ　Ｖｅｒ．1.0.0"),
                              QStringLiteral("データ出力日時:平成15年3月5日水曜日午後 3:04:05JST"), QString(),
                              QStringLiteral("＊＊＊")}));
        // With the root directory the join gives "//romaris3"; printedReport checks the same text
        // on paper.
        data.directory = QStringLiteral("/");
        QCOMPARE(versionPrintLines(data).at(6), QStringLiteral("プログラムの場所：//romaris3"));
    }

    void design()
    {
        バージョン情報 &w = open();
        QCOMPARE(w.objectName(), QStringLiteral("バージョン情報"));
        QCOMPARE(w.windowTitle(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
        // twips converts the form's twip units to pixels; every size and position here is stated
        // in twips so the checks follow whatever conversion twips applies.
        QCOMPARE(w.クライアント領域->size(), QSize(twips(8130), twips(5880)));
        struct Expected {
            QLabel *label;
            const char16_t *name;
            int left, top;
            const char16_t *tooltip;
            QColor colour;
        };
        const QColor defaultColour = QApplication::palette().color(QPalette::WindowText);
        // Each row checks name, placement under the client area, position, tool tip and text
        // colour; an empty tool tip means none is set, and defaultColour marks a label whose
        // colour was left alone.
        const Expected rows[] = {
            {w.タイトル, u"タイトル", 120, 120, u"ソフト名", QColor(255, 128, 0)},
            {w.バージョン番号, u"バージョン番号", 120, 600, u"バージョン情報", defaultColour},
            {w.対応基本ソフトタイトル, u"対応基本ソフトタイトル", 120, 960, u"対応ＯＳ", QColor(255, 0, 0)},
            {w.OS, u"OS", 1320, 1560, u"ＯＳ名", QColor(0, 0, 255)},
            {w.著作権, u"著作権", 120, 1800, u"著作権", QColor(192, 64, 0)},
            {w.稼働情報, u"稼働情報", 120, 2880, u"", defaultColour},
            {w.実行ファイルの場所, u"実行ファイルの場所", 120, 3240, u"", defaultColour},
            {w.パス, u"パス", 0, 3600, u"実行ファイルがある場所", defaultColour},
            {w.DLL, u"DLL", 120, 4320, u"", defaultColour},
            {w.ATLDosVER表示, u"ATLDosVER表示", 120, 4680, u"", QColor(0, 0, 255)},
            {w.ATLDos著作権情報, u"ATLDos著作権情報", 120, 5040, u"", QColor(0, 0, 255)},
            {w.lblPingocxバージョン情報, u"lblPingocxバージョン情報", 240, 5400, u"", QColor(0, 0, 255)},
        };
        for (const Expected &row : rows) {
            const QString name = QString::fromUtf16(row.name);
            QCOMPARE(row.label->objectName(), name);
            // findChild searches recursively and returns the first match, so equality shows the
            // first child with that name under the client area is this very label.
            QCOMPARE(w.クライアント領域->findChild<QLabel *>(name), row.label);
            QCOMPARE(row.label->pos(), QPoint(twips(row.left), twips(row.top)));
            QCOMPARE(row.label->toolTip(), QString::fromUtf16(row.tooltip));
            QCOMPARE(textColour(row.label), row.colour);
        }
        QVERIFY(w.タイトル->font().bold());
        // パス sits at x 0, spans the full client width and has a frame, unlike the other labels.
        QCOMPARE(w.パス->width(), w.クライアント領域->width());
        QVERIFY(w.パス->frameShape() != QFrame::NoFrame);
        QCOMPARE(w.対応基本ソフトタイトル->text(), QStringLiteral("対応基本ソフト："));
        QCOMPARE(w.OS->text(), QStringLiteral("Ｗｉｎｄｏｗｓ９８／９８ＳＥ／ＭＥ＆ＩＥ４．０以降"));
        QCOMPARE(w.稼働情報->text(), QStringLiteral("稼働情報："));
        QCOMPARE(w.実行ファイルの場所->text(), QStringLiteral("実行ファイルの場所"));
        QCOMPARE(w.DLL->text(), QStringLiteral("コントロール"));
        QCOMPARE(w.線->objectName(), QStringLiteral("線"));
        QCOMPARE(w.線->geometry().left(), twips(240));
        // geometry().right() is left + width − 1, so adding one gives the right edge, expected at
        // 8040 twips.
        QCOMPARE(w.線->geometry().right() + 1, twips(8040));
        QCOMPARE(w.印刷ダイアログ.Flags, 0);

        // The menu bar holds one entry; separators are listed as "-" so their positions in the
        // item order are checked along with the item texts.
        QCOMPARE(w.menuBar()->actions().size(), 1);
        QCOMPARE(w.mnuショートカットメニュー->objectName(), QStringLiteral("mnuショートカットメニュー"));
        QCOMPARE(w.mnuショートカットメニュー->title(), QStringLiteral("コントロールメニュー"));
        QStringList items;
        for (QAction *a : w.mnuショートカットメニュー->actions())
            items << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, (QStringList{QStringLiteral("mnuネットワークテスター=ネットワークテスターに切り替える"),
                                     QStringLiteral("mnuレジストリチェッカー=レジストリチェッカーに切り替える"),
                                     QStringLiteral("mnuL1=-"), QStringLiteral("mnuクリップボードに出力=クリップボードに出力"),
                                     QStringLiteral("mnuハードコピー=ハードコピー印刷"),
                                     QStringLiteral("mnuデータ印刷=バージョン情報活字印刷"), QStringLiteral("mnuL2=-"),
                                     QStringLiteral("mnuHCL終了=終了")}));
    }

    void loadWithTheExecutor()
    {
        // Set before opening so the load can place it in the ping label, which is then compared
        // with this exact text.
        state().strPingVer = QStringLiteral("PING.OCX Ver.9");
        バージョン情報 &w = open();
        QCOMPARE(w.タイトル->text(), QStringLiteral("ロマリス３．０"));
        QCOMPARE(w.バージョン番号->text(), QStringLiteral("Ver. 2. 3 11"));
        QCOMPARE(w.著作権->text(), f.fake->info.copyright);
        QCOMPARE(w.パス->text(), f.fake->info.directory + QStringLiteral("/romaris3"));
        QCOMPARE(w.ATLDosVER表示->text(), QStringLiteral("ＡＴＬＤｏｓ．ＤＬＬ　Ｖｅｒ．1.0.0"));
        QCOMPARE(w.ATLDos著作権情報->text(), exec.copyrightText);
        QCOMPARE(w.lblPingocxバージョン情報->text(), QStringLiteral("PING.OCX Ver.9"));
        QCOMPARE(state().versionWindow.intNotInstalled, std::int16_t(0));
        QCOMPARE(exec.created.size(), std::size_t(1));
        QCOMPARE(state().objCmdExec.get(), exec.created.back().get());
        QCOMPARE(exec.log, (QStringList{QStringLiteral("Sync=1"), QStringLiteral("version"), QStringLiteral("Copyright")}));
    }

    // Each opening makes a new executor, the latest is the shared one, and each report
    // asks for the version again.
    void versionReportedAnew()
    {
        open();
        // Changing versionText after the window is open and seeing 2.0.0 in the clipboard shows
        // the report queries the executor again rather than reusing the version read at load.
        exec.versionText = QStringLiteral("2.0.0");
        f.fake->now = QDateTime(QDate(2003, 3, 5), QTime(15, 4, 5), QTimeZone("Asia/Tokyo"));
        windowSwitching::versionWindowOrNull()->mnuクリップボードに出力->trigger();
        // Index 2 of the CRLF-split report is the version line of the executor.
        QCOMPARE(f.fake->clipboard.split(QStringLiteral("\r\n")).at(2), QStringLiteral("ＡＴＬＤｏｓ　バージョン：2.0.0"));
        QCOMPARE(f.fake->clipboardClears, 1);

        exec.versionText = QStringLiteral("3.0.0");
        // Reopening creates a second executor that replaces the shared one; both the label and the
        // stored strATLDosVersion take the version read at this load.
        reopen();
        QCOMPARE(exec.created.size(), std::size_t(2));
        QCOMPARE(state().objCmdExec.get(), exec.created.back().get());
        QCOMPARE(windowSwitching::versionWindowOrNull()->ATLDosVER表示->text(), QStringLiteral("ＡＴＬＤｏｓ．ＤＬＬ　Ｖｅｒ．3.0.0"));
        QCOMPARE(state().versionWindow.strATLDosVersion, QStringLiteral("3.0.0"));
    }

    void loadFailure_data()
    {
        QTest::addColumn<QString>("failIn");
        QTest::addColumn<QString>("versionLabel");
        QTest::addColumn<QString>("copyrightLabel");
        QTest::newRow("executor cannot be created") << QStringLiteral("create") << QString() << QString();
        QTest::newRow("version fails") << QStringLiteral("version") << QString() << QString();
        QTest::newRow("copyright fails after the version is shown")
            << QStringLiteral("Copyright") << QStringLiteral("ＡＴＬＤｏｓ．ＤＬＬ　Ｖｅｒ．1.0.0") << QString();
    }

    void loadFailure()
    {
        QFETCH(QString, failIn);
        QFETCH(QString, versionLabel);
        QFETCH(QString, copyrightLabel);
        // Kept so the creation-failure row can show that the main window's shared executor is left
        // in place.
        const auto mainExecutor = state().objCmdExec;
        if (failIn == QLatin1String("create"))
            RecordingCmdExec::installFailing();
        else
            exec.failIn = failIn;

        バージョン情報 &w = open();
        QVERIFY(w.isVisible());
        // No question box appears: a load failure only sets intNotInstalled to 1, while the fixed
        // labels fill as usual and the ping label keeps its placeholder text.
        QVERIFY(f.fake->questions.isEmpty());
        QCOMPARE(state().versionWindow.intNotInstalled, std::int16_t(1));
        QCOMPARE(w.タイトル->text(), QStringLiteral("ロマリス３．０"));
        QCOMPARE(w.バージョン番号->text(), QStringLiteral("Ver. 2. 3 11"));
        QCOMPARE(w.著作権->text(), f.fake->info.copyright);
        QCOMPARE(w.パス->text(), f.fake->info.directory + QStringLiteral("/romaris3"));
        QCOMPARE(w.ATLDosVER表示->text(), versionLabel);
        QCOMPARE(w.ATLDos著作権情報->text(), copyrightLabel);
        QCOMPARE(w.lblPingocxバージョン情報->text(), QStringLiteral("Ｐｉｎｇｏｃｘバージョン表示"));
        if (failIn == QLatin1String("create"))
            QCOMPARE(state().objCmdExec, mainExecutor);

        w.mnuクリップボードに出力->trigger();
        const QString expected = QStringLiteral("＝＝ロマリス　バージョン情報＝＝\r\nバージョン：Ver. 2. 3 11\r\n"
                                                "ＡＴＬＤｏｓ　バージョン：インストールされていません\r\n"
                                                "印刷日：平成15年3月5日水曜日午後 3:04:05JST");
        QCOMPARE(f.fake->clipboard, expected);
        QVERIFY(f.fake->clipboard.endsWith(QStringLiteral("JST")));

        // The executor works again, but the window keeps treating it as absent.
        RecordingCmdExec::install(&exec);
        exec.failIn.clear();
        reopen();
        バージョン情報 *again = windowSwitching::versionWindowOrNull();
        QVERIFY(again);
        QCOMPARE(state().versionWindow.intNotInstalled, std::int16_t(1));
        QCOMPARE(again->ATLDosVER表示->text(), QStringLiteral("ＡＴＬＤｏｓ．ＤＬＬ　Ｖｅｒ．インストールされていません"));
        again->mnuクリップボードに出力->trigger();
        QCOMPARE(f.fake->clipboard, expected);
    }

    // A version that fails when a report asks for it is reported as not installed; the
    // report goes on.
    void reportWithFailingVersion()
    {
        バージョン情報 &w = open();
        // failIn is set after a successful load, so only the version query made for the report
        // throws; intNotInstalled stayed 0, which separates this per-report fallback from load
        // failure.
        exec.failIn = QStringLiteral("version");
        w.mnuクリップボードに出力->trigger();
        QCOMPARE(f.fake->clipboard.split(QStringLiteral("\r\n")).at(2),
                 QStringLiteral("ＡＴＬＤｏｓ　バージョン：インストールされていません"));
    }

    void hardCopy_data()
    {
        QTest::addColumn<bool>("dialogOk");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("prints");
        // The print dialog's answer does not decide the outcome: a cancelled dialog still prints
        // when the question is answered Ok, while Cancel on the question stops output.
        QTest::newRow("dialog ok, question ok") << true << int(Answer::Ok) << true;
        QTest::newRow("dialog cancelled, question ok") << false << int(Answer::Ok) << true;
        QTest::newRow("question cancelled") << true << int(Answer::Cancel) << false;
    }

    void hardCopy()
    {
        QFETCH(bool, dialogOk);
        QFETCH(int, answer);
        QFETCH(bool, prints);
        バージョン情報 &w = open();
        // Counting against a baseline keeps the check independent of progress windows recorded
        // before this trigger.
        const int shownBefore = int(f.fake->modalDialogs.count(QStringLiteral("印刷中")));
        f.fake->printDialogAnswers = {dialogOk};
        f.fake->answers = {answer};
        w.mnuハードコピー->trigger();
        // The hard copy opens the print dialog with this flags value; the test pins it as given.
        QCOMPARE(f.fake->printDialogFlags, QList<int>{1310724});
        QCOMPARE(f.fake->questions.size(), 1);
        const FakePlatform::Question &q = f.fake->questions.first();
        QCOMPARE(q.text, QStringLiteral("バージョン情報ウインドウを印刷しますか？"));
        QCOMPARE(q.title, QStringLiteral("印刷"));
        QCOMPARE(q.buttons, Buttons::OkCancel);
        QCOMPARE(q.icon, MessageIcon::Question);
        QCOMPARE(state().intAnswer, std::int16_t(answer));
        // Printing yields one widget image, one more progress window and a PDF at the fake
        // printer's path; a cancelled question yields none of them.
        QCOMPARE(f.fake->widgetImagesPrinted, prints ? 1 : 0);
        QCOMPARE(int(f.fake->modalDialogs.count(QStringLiteral("印刷中"))), shownBefore + (prints ? 1 : 0));
        QCOMPARE(QFile::exists(f.fake->pdfPath()), prints);
    }

    // The printed report read back from the PDF, from a program in the root directory.
    void printedReport()
    {
        // Fails instead of skipping when pdftotext is missing, since the whole check reads the PDF
        // back.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "pdftotext is needed");
        f.fake->info.directory = QStringLiteral("/");
        バージョン情報 &w = open();
        const int shownBefore = int(f.fake->modalDialogs.count(QStringLiteral("印刷中")));
        exec.versionText = QStringLiteral("4.5.6");
        f.fake->printDialogAnswers = {false};
        f.fake->answers = {Answer::Ok};
        // The document has ended before the progress window shows.
        bool printedBeforeProgress = false;
        // The zero-delay timer fires once the trigger first runs an event loop; it records whether
        // the active modal widget is the progress window and whether the PDF already has content,
        // so the document must be finished before that window shows.
        QTimer::singleShot(0, [&] {
            printedBeforeProgress = QApplication::activeModalWidget()
                && QApplication::activeModalWidget()->objectName() == QStringLiteral("印刷中")
                && QFileInfo(f.fake->pdfPath()).size() > 0;
        });
        w.mnuデータ印刷->trigger();
        QVERIFY(printedBeforeProgress);

        // A freshly opened window prints the report with dialog flags 0, unlike the hard copy;
        // printedReportFlagsAndCancel shows how an earlier hard copy changes this.
        QCOMPARE(f.fake->printDialogFlags, QList<int>{0});
        QCOMPARE(f.fake->questions.size(), 1);
        QCOMPARE(f.fake->questions.first().text, QStringLiteral("バージョン情報を活字で印刷しますか？"));
        QCOMPARE(f.fake->questions.first().title, QStringLiteral("印刷"));
        QCOMPARE(f.fake->questions.first().buttons, Buttons::OkCancel);
        QCOMPARE(state().intAnswer, std::int16_t(Answer::Ok));
        QCOMPARE(int(f.fake->modalDialogs.count(QStringLiteral("印刷中"))), shownBefore + 1);

        // Text read back from a PDF comes with compatibility forms (radical signs for
        // some kanji, a plain blank for the ideographic space): both sides are compared in
        // their compatibility-normalised form; reportTexts checks the exact texts.
        const QStringList lines = normalised(pdfLines(f.fake->pdfPath()));
        // Nine expected lines, because pdfLines drops the two empty entries that versionPrintLines
        // returns.
        QCOMPARE(lines, normalised(QStringList{QStringLiteral("＊＊＊"), QStringLiteral("アプリケーションデータ"),
                                     QStringLiteral("アプリケーション名：ロマリス３．０"),
                                     QStringLiteral("バージョン番号：Ver.Ver. 2. 3 11"),
                                     QStringLiteral("著作権者：") + f.fake->info.copyright,
                                     QStringLiteral("プログラムの場所：//romaris3"),
                                     QStringLiteral("ＡＴＬＤｏｓ．ＤＬＬ　Ｖｅｒ．4.5.6"),
                                     QStringLiteral("データ出力日時:平成15年3月5日水曜日午後 3:04:05JST"),
                                     QStringLiteral("＊＊＊")}));
    }

    void printerFails_data()
    {
        QTest::addColumn<bool>("hardCopy");
        QTest::newRow("hard copy") << true;
        QTest::newRow("printed report") << false;
    }

    // A printer that cannot print is reported and no progress window pretends otherwise.
    void printerFails()
    {
        QFETCH(bool, hardCopy);
        バージョン情報 &w = open();
        // An output file in a directory that does not exist leaves the printer unable to write,
        // which sends both print commands down their failure path.
        f.fake->printer()->setOutputFileName(QStringLiteral("/nonexistent-directory/out.pdf"));
        const int shownBefore = int(f.fake->modalDialogs.count(QStringLiteral("印刷中")));
        f.fake->answers = {Answer::Ok};
        (hardCopy ? w.mnuハードコピー : w.mnuデータ印刷)->trigger();
        // Said at once, before the question.
        QCOMPARE(f.fake->questions.size(), 1);
        // The one recorded question is the cannot-print message, so the print confirmation was
        // never asked and the progress count stays at the baseline.
        QCOMPARE(f.fake->questions.at(0).text, printing::cannotPrintText());
        QCOMPARE(int(f.fake->modalDialogs.count(QStringLiteral("印刷中"))), shownBefore);
    }

    // The printed report keeps the flags of an earlier hard copy in the same window; a
    // new opening starts without flags. Cancel prints nothing.
    void printedReportFlagsAndCancel()
    {
        バージョン情報 &w = open();
        const int shownBefore = int(f.fake->modalDialogs.count(QStringLiteral("印刷中")));
        // One answer is queued for each command's question, both Cancel.
        f.fake->answers = {Answer::Cancel, Answer::Cancel};
        w.mnuハードコピー->trigger();
        w.mnuデータ印刷->trigger();
        // The printed report reuses the flags the hard copy set earlier in the same window.
        QCOMPARE(f.fake->printDialogFlags, (QList<int>{1310724, 1310724}));
        QCOMPARE(state().intAnswer, std::int16_t(Answer::Cancel));
        QVERIFY(!QFile::exists(f.fake->pdfPath()));
        QCOMPARE(int(f.fake->modalDialogs.count(QStringLiteral("印刷中"))), shownBefore);

        reopen();
        f.fake->answers = {Answer::Cancel};
        windowSwitching::versionWindowOrNull()->mnuデータ印刷->trigger();
        // The new window's printed report is back to flags 0, so the kept flags belong to the
        // window instance, not to shared state.
        QCOMPARE(f.fake->printDialogFlags.last(), 0);
    }
};

// QTEST_MAIN creates the QApplication the windows and fixture need and runs every private slot in
// declaration order.
QTEST_MAIN(TestVersionWindow)
#include "test_version_window.moc"

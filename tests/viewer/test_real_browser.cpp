// Tests of the real browser, the web engine library beside the program, on local files:
// captions, conversions, history ends, folder listings, addresses with spaces, saving and
// printing a page, and the two pages shipped with the program.
#include "support/fixtures.h"

#include "shell/common_state.h"
#include "shell/print_progress.h"
#include "viewer/browser_control.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTemporaryFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

const QString loaded = QStringLiteral("読み込み終了しました");
const QString bodyMarkup = QStringLiteral("<h1>見出し</h1><p>一行目の文</p><p>二行目 <b>太字</b> &amp; 記号</p>");

bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

void spin(int ms)
{
    runUntil([] { return false; }, ms);
}

QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>%1</title></head><body>%2</body></html>")
        .arg(title, body);
}

} // namespace

class TestRealBrowser : public QObject {
    Q_OBJECT

    MainWindowFixture f;

    frmフォルダビュア &w() { return *f.window; }
    QString appFile(const QString &name) const { return state().strAppPath + QDir::separator() + name; }
    BrowserControl *browser() { return w().wbrブラウザ->existingBrowser(); }

    // Marks the status line, runs the step and waits until a page has loaded since.
    bool loadBy(const std::function<void()> &step)
    {
        w().setStatusLine(QStringLiteral("待っています"));
        step();
        return runUntil([&] { return w().statusLine() == loaded; }, 60000);
    }
    bool choose(const QString &view)
    {
        return loadBy([&] { chooseItem(w().imgcboブラウザ切り替え, view); });
    }
    bool open(const QString &path)
    {
        return loadBy([&] {
            w().txtURL->setText(path);
            w().cmdブラウザ読み込み->click();
        });
    }
    // True when nothing loads within a while after the step.
    bool staysStill(const std::function<void()> &step)
    {
        w().setStatusLine(QStringLiteral("変化なし"));
        const QString url = browser()->LocationURL();
        step();
        spin(700);
        return w().statusLine() == QStringLiteral("変化なし") && browser()->LocationURL() == url;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(browserEngineLibraryPath()), qPrintable(browserEngineLibraryPath()));
    }
    void init()
    {
        // The program makes the shared OpenGL context the engine asks for before it loads the
        // engine's library; the engine then has no warning about it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("AA_ShareOpenGLContexts")));
        BrowserHost::setFactory({});
        f.setUp();
        QVERIFY(writeFile(appFile(QStringLiteral("start.html")), page(QStringLiteral("テストの頁"), bodyMarkup)));
    }
    void cleanup() { f.tearDown(); }

    // First of all, while the library is not loaded yet: opening the view selector's list
    // starts loading it in the background and then makes the shared OpenGL context, without
    // making a browser; the view chosen from the list then loads.
    void listStartsTheLibraryLoadAndTheChosenViewLoads()
    {
        const QLibrary library(browserEngineLibraryPath()); // shares the program's load of the library
        QVERIFY(!library.isLoaded());
        QVERIFY(!QOpenGLContext::globalShareContext());
        ImageCombo *selector = w().imgcboブラウザ切り替え;
        selector->showPopup();
        QTRY_VERIFY(library.isLoaded());
        QTRY_VERIFY(QOpenGLContext::globalShareContext());
        QVERIFY(!w().wbrブラウザ->existingBrowser());
        selector->hidePopup();
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-テストの頁"));
    }

    void titleReachesCaption()
    {
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-テストの頁"));
        const QString url = QUrl::fromLocalFile(QDir::fromNativeSeparators(appFile(QStringLiteral("start.html")))).toString();
        QCOMPARE(w().txtURL->text(), url);
        QCOMPARE(w().cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!w().cmd停止->isEnabled());
        QVERIFY(w().cmd戻る->isEnabled() && w().cmdホーム->isEnabled());
    }

    void conversions_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::newRow("text") << false;
        QTest::newRow("markup") << true;
    }
    void conversions()
    {
        QFETCH(bool, markup);
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        w().rtf結果表示->setText(QStringLiteral("前の結果"));
        f.fake->answers = {Answer::Ok};
        (markup ? w().mnuHTMLソーステキスト化 : w().mnuHTMLテキスト化)->trigger();
        QVERIFY(runUntil([&] { return w().rtf結果表示->text() != QStringLiteral("前の結果"); }, 20000));
        const QString text = w().rtf結果表示->text();
        if (markup) {
            QCOMPARE(text, bodyMarkup);
        } else {
            QCOMPARE(text, QStringLiteral("見出し\r\n\r\n一行目の文\r\n\r\n二行目 太字 & 記号"));
        }
        QVERIFY(!text.contains(QStringLiteral("テストの頁"))); // nothing of the head
        QVERIFY(!text.contains(QStringLiteral("<body")));
    }

    void backAndForwardAtTheEndsChangeNothing()
    {
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        QVERIFY(staysStill([&] { w().cmd戻る->click(); }));
        QVERIFY(staysStill([&] { w().cmd進む->click(); }));

        const QString second = appFile(QStringLiteral("second.html"));
        QVERIFY(writeFile(second, page(QStringLiteral("二枚目"), QStringLiteral("<p>二</p>"))));
        QVERIFY(open(second));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-二枚目"));
        QVERIFY(staysStill([&] { w().cmd進む->click(); }));

        QVERIFY(loadBy([&] { w().cmd戻る->click(); }));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-テストの頁"));
        QVERIFY(staysStill([&] { w().cmd戻る->click(); }));

        QVERIFY(loadBy([&] { w().cmd進む->click(); }));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-二枚目"));
    }

    void homeLoadsTheTargetAgain()
    {
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        const QString second = appFile(QStringLiteral("second.html"));
        QVERIFY(writeFile(second, page(QStringLiteral("二枚目"), QStringLiteral("<p>二</p>"))));
        QVERIFY(open(second));
        QVERIFY(loadBy([&] { w().cmdホーム->click(); }));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-テストの頁"));
    }

    void spacesInTheAddress()
    {
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        const QString spaced = appFile(QStringLiteral("a b c.html"));
        QVERIFY(writeFile(spaced, page(QStringLiteral("空白"), QStringLiteral("<p>空白</p>"))));
        QVERIFY(open(spaced));
        QVERIFY2(browser()->LocationURL().endsWith(QStringLiteral("/a%20b%20c.html")), qPrintable(browser()->LocationURL()));
        QVERIFY2(w().txtURL->text().endsWith(QStringLiteral("/a b c.html")), qPrintable(w().txtURL->text()));
        QCOMPARE(state().strBrowserURL, w().txtURL->text());
    }

    void existingFolderShowsItsListing()
    {
        QTemporaryFile marker(QDir::tempPath() + QStringLiteral("/romaris-listing-XXXXXX.txt"));
        QVERIFY(marker.open());
        const QString name = QFileInfo(marker.fileName()).fileName();
        QVERIFY(choose(QStringLiteral("Ｗｉｎｄｏｗｓテンポラリ")));
        QVERIFY2(w().windowTitle().startsWith(QStringLiteral("ロマリス３．０-")), qPrintable(w().windowTitle()));
        QVERIFY2(w().windowTitle().contains(QDir::tempPath()), qPrintable(w().windowTitle()));
        f.fake->answers = {Answer::Ok};
        w().mnuHTMLテキスト化->trigger();
        QVERIFY(runUntil([&] { return w().rtf結果表示->text().contains(name); }, 20000));
    }

    // The page is made in memory: its address means something, and nothing lands in the
    // temporary folder.
    void missingFolderShowsJapanesePage()
    {
        const QStringList tempBefore = QDir::temp().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY(choose(QStringLiteral("送る項目設定")));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-送る項目設定 － フォルダがありません"));
        QCOMPARE(w().txtURL->text(), QStringLiteral("romaris://folder/C:/WINDOWS/SendTo"));
        QVERIFY(choose(QStringLiteral("お気に入り項目設定")));
        QCOMPARE(w().txtURL->text(), QStringLiteral("romaris://folder/C:/WINDOWS/Favorites"));
        f.fake->answers = {Answer::Ok};
        w().rtf結果表示->setText(QString());
        w().mnuHTMLテキスト化->trigger();
        QVERIFY(runUntil([&] { return w().rtf結果表示->text().contains(QStringLiteral("このシステムにはありません")); }, 20000));
        QVERIFY(w().rtf結果表示->text().contains(QStringLiteral("C:\\WINDOWS\\Favorites")));
        const QStringList tempAfter = QDir::temp().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        for (const QString &entry : tempAfter)
            QVERIFY2(tempBefore.contains(entry) || !entry.startsWith(QStringLiteral("romaris")), qPrintable(entry));
    }

    // A page of the program's own scheme that it does not make fails like a missing file.
    void unknownOwnPageFails()
    {
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        QVERIFY(open(QStringLiteral("romaris://folder/C:/WINDOWS/Cookies")));
        QCOMPARE(w().txtURL->text(), QStringLiteral("romaris://folder/C:/WINDOWS/Cookies"));
        f.fake->answers = {Answer::Ok};
        w().rtf結果表示->setText(QStringLiteral("前の内容"));
        w().mnuHTMLテキスト化->trigger();
        spin(1000);
        QVERIFY(!w().rtf結果表示->text().contains(QStringLiteral("フォルダがありません")));
    }

    void shippedPages_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("inMarkup");
        QTest::newRow("start page") << QStringLiteral("簡易ブラウザ") << QStringLiteral("start.html")
                                    << QStringLiteral("ロマリス簡易ブラウザ") << QStringLiteral("jpnic-whois.html");
        QTest::newRow("whois page") << QStringLiteral("ＪＰＮＩＣ　Ｗｈｏｉｓ") << QStringLiteral("jpnic-whois.html")
                                    << QStringLiteral("ＪＰＮＩＣ　Ｗｈｏｉｓ")
                                    << QStringLiteral("https://whois.nic.ad.jp/cgi-bin/whois_gw");
    }
    void shippedPages()
    {
        QFETCH(QString, view);
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(QString, inMarkup);
        QFile::remove(appFile(file));
        QVERIFY(QFile::copy(QStringLiteral(ROMARIS_RESOURCES_DIR "/") + file, appFile(file)));
        QVERIFY(choose(view));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-") + title);
        f.fake->answers = {Answer::Ok};
        w().rtf結果表示->setText(QString());
        w().mnuHTMLソーステキスト化->trigger();
        QVERIFY(runUntil([&] { return w().rtf結果表示->text().contains(inMarkup); }, 20000));
    }

    void saveAsWritesThePage()
    {
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("保存した頁.html"));
        f.fake->saveAnswers = {target};
        w().mnuブラウザ名前を付けて保存->trigger();
        QCOMPARE(f.fake->saveDialogs.size(), 1);
        QCOMPARE(f.fake->saveDialogs[0].initialDir, state().strAppPath);
        QVERIFY(runUntil(
            [&] {
                QFile file(target);
                return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(QStringLiteral("一行目の文"));
            },
            30000));
        QCOMPARE(f.fake->questions.size(), 0);
    }

    // The browser's own print preview opens modally over the page and closes again.
    void printPreviewShowsThePage()
    {
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        bool previewShown = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
                previewShown = true;
                preview->reject();
            }
        });
        closer.start(300);
        w().mnuブラウザ用印刷プレビュー->trigger();
        closer.stop();
        QVERIFY(previewShown);
        QCOMPARE(f.fake->questions.size(), 0);
    }

    void printThePageAfterTheProgressWindow()
    {
        QVERIFY(choose(QStringLiteral("簡易ブラウザ")));
        f.fake->answers = {Answer::Ok};
        bool printedBeforeProgress = true;
        QTimer::singleShot(0, f.window, [&] {
            if (QApplication::activeModalWidget())
                printedBeforeProgress = QFile::exists(f.fake->pdfPath());
        });
        const int shown = int(f.fake->modalDialogs.count(QStringLiteral("印刷中")));
        w().mnu印刷->trigger();
        QCOMPARE(int(f.fake->modalDialogs.count(QStringLiteral("印刷中"))), shown + 1);
        QVERIFY(!printedBeforeProgress);
        QVERIFY(runUntil([&] { return QFileInfo(f.fake->pdfPath()).size() > 0; }, 30000));
        spin(200);
        QCOMPARE(f.fake->questions.size(), 1); // the confirmation; no failure reported
    }
};

int main(int argc, char **argv)
{
    // As in the program: no shared OpenGL contexts at start-up, no sandbox only as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    TestRealBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_real_browser.moc"

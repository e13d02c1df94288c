// Window tests of the view switch, the browsing layout, the menu items of each view, the
// navigation buttons and the download handlers, with a fake browser.
#include "fake_browser.h"
#include "support/fixtures.h"

#include "shell/common_state.h"
#include "shell/item_tables.h"
#include "shell/panels.h"
#include "shell/view_targets.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace {

const QString text = QStringLiteral("テキスト");
const QString simple = QStringLiteral("簡易ブラウザ");
const QString whois = QStringLiteral("ＪＰＮＩＣ　Ｗｈｏｉｓ");
const QString sendTo = QStringLiteral("送る項目設定");
const QString temp = QStringLiteral("Ｗｉｎｄｏｗｓテンポラリ");

} // namespace

class TestViewSwitching : public QObject {
    Q_OBJECT

    MainWindowFixture f;

    frmフォルダビュア &w() { return *f.window; }
    void choose(const QString &view) { chooseItem(f.window->imgcboブラウザ切り替え, view); }

    // The menu items a view changes, and the save item no view changes, in this order.
    QString menuState()
    {
        QString bits;
        for (QAction *item : {w().mnu文字列コピー, w().mnuブラウザ文字列コピー, w().mnuブラウザ用印刷プレビュー,
                              w().mnu結果リッチテキスト印刷, w().mnu印刷, w().mnuHTMLテキスト化, w().mnuHTMLソーステキスト化,
                              w().mnuL4, w().mnuL5, w().mnuブラウザ名前を付けて保存})
            bits += item->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    }

    QList<QWidget *> panel()
    {
        return {w().コマンド選択, w().ホスト名選択, w().ドメイン名選択, w().属性名選択, w().国名選択,
                w().imgcbo定数1, w().imgcbo定数2, w().cmdスタート, w().cmdコマンドスタート, w().cmdMSCONFIGスタート};
    }
    QString panelState()
    {
        QString bits;
        for (QWidget *control : panel())
            bits += control->isVisibleTo(f.window) ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    }
    QString navigationState()
    {
        QString bits;
        for (QWidget *button : {w().cmd戻る, w().cmd進む, w().cmd再読込, w().cmd停止, w().cmdホーム})
            bits += button->isVisibleTo(f.window) ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    }
    QString enabledState()
    {
        QString bits;
        for (QWidget *button : {w().cmd戻る, w().cmd進む, w().cmd再読込, w().cmd停止, w().cmdホーム})
            bits += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    }

private Q_SLOTS:
    void init()
    {
        FakeBrowser::install();
        f.setUp();
    }
    void cleanup()
    {
        f.tearDown();
        FakeBrowser::uninstall();
    }

    void startUpCreatesNoBrowser()
    {
        QCOMPARE(w().wbrブラウザ->existingBrowser(), nullptr);
        QCOMPARE(FakeBrowser::created, 0);
        choose(text);
        QCOMPARE(FakeBrowser::created, 0);
        choose(simple);
        QCOMPARE(FakeBrowser::created, 1);
        choose(sendTo);
        choose(whois);
        QCOMPARE(FakeBrowser::created, 1);
        QCOMPARE(FakeBrowser::last->navigations.size(), 3);
    }

    void menusAndLayoutAfterViews_data()
    {
        QTest::addColumn<QStringList>("views");
        // 文字列コピー, ブラウザ文字列コピー, 印刷プレビュー, 結果リッチテキスト印刷, 印刷,
        // HTMLテキスト化, HTMLソーステキスト化, L4, L5, ブラウザ名前を付けて保存
        QTest::addColumn<QString>("menus");
        QTest::addColumn<bool>("browserShown");

        QTest::newRow("nothing chosen") << QStringList{} << "1001000011" << false; // the browser behind the viewer
        QTest::newRow("text") << QStringList{text} << "1001000001" << false;
        QTest::newRow("simple browser") << QStringList{simple} << "0110111111" << true;
        QTest::newRow("whois from start keeps L5") << QStringList{whois} << "0110111111" << true;
        QTest::newRow("whois after text leaves L5 hidden") << QStringList{text, whois} << "0110111101" << true;
        QTest::newRow("whois after simple browser") << QStringList{simple, whois} << "0110111111" << true;
        QTest::newRow("whois after folder leaves L5 hidden") << QStringList{sendTo, whois} << "0110111101" << true;
        QTest::newRow("folder from start keeps result copy") << QStringList{sendTo} << "1000000001" << true;
        QTest::newRow("folder after text keeps result copy") << QStringList{text, temp} << "1000000001" << true;
        QTest::newRow("folder after web hides result copy") << QStringList{simple, sendTo} << "0000000001" << true;
        QTest::newRow("folder after whois") << QStringList{whois, temp} << "0000000001" << true;
        QTest::newRow("web to text") << QStringList{simple, text} << "1001000001" << false;
        QTest::newRow("whois to text") << QStringList{whois, text} << "1001000001" << false;
        QTest::newRow("folder to text") << QStringList{sendTo, text} << "1001000001" << false;
        QTest::newRow("text web folder text") << QStringList{text, simple, sendTo, text} << "1001000001" << false;
        QTest::newRow("folder to folder") << QStringList{sendTo, temp} << "1000000001" << true;
        QTest::newRow("web folder web") << QStringList{simple, temp, simple} << "0110111111" << true;
    }
    void menusAndLayoutAfterViews()
    {
        QFETCH(QStringList, views);
        QFETCH(QString, menus);
        QFETCH(bool, browserShown);
        for (const QString &view : views)
            choose(view);
        QCOMPARE(menuState(), menus);
        QCOMPARE(w().wbrブラウザ->isVisibleTo(f.window), browserShown || views.isEmpty());
        QCOMPARE(w().rtf結果表示->isVisibleTo(f.window), !browserShown);
        QCOMPARE(navigationState(), browserShown ? QStringLiteral("11111") : QStringLiteral("00000"));
        if (browserShown)
            QCOMPARE(panelState(), QStringLiteral("0000000000"));
        else
            QCOMPARE(w().コマンド選択->isVisibleTo(f.window), true);
    }

    void textViewSetsStatusCaptionAndEmptiesAddress()
    {
        choose(simple);
        FakeBrowser::last->url = QStringLiteral("file:///x/start.html");
        FakeBrowser::last->name = QStringLiteral("頁");
        FakeBrowser::last->complete();
        QCOMPARE(w().txtURL->text(), QStringLiteral("file:///x/start.html"));
        choose(text);
        QCOMPARE(w().statusLine(), QStringLiteral("テキストが選択されました。"));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０－テキスト"));
        QCOMPARE(w().txtURL->text(), QString());
    }

    void browsingLayoutLeavesStatusCaptionAndAddressToDownloads()
    {
        focusWidget(w().imgcboブラウザ切り替え); // the user is at the view selector
        w().setStatusLine(QStringLiteral("前の表示"));
        w().txtURL->setText(QStringLiteral("ping www"));
        choose(whois);
        QCOMPARE(w().statusLine(), QStringLiteral("前の表示"));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０－テキスト"));
        QCOMPARE(w().txtURL->text(), QStringLiteral("ping www"));
    }

    void unknownViewTextChangesNothing()
    {
        choose(simple);
        const QString menus = menuState();
        const QString title = w().windowTitle();
        w().setStatusLine(QStringLiteral("そのまま"));
        w().imgcboブラウザ切り替え->setCurrentIndex(-1); // the selector reads no item
        mdl選択判定::表示切り替え処理(w());
        QCOMPARE(menuState(), menus);
        QCOMPARE(w().windowTitle(), title);
        QCOMPARE(w().statusLine(), QStringLiteral("そのまま"));
        QVERIFY(w().wbrブラウザ->isVisibleTo(f.window));
        QCOMPARE(FakeBrowser::last->navigations.size(), 1);
    }

    void targets_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("file");
        QTest::newRow("simple browser") << simple << QStringLiteral("start.html");
        QTest::newRow("whois") << whois << QStringLiteral("jpnic-whois.html");
    }
    void targets()
    {
        QFETCH(QString, view);
        QFETCH(QString, file);
        choose(view);
        QCOMPARE(FakeBrowser::last->navigations, QStringList{state().strAppPath + QDir::separator() + file});
    }

    void folderTargets()
    {
        choose(temp);
        QCOMPARE(FakeBrowser::last->navigations.last(), QDir::toNativeSeparators(QDir::tempPath()));

        // No folder stands in for the send-to folder: the program's own Japanese page, made
        // in memory, says so.
        choose(sendTo);
        const QString page = FakeBrowser::last->navigations.last();
        QCOMPARE(page, QStringLiteral("romaris://folder/C:/WINDOWS/SendTo"));
        const std::optional<QByteArray> markup = generatedPage(QUrl(page));
        QVERIFY(markup);
        const QString html = QString::fromUtf8(*markup);
        QVERIFY(html.contains(QStringLiteral("このシステムにはありません")));
        QVERIFY(html.contains(QStringLiteral("C:\\WINDOWS\\SendTo")));
        QVERIFY(html.contains(QStringLiteral("送る項目設定")));
    }

    void folderEquivalentsTable_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("firstEquivalent");
        QTest::newRow("quick launch") << QStringLiteral("クイックランチ設定") << QDir::homePath() + QStringLiteral("/.local/share/applications");
        QTest::newRow("send to") << sendTo << QString();
        QTest::newRow("favourites") << QStringLiteral("お気に入り項目設定") << QString();
        QTest::newRow("start-up") << QStringLiteral("スタートアップ設定") << QDir::homePath() + QStringLiteral("/.config/autostart");
        QTest::newRow("temporary") << temp << QDir::tempPath();
        QTest::newRow("internet temporary") << QStringLiteral("インターネットテンポラリ") << QDir::homePath() + QStringLiteral("/.cache");
        QTest::newRow("history") << QStringLiteral("履歴記録") << QString();
        QTest::newRow("system") << QStringLiteral("システムフォルダ") << QStringLiteral("/usr/lib");
    }
    void folderEquivalentsTable()
    {
        QFETCH(QString, view);
        QFETCH(QString, firstEquivalent);
        const QStringList equivalents = folderEquivalents(view);
        QCOMPARE(equivalents.value(0), firstEquivalent);
        const ViewItem *item = tables::findRow(tables::views, view);
        QVERIFY(item);
        const QString target = viewTarget(*item);
        const QString existing = existingFolderFor(*item);
        if (existing.isEmpty()) {
            // The program's own page, made in memory.
            QVERIFY2(target.startsWith(QStringLiteral("romaris://folder/C:/WINDOWS/")), qPrintable(target));
            const std::optional<QByteArray> page = generatedPage(QUrl(target));
            QVERIFY(page);
            QVERIFY(QString::fromUtf8(*page).contains(view + QStringLiteral(" － フォルダがありません")));
        } else {
            QCOMPARE(target, existing);
        }
    }

    // The addresses of the "no such folder" pages name the fixed folder; only those
    // addresses have a page.
    void generatedPages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("pageOf");
        QTest::newRow("send to") << QStringLiteral("romaris://folder/C:/WINDOWS/SendTo") << sendTo;
        QTest::newRow("history") << QStringLiteral("romaris://folder/C:/WINDOWS/History") << QStringLiteral("履歴記録");
        QTest::newRow("spaces") << QStringLiteral("romaris://folder/C:/WINDOWS/Application%20Data/Microsoft/Internet%20Explorer/Quick%20Launch")
                                << QStringLiteral("クイックランチ設定");
        QTest::newRow("half-width katakana, escaped")
            << QString::fromLatin1(QUrl(QStringLiteral("romaris://folder/C:/WINDOWS/ｽﾀｰﾄ ﾒﾆｭｰ/ﾌﾟﾛｸﾞﾗﾑ/ｽﾀｰﾄｱｯﾌﾟ")).toEncoded())
            << QStringLiteral("スタートアップ設定");
        QTest::newRow("trailing slash") << QStringLiteral("romaris://folder/C:/WINDOWS/SendTo/") << sendTo;
        QTest::newRow("unknown folder") << QStringLiteral("romaris://folder/C:/WINDOWS/Cookies") << QString();
        QTest::newRow("other host") << QStringLiteral("romaris://page/C:/WINDOWS/SendTo") << QString();
        QTest::newRow("other scheme") << QStringLiteral("file:///C:/WINDOWS/SendTo") << QString();
    }
    void generatedPages()
    {
        QFETCH(QString, address);
        QFETCH(QString, pageOf);
        const std::optional<QByteArray> page = generatedPage(QUrl(address));
        QCOMPARE(bool(page), !pageOf.isEmpty());
        if (page)
            QVERIFY(QString::fromUtf8(*page).contains(QStringLiteral("<title>") + pageOf + QStringLiteral(" － ")));
        const ViewItem *item = pageOf.isEmpty() ? nullptr : tables::findRow(tables::views, pageOf);
        if (item)
            QVERIFY(QUrl(missingFolderPage(*item)).matches(QUrl(address), QUrl::StripTrailingSlash));
    }

    void homeNavigatesAgainAndReappliesLayout_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("web") << whois;
        QTest::newRow("folder") << temp;
    }
    void homeNavigatesAgainAndReappliesLayout()
    {
        QFETCH(QString, view);
        choose(view);
        FakeBrowser &browser = *FakeBrowser::last;
        const QString target = browser.navigations.value(0);
        const QString menus = menuState();
        w().cmdスタート->setVisible(true);
        w().コマンド選択->setVisible(true);
        w().rtf結果表示->setVisible(true);
        QTest::mouseClick(w().cmdホーム, Qt::LeftButton);
        QCOMPARE(browser.navigations, (QStringList{target, target}));
        QCOMPARE(panelState(), QStringLiteral("0000000000"));
        QVERIFY(!w().rtf結果表示->isVisibleTo(f.window));
        QCOMPARE(menuState(), menus);
    }

    void navigationButtonsAndBrowserMenuItems()
    {
        choose(simple);
        FakeBrowser &browser = *FakeBrowser::last;
        w().cmd停止->setEnabled(true);
        QTest::mouseClick(w().cmd戻る, Qt::LeftButton);
        QTest::mouseClick(w().cmd進む, Qt::LeftButton);
        QTest::mouseClick(w().cmd進む, Qt::LeftButton);
        QTest::mouseClick(w().cmd再読込, Qt::LeftButton);
        QTest::mouseClick(w().cmd停止, Qt::LeftButton);
        QCOMPARE(browser.backs, 1);
        QCOMPARE(browser.forwards, 2);
        QCOMPARE(browser.refreshes, 1);
        QCOMPARE(browser.stops, 1);

        w().mnuブラウザ名前を付けて保存->trigger();
        w().mnuブラウザ用印刷プレビュー->trigger();
        w().mnuブラウザ文字列コピー->trigger();
        QCOMPARE(browser.commands, (QList<QPair<int, int>>{{4, 0}, {7, 0}, {12, 0}}));

        // The save item goes to the browser in the text view too.
        choose(text);
        w().mnuブラウザ名前を付けて保存->trigger();
        QCOMPARE(browser.commands.last(), qMakePair(4, 0));
        QCOMPARE(browser.commands.size(), 4);
    }

    void downloadsInBrowserViews()
    {
        choose(simple);
        FakeBrowser &browser = *FakeBrowser::last;
        browser.url = QStringLiteral("file:///home/a%20b/start.html");
        browser.name = QStringLiteral("ロマリス簡易ブラウザ");

        browser.begin();
        QCOMPARE(w().cursor().shape(), Qt::WaitCursor);
        QCOMPARE(w().statusLine(), QStringLiteral("ＵＲＬfile:///home/a%20b/start.htmlを読み込みしています"));
        QCOMPARE(enabledState(), QStringLiteral("00010"));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-ページを読み込んでいます"));

        browser.complete();
        QCOMPARE(w().cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(w().statusLine(), QStringLiteral("読み込み終了しました"));
        QCOMPARE(enabledState(), QStringLiteral("11101"));
        QCOMPARE(w().windowTitle(), QStringLiteral("ロマリス３．０-ロマリス簡易ブラウザ"));
        QCOMPARE(w().txtURL->text(), QStringLiteral("file:///home/a b/start.html"));
        QCOMPARE(state().strBrowserURL, QStringLiteral("file:///home/a b/start.html"));
    }

    // A download that began in a browser view and ends after the user chose the text view
    // changes nothing; nor does one that begins in the text view.
    void downloadsInTextViewChangeNothing_data()
    {
        QTest::addColumn<bool>("beganInBrowserView");
        QTest::newRow("begun in browser view, completed in text view") << true;
        QTest::newRow("begun and completed in text view") << false;
    }
    void downloadsInTextViewChangeNothing()
    {
        QFETCH(bool, beganInBrowserView);
        choose(simple);
        FakeBrowser &browser = *FakeBrowser::last;
        browser.url = QStringLiteral("file:///x%20y.html");
        browser.name = QStringLiteral("別の頁");
        if (beganInBrowserView)
            browser.begin();
        choose(text);
        w().setCursor(Qt::IBeamCursor);
        const QString status = w().statusLine();
        const QString title = w().windowTitle();
        const QString enabled = enabledState();
        if (!beganInBrowserView)
            browser.begin();
        browser.complete();
        QCOMPARE(w().cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(w().statusLine(), status);
        QCOMPARE(w().windowTitle(), title);
        QCOMPARE(enabledState(), enabled);
        QCOMPARE(w().txtURL->text(), QString());
        QCOMPARE(state().strBrowserURL, QString());
    }

    void urlText_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two spaces") << "file:///tmp/my%20pages/a%20b.html" << "file:///tmp/my pages/a b.html";
        QTest::newRow("adjacent") << "http://h/%20%20x" << "http://h/  x";
        QTest::newRow("other escapes kept") << "http://h/a%2Fb%20c%2fd" << "http://h/a%2Fb c%2fd";
        QTest::newRow("none") << "http://www.nic.ad.jp/" << "http://www.nic.ad.jp/";
        QTest::newRow("empty") << "" << "";
    }
    void urlText()
    {
        QFETCH(QString, location);
        QFETCH(QString, shown);
        choose(whois);
        FakeBrowser::last->url = location;
        w().URL文字列処理();
        QCOMPARE(state().strBrowserURL, shown);
        QCOMPARE(w().txtURL->text(), shown);
    }

    void addressesTheBrowserLoads_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("url");
        QTest::newRow("folder") << "/tmp" << "file:///tmp";
        QTest::newRow("file with spaces") << "/tmp/my pages/a b.html" << "file:///tmp/my%20pages/a%20b.html";
        QTest::newRow("japanese file name") << "/tmp/頁.html" << "file:///tmp/%E9%A0%81.html";
        QTest::newRow("address box after a load") << "file:///tmp/my pages/a b.html" << "file:///tmp/my%20pages/a%20b.html";
        QTest::newRow("web address") << "https://www.nic.ad.jp/ja/" << "https://www.nic.ad.jp/ja/";
        QTest::newRow("host only") << "www.nic.ad.jp" << "http://www.nic.ad.jp";
        QTest::newRow("surrounding blanks") << "  /tmp  " << "file:///tmp";
    }
    void addressesTheBrowserLoads()
    {
        QFETCH(QString, target);
        QFETCH(QString, url);
        QCOMPARE(QString::fromLatin1(browserUrl(target).toEncoded()), url);
    }

    void loadButtonNavigatesToTheAddressBox()
    {
        choose(simple);
        w().txtURL->setText(QStringLiteral("file:///tmp/my pages/a b.html"));
        w().cmdブラウザ読み込み->click();
        QCOMPARE(FakeBrowser::last->navigations.last(), QStringLiteral("file:///tmp/my pages/a b.html"));
    }

    // Returning to the text view restores the panel of the command the selector shows.
    void panelRestoredForCommand_data()
    {
        QTest::addColumn<QString>("command");
        // コマンド選択, four address selectors, 定数1, 定数2, cmdスタート, cmdコマンドスタート, cmdMSCONFIGスタート
        QTest::addColumn<QString>("panel");
        QTest::newRow("no command") << QString() << "1000000000";
        QTest::newRow("ping") << "ping" << "1111100100";
        QTest::newRow("snippet") << "VB Webbrowser ExecWB Help" << "1000011010";
        QTest::newRow("configuration") << "MS CONFIG" << "1000000001";
    }
    void panelRestoredForCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, panel);
        w().コマンド選択->setText(command);
        QCOMPARE(w().コマンド選択->text(), command);
        choose(simple);
        QCOMPARE(panelState(), QStringLiteral("0000000000"));
        choose(sendTo);
        choose(text);
        QCOMPARE(panelState(), panel);
        QCOMPARE(navigationState(), QStringLiteral("00000"));
    }

    // In the text view with the configuration command, the selectors keep what they had.
    void configurationCommandKeepsSelectors()
    {
        w().コマンド選択->setText(QStringLiteral("MS CONFIG"));
        w().ホスト名選択->setVisible(true);
        w().imgcbo定数1->setVisible(true);
        w().cmdスタート->setVisible(true);
        choose(text);
        QVERIFY(w().ホスト名選択->isVisibleTo(f.window));
        QVERIFY(w().imgcbo定数1->isVisibleTo(f.window));
        QVERIFY(!w().cmdスタート->isVisibleTo(f.window));
        QVERIFY(w().cmdMSCONFIGスタート->isVisibleTo(f.window));
    }
};

QTEST_MAIN(TestViewSwitching)
#include "test_view_switching.moc"

// The main window as a user first sees it: layout, initial state, focus prompts and
// highlight, the colour sets, the menu and its visibility sets, the status bar.
#include "fixtures.h"
#include "shell/common_state.h"
#include "shell/menu_sets.h"
#include "viewer/browser_control.h"
#include "windows/route_trace/route_trace_window.h"
#include "shell/style.h"

#include <QAction>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// init and cleanup call setUp and tearDown around each test function; the helpers below read the
// selectors listed by promptedSelectors.
class TestMainWindow : public QObject {
    Q_OBJECT
    MainWindowFixture f;

    // Selectors start hidden; a user can only focus what is shown.
    void showAllSelectors()
    {
        // Only shown widgets can take focus, so tests that move the focus call this first.
        for (const auto &entry : f.window->promptedSelectors())
            entry.selector->setVisible(true);
    }
    int highlightedCount()
    {
        // Each selector whose background equals the focus colour adds 1 (the bool converts to 0 or
        // 1).
        int n = 0;
        for (const auto &entry : f.window->promptedSelectors())
            n += background(entry.selector) == colours::focusHighlight();
        return n;
    }

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void coloursAreDistinct()
    {
        // The checks below mean something only if the three colours differ.
        QVERIFY(colours::infoBackground() != colours::threeDLight());
        QVERIFY(colours::infoBackground() != colours::focusHighlight());
        // The focus colour is fixed at RGB 255, 192, 192.
        QCOMPARE(colours::focusHighlight(), QColor(255, 192, 192));
    }

    // Rectangles are given in twips; the test turns them into pixels at 15 twips per pixel.
    void controlsHaveTheirPlacesAndInitialState_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twipsRect");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("command") << "コマンド選択" << QRect(360, 360, 10455, 360) << true << true << "コマンドを選択してください";
        QTest::newRow("sub-command") << "cmdサブコマンド" << QRect(10920, 360, 1215, 495) << false << true << "";
        QTest::newRow("host") << "ホスト名選択" << QRect(240, 1080, 3135, 375) << false << true << "ホスト名";
        QTest::newRow("domain") << "ドメイン名選択" << QRect(3360, 1080, 4215, 375) << false << true << "ドメイン／ＩＰアドレス名";
        QTest::newRow("attribute") << "属性名選択" << QRect(7560, 1080, 1575, 375) << false << true << "属性名";
        QTest::newRow("country") << "国名選択" << QRect(9120, 1080, 1575, 375) << false << true << "国名";
        QTest::newRow("const 1") << "imgcbo定数1" << QRect(240, 1080, 3855, 360) << false << true << "定数１";
        QTest::newRow("const 2") << "imgcbo定数2" << QRect(4080, 1080, 3615, 360) << false << true << "定数２";
        QTest::newRow("const 3") << "imgcbo定数3" << QRect(7680, 1080, 3135, 360) << false << true << "定数３";
        QTest::newRow("address box") << "txtURL" << QRect(240, 1920, 10575, 405) << true << true << "ＵＲＬ入力欄";
        QTest::newRow("start") << "cmdスタート" << QRect(10920, 1920, 1095, 375) << false << true << "コマンドを実行します";
        QTest::newRow("snippet start") << "cmdコマンドスタート" << QRect(10920, 1920, 1095, 375) << false << true << "コマンドを実行します";
        QTest::newRow("msconfig start") << "cmdMSCONFIGスタート" << QRect(10920, 1920, 1095, 375) << false << true << "コマンドを実行します";
        QTest::newRow("browser load") << "cmdブラウザ読み込み" << QRect(10920, 1920, 1095, 375) << false << true << "";
        QTest::newRow("view") << "imgcboブラウザ切り替え" << QRect(240, 2400, 3975, 420) << true << true << "";
        QTest::newRow("back") << "cmd戻る" << QRect(7440, 2400, 735, 615) << false << true << "前のページへ戻ります";
        QTest::newRow("forward") << "cmd進む" << QRect(8160, 2400, 735, 615) << false << true << "次のページへ進みます";
        QTest::newRow("reload") << "cmd再読込" << QRect(8880, 2400, 735, 615) << false << true << "ページを再読込します";
        // Stop is the one control that starts disabled.
        QTest::newRow("stop") << "cmd停止" << QRect(9600, 2400, 735, 615) << false << false << "読み込みを停止します";
        QTest::newRow("home") << "cmdホーム" << QRect(10320, 2400, 735, 615) << false << true << "";
        QTest::newRow("panel") << "shpベース" << QRect(120, 120, 12135, 3015) << true << true << "";
        QTest::newRow("result viewer") << "rtf結果表示" << QRect(120, 3240, 12135, 5655) << true << true << "結果を表示します";
        QTest::newRow("browser") << "wbrブラウザ" << QRect(120, 3240, 12135, 5655) << true << true << "";
    }

    void controlsHaveTheirPlacesAndInitialState()
    {
        QFETCH(QString, name);
        QFETCH(QRect, twipsRect);
        QFETCH(bool, visible);
        QFETCH(bool, enabled);
        QFETCH(QString, tooltip);
        auto *w = f.window->findChild<QWidget *>(name);
        QVERIFY2(w, qPrintable(name));
        // Each value is divided by 15 with integer division; every value listed is a multiple of
        // 15, e.g. 10455 / 15 = 697 and 360 / 15 = 24, so no rounding is involved.
        QCOMPARE(w->geometry(), QRect(twipsRect.x() / 15, twipsRect.y() / 15, twipsRect.width() / 15,
                                      twipsRect.height() / 15));
        QCOMPARE(w->isVisible(), visible);
        QCOMPARE(w->isEnabled(), enabled);
        QCOMPARE(w->toolTip(), tooltip);
    }

    void windowAndStatusBar()
    {
        frmフォルダビュア &w = *f.window;
        QCOMPARE(w.objectName(), QStringLiteral("frmフォルダビュア"));
        // The client area has its design size; the status bar below it is as high as the
        // design says, or as its font needs where that is more.
        QCOMPARE(w.findChild<QWidget *>(QStringLiteral("クライアント領域"))->size(), QSize(822, 600));
        QCOMPARE(w.ステータスバー->objectName(), QStringLiteral("ステータスバー"));
        QVERIFY(w.ステータスバー->height() >= 17);
        // QRect::bottom is the last row inside the rectangle, so bottom + 1 is the first row
        // directly below the central widget: no gap and no overlap.
        QCOMPARE(w.ステータスバー->geometry().top(), w.centralWidget()->geometry().bottom() + 1);
        // Both panels must already show text right after start-up.
        QVERIFY(!w.ステータスバー->datePanel()->text().isEmpty());
        QVERIFY(!w.ステータスバー->timePanel()->text().isEmpty());
        QCOMPARE(w.cmdスタート->text(), QStringLiteral("スタート"));
        QCOMPARE(w.cmdサブコマンド->text(), QStringLiteral("サブコマンド"));
        // The result viewer lies in front of the browser and has the focus at the start.
        QVERIFY(w.rtf結果表示->isVisible() && w.wbrブラウザ->isVisible());
        const QObjectList siblings = w.rtf結果表示->parentWidget()->children();
        // A widget later in its parent's children list is stacked above earlier siblings, so a
        // higher index puts the result viewer in front.
        QVERIFY(siblings.indexOf(w.rtf結果表示) > siblings.indexOf(w.wbrブラウザ));
        QCOMPARE(QApplication::focusWidget(), w.rtf結果表示);
        QCOMPARE(w.statusLine(), QStringLiteral("待機中です"));
        // Japanese text has a font with its glyphs.
        QVERIFY(QFontMetrics(w.rtf結果表示->font()).inFontUcs4(U'漢'));
        QCOMPARE(w.rtf結果表示->font().pointSizeF(), 12.0);
        QCOMPARE(w.コマンド選択->font().pointSizeF(), 11.25);
        QCOMPARE(w.imgcboブラウザ切り替え->font().pointSizeF(), 14.25);
        QCOMPARE(w.ステータスバー->font().pointSizeF(), 9.0);
    }

    // The address box shows the composed line: typing leaves it as it is, selecting works.
    void addressBoxShowsButTakesNoTyping()
    {
        frmフォルダビュア &w = *f.window;
        // Set by code, not by typing; the keys after it must leave this text exactly as it is.
        w.txtURL->setText(QStringLiteral("ping 127.0.0.1"));
        w.txtURL->setFocus();
        QTest::keyClicks(w.txtURL, QStringLiteral("abc"));
        QTest::keyClick(w.txtURL, Qt::Key_Backspace);
        QCOMPARE(w.txtURL->text(), QStringLiteral("ping 127.0.0.1"));
        // Selection still works, so the box behaves as read-only rather than disabled.
        w.txtURL->selectAll();
        QCOMPARE(w.txtURL->selectedText(), QStringLiteral("ping 127.0.0.1"));
    }

    void tabOrderStartsWithTheResultViewer()
    {
        frmフォルダビュア &w = *f.window;
        const QList<QWidget *> expected{w.rtf結果表示, w.cmdスタート, w.コマンド選択, w.txtURL, w.ホスト名選択,
                                        w.ドメイン名選択, w.属性名選択, w.国名選択, w.cmdサブコマンド, w.wbrブラウザ,
                                        w.imgcboブラウザ切り替え, w.cmd戻る};
        // The walk starts at the result viewer and compares from the second entry on; a null
        // current fails the compare.
        QWidget *current = w.rtf結果表示;
        for (int i = 1; i < expected.size(); ++i) {
            current = current->nextInFocusChain();
            // The chain also passes through the inner parts of some controls; skip those.
            while (current && !expected.contains(current))
                current = current->nextInFocusChain();
            QCOMPARE(current, expected[i]);
        }
    }

    void focusPromptAndHighlight_data()
    {
        QTest::addColumn<int>("index");
        // Eight rows, one per index 0 to 7; the test indexes promptedSelectors with them, so that
        // list must have at least eight entries.
        for (int i = 0; i < 8; ++i)
            QTest::newRow(qPrintable(QString::number(i))) << i;
    }

    void focusPromptAndHighlight()
    {
        QFETCH(int, index);
        showAllSelectors();
        // Each entry pairs a selector with the prompt expected in the status line when it gains
        // focus.
        const auto entry = f.window->promptedSelectors()[std::size_t(index)];
        focusWidget(entry.selector);
        QCOMPARE(f.window->statusLine(), entry.prompt);
        QCOMPARE(background(entry.selector), colours::focusHighlight());
        // A different message is set first, so the check after moving to the result viewer shows
        // that the viewer rewrites the status line.
        f.window->setStatusLine(QStringLiteral("テスト終了しました"));
        focusWidget(f.window->rtf結果表示);
        QCOMPARE(background(entry.selector), colours::infoBackground());
        // Focusing the result viewer replaces any message by "待機中です", colour unchanged.
        QCOMPARE(f.window->statusLine(), QStringLiteral("待機中です"));
        QCOMPARE(background(f.window->rtf結果表示), colours::infoBackground());
    }

    void losingTheFocusKeepsTheStatusLine()
    {
        showAllSelectors();
        focusWidget(f.window->ホスト名選択);
        // With no prompt of its own, txtURL leaves the previous prompt in place, but the selector
        // still loses its highlight.
        focusWidget(f.window->txtURL); // no prompt of its own
        QCOMPARE(f.window->statusLine(), QStringLiteral("ホスト名を選択してください"));
        QCOMPARE(highlightedCount(), 0);
    }

    void movingTheFocusLeavesExactlyOneHighlighted()
    {
        showAllSelectors();
        focusWidget(f.window->ホスト名選択);
        focusWidget(f.window->国名選択);
        QCOMPARE(highlightedCount(), 1);
        QCOMPARE(background(f.window->国名選択), colours::focusHighlight());
        QCOMPARE(f.window->statusLine(), QStringLiteral("国名を選択してください"));
        // The next control may or may not be a prompted selector, so at most one highlight is
        // allowed, not exactly one.
        QTest::keyClick(f.window->国名選択, Qt::Key_Tab); // on to the next control by the keyboard
        QVERIFY(highlightedCount() <= 1);
    }

    // The focus events a desktop with a window manager sends as a selector's list opens
    // and closes: the popup takes the focus, then the list's window takes the keyboard,
    // then the focus comes back. The selector keeps its highlight all the while.
    void openingTheListKeepsTheHighlight()
    {
        showAllSelectors();
        ImageCombo *host = f.window->ホスト名選択;
        // The events are delivered synchronously with sendEvent, without a real focus change, so
        // the test picks each reason exactly.
        auto send = [host](QEvent::Type type, Qt::FocusReason reason) {
            QFocusEvent event(type, reason);
            QApplication::sendEvent(host, &event);
        };
        send(QEvent::FocusIn, Qt::MouseFocusReason);
        QCOMPARE(background(host), colours::focusHighlight());
        // A real popup is opened so activePopupWidget is set while the popup-reason events arrive;
        // QTRY_VERIFY waits until it is.
        QMenu list;
        list.addAction(QStringLiteral("www"));
        list.popup(QPoint(0, 0));
        QTRY_VERIFY(QApplication::activePopupWidget());
        // Neither popup nor other-reason focus loss may remove the highlight.
        send(QEvent::FocusOut, Qt::PopupFocusReason);
        send(QEvent::FocusOut, Qt::OtherFocusReason);
        list.close();
        // Set before the focus returns, so an unchanged message afterwards proves no prompt was
        // shown again.
        f.window->setStatusLine(QStringLiteral("wwwが選択されました。"));
        send(QEvent::FocusIn, Qt::PopupFocusReason);
        QCOMPARE(background(host), colours::focusHighlight());
        QCOMPARE(f.window->statusLine(), QStringLiteral("wwwが選択されました。")); // no second prompt
        // Another window in between changes nothing either; leaving for another control does.
        f.window->setStatusLine(QStringLiteral("テスト終了しました"));
        send(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        send(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCOMPARE(background(host), colours::focusHighlight());
        QCOMPARE(f.window->statusLine(), QStringLiteral("テスト終了しました"));
        // Tab focus loss, unlike the reasons above, removes the highlight.
        send(QEvent::FocusOut, Qt::TabFocusReason);
        QCOMPARE(background(host), colours::infoBackground());
    }

    void colourSets()
    {
        frmフォルダビュア &w = *f.window;
        showAllSelectors();
        const QList<QWidget *> eight{w.コマンド選択, w.ホスト名選択, w.ドメイン名選択, w.属性名選択,
                                     w.国名選択, w.txtURL, w.imgcboブラウザ切り替え, w.rtf結果表示};
        // The host selector is highlighted before the busy set, so the check below shows the busy
        // colour replacing the highlight.
        focusWidget(w.ホスト名選択);
        w.実行中色設定();
        for (QWidget *c : eight)
            QCOMPARE(background(c), colours::threeDLight());
        // The three imgcbo定数 controls are not in the set and keep the info background.
        for (QWidget *c : {w.imgcbo定数1, w.imgcbo定数2, w.imgcbo定数3})
            QCOMPARE(background(c), colours::infoBackground());

        // While busy, a selector that gains and loses the focus ends with the info
        // background; the others keep the busy colour.
        focusWidget(w.属性名選択);
        // Gaining and then losing focus while busy leaves 属性名選択 with the info background, not the
        // busy one.
        focusWidget(w.rtf結果表示);
        QCOMPARE(background(w.属性名選択), colours::infoBackground());
        QCOMPARE(background(w.国名選択), colours::threeDLight());

        // The normal set recolours all eight regardless of the focus.
        focusWidget(w.国名選択);
        QCOMPARE(background(w.国名選択), colours::focusHighlight());
        // Applied while 国名選択 is highlighted; all eight, that one included, end with the info
        // background.
        w.通常色設定();
        for (QWidget *c : eight)
            QCOMPARE(background(c), colours::infoBackground());
    }

    void menuItemsInOrder()
    {
        frmフォルダビュア &w = *f.window;
        QCOMPARE(w.mnuポップアップメニュー->title(), QStringLiteral("コントロールメニュー"));
        // The menu bar holds one entry; the items are checked on the popup menu.
        QCOMPARE(w.menuBar()->actions().size(), 1);
        struct Row {
            const char16_t *name;
            const char16_t *caption;
            bool visible;
        };
        const Row rows[] = {
            {u"mnuレジストリ", u"レジストリチェッカーに切り替え", true},
            {u"mnuバージョン情報", u"バージョン情報に切り替え", true},
            {u"mnu連続テスト", u"連続テスト…", true},
            {u"mnu経路テスト", u"経路テスト…", true},
            {u"mnu履歴", u"履歴…", true},
            {u"mnuL1", u"-", true},
            {u"mnu結果開く", u"ファイルを開く", true},
            {u"mnuL2", u"-", true},
            {u"mnu結果強制保存", u"結果に名前を付けて保存する", true},
            {u"mnuブラウザ名前を付けて保存", u"名前を付けて保存", true},
            {u"mnuL3", u"-", true},
            {u"mnuブラウザ用印刷プレビュー", u"印刷プレビュー", false},
            {u"mnu結果リッチテキスト印刷", u"結果を印刷する", true},
            {u"mnu印刷", u"結果を印刷する", false},
            {u"mnuハードコピー", u"ハードコピー", true},
            {u"mnuL4", u"-", false},
            {u"mnuHTMLテキスト化", u"ブラウザ→テキスト変換", false},
            {u"mnuHTMLソーステキスト化", u"ブラウザ→ＨＴＭＬソース変換", false},
            {u"mnuL5", u"-", true},
            {u"mnu文字列コピー", u"結果表示文字列コピー", true},
            {u"mnuブラウザ文字列コピー", u"ブラウザ文字列コピー", false},
            {u"mnuL6", u"-", true},
            {u"mnu終了", u"終了", true},
        };
        const QList<QAction *> actions = w.mnuポップアップメニュー->actions();
        // The table has 23 rows, and the menu must have exactly that many actions, in this order.
        QCOMPARE(actions.size(), int(std::size(rows)));
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), QString::fromUtf16(rows[i].name));
            const QString caption = QString::fromUtf16(rows[i].caption);
            // An action is a separator exactly when its caption is "-".
            QCOMPARE(actions[i]->isSeparator(), caption == u"-");
            // a separator shows no text (with text it is drawn as a heading showing a "-")
            QCOMPARE(actions[i]->text(), actions[i]->isSeparator() ? QString() : caption);
            // mnu印刷 and mnu結果リッチテキスト印刷 share a caption; only the visibility tells them apart.
            QCOMPARE(actions[i]->isVisible(), rows[i].visible);
            // No item has a keyboard shortcut.
            QVERIFY(actions[i]->shortcut().isEmpty());
        }
    }

    void menuVisibilitySets()
    {
        frmフォルダビュア &w = *f.window;
        const QList<QAction *> all = w.mnuポップアップメニュー->actions();
        // Everything is shown first, so the hidden list afterwards contains only what the set
        // itself hides.
        for (QAction *a : all)
            a->setVisible(true);
        mdlメニュー設定::ブラウザメニュー非表示(w);
        QStringList hidden;
        for (QAction *a : all)
            if (!a->isVisible())
                hidden << a->objectName();
        // The names come out in menu order because they are collected by walking the actions.
        QCOMPARE(hidden, (QStringList{"mnuブラウザ用印刷プレビュー", "mnuL4", "mnuHTMLテキスト化",
                                      "mnuHTMLソーステキスト化", "mnuL5", "mnuブラウザ文字列コピー"}));
        // This set shows the two HTML conversion items again, leaving four of the six hidden.
        mdlメニュー設定::HTML変換メニュー表示(w);
        hidden.clear();
        for (QAction *a : all)
            if (!a->isVisible())
                hidden << a->objectName();
        QCOMPARE(hidden, (QStringList{"mnuブラウザ用印刷プレビュー", "mnuL4", "mnuL5", "mnuブラウザ文字列コピー"}));
    }

    // The route trace opens from its menu item with the current test address, once.
    void routeTraceFromTheMenu()
    {
        frmフォルダビュア &w = *f.window;
        state().strHostPart = QStringLiteral("www.");
        state().strDomainPart = QStringLiteral("例え");
        state().strAttrPart = QStringLiteral(".co");
        state().strCountryPart = QStringLiteral(".jp");
        w.mnu経路テスト->trigger();
        // QPointer becomes null if the window is destroyed, so QVERIFY also catches a window that
        // closed itself.
        QPointer<frm経路テスト> trace = route_trace::windowOrNull();
        QVERIFY(trace);
        QCOMPARE(trace->txt経路テスト宛先->text(), QStringLiteral("www.例え.co.jp"));
        QVERIFY(!trace->trace().isRunning());
        trace->txt経路テスト宛先->setText(QStringLiteral("127.0.0.1"));
        // A second trigger must return the same window and keep the edited target instead of
        // refilling it.
        w.mnu経路テスト->trigger();
        QCOMPARE(route_trace::windowOrNull(), trace.data());
        QCOMPARE(trace->txt経路テスト宛先->text(), QStringLiteral("127.0.0.1"));
        // Deleted here, so later tests find no trace window left over.
        delete trace.data();
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"

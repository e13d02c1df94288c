// Every window as a user sees and drives it: Tab and Shift+Tab go round the controls in
// their order, the recoloured controls show their colour itself on the screen, and no
// text of any window or message box is cut.
#include "support/fixtures.h"
#include "window_test_support.h"

#include "platform/qt_platform.h"
#include "app/window_switching.h"
#include "viewer/fake_browser.h"
#include "shell/print_progress.h"
#include "windows/registry_window.h"
#include "windows/subcommand_window.h"
#include "windows/version_window.h"
#include "shell/style.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QStatusBar>
#include <QStyleOption>
#include <QTest>

namespace {

// The control among `controls` that has the focus, itself or through one of its parts (the
// text box of an image combo box); nullptr when none has it.
QWidget *focusedControl(const QList<QWidget *> &controls)
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (controls.contains(w))
            return w;
    return nullptr;
}

QString nameOf(const QWidget *w)
{
    return w ? w->objectName() : QStringLiteral("(none)");
}

// Presses Tab (or Shift+Tab, as the keyboard sends it) where the focus is.
void pressTab(QWidget *window, bool forward, Qt::KeyboardModifiers extra = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    if (forward)
        QTest::keyClick(target, Qt::Key_Tab, extra);
    else
        QTest::keyClick(target, Qt::Key_Backtab, Qt::ShiftModifier | extra);
}

// The names the focus passes going round with Tab from where it is, until it is back.
QStringList tabRound(QWidget *window, const QList<QWidget *> &controls, bool forward)
{
    QStringList names;
    QWidget *start = focusedControl(controls);
    for (int i = 0; i < controls.size() + 2; ++i) {
        pressTab(window, forward);
        QWidget *now = focusedControl(controls);
        names << nameOf(now);
        if (now == start)
            break;
    }
    return names;
}

// Why a text does not fit its rectangle, or an empty string when it fits. Every line of
// the text must fit the width whole (a line that breaks is cut too), and the lines the
// height.
QString textFits(const QString &what, const QString &text, const QFont &font, const QRect &room)
{
    if (text.isEmpty())
        return {};
    const QFontMetrics metrics(font);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    const int height = metrics.lineSpacing() * int(lines.size() - 1) + metrics.height();
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(QString(line).remove(QLatin1Char('&'))));
    if (width <= room.width() && height <= room.height())
        return {};
    return QStringLiteral("%1 \"%2\": %3x%4 in %5x%6")
        .arg(what, text)
        .arg(width)
        .arg(height)
        .arg(room.width())
        .arg(room.height());
}

// Every text that a control of the window draws and does not fit, hidden controls
// included (they show in another view): labels, buttons, the items of image combo boxes,
// text boxes (their height; a longer text scrolls sideways) and status bar panels.
QStringList clippedTexts(QWidget *window)
{
    QStringList clipped;
    auto add = [&](const QString &problem) {
        if (!problem.isEmpty())
            clipped << problem;
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->window() != window)
            continue; // the lists of the image combo boxes are windows of their own
        const QString name = w->objectName();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            QRect room = label->contentsRect();
            const int margin = label->margin() + std::max(label->indent(), 0);
            room.adjust(margin, margin, -margin, -margin);
            add(textFits(name, label->text(), label->font(), room));
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            add(textFits(name, button->text(), button->font(), room));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i) {
                QRect room = field.adjusted(1, 0, -1, 0); // as the item's text is drawn
                if (!combo->itemIcon(i).isNull())
                    room.setLeft(room.left() + combo->iconSize().width() + 4);
                add(textFits(name + QStringLiteral(" item"), combo->itemText(i), combo->font(), room));
            }
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
            const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            const QFontMetrics metrics(edit->font());
            if (metrics.height() > room.height())
                clipped << QStringLiteral("%1: text height %2 in %3").arg(name).arg(metrics.height()).arg(room.height());
        }
    }
    return clipped;
}

// Whether every pixel of the rectangle (within the grabbed image of the widget) has the colour.
QString flatColour(QWidget *widget, const QRect &area, const QColor &colour)
{
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(int(x * ratio), int(y * ratio));
            if (pixel.rgb() != colour.rgb())
                return QStringLiteral("%1 at (%2,%3): %4 instead of %5")
                    .arg(widget->objectName())
                    .arg(x)
                    .arg(y)
                    .arg(pixel.name(), colour.name());
        }
    return {};
}

// Inner rows of a control that carry no text: the first and the last row inside its frame,
// left of an image combo box's drop-down button.
QList<QRect> emptyRows(QWidget *control)
{
    int right = control->width() - 2;
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        right = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo).left() - 2;
    }
    const int bottom = control->height() - 2;
    return {QRect(QPoint(1, 1), QPoint(right, 1)), QRect(QPoint(1, bottom), QPoint(right, bottom))};
}

} // namespace

class TestWindowLook : public QObject {
    Q_OBJECT

    AuxiliaryWindowFixture fixture;
    MainWindowFixture &f = fixture.f;

    frmフォルダビュア &w() { return *f.window; }

    QList<QWidget *> mainControls()
    {
        QList<QWidget *> controls;
        for (QWidget *c : w().tabOrder())
            controls << c;
        return controls;
    }

    void chooseCommand(const QString &command)
    {
        focusWidget(w().コマンド選択);
        chooseItem(w().コマンド選択, command);
    }

    void chooseView(const QString &view)
    {
        focusWidget(w().imgcboブラウザ切り替え);
        chooseItem(w().imgcboブラウザ切り替え, view);
    }

    // The names of a round of Tab from the result viewer or, where it is hidden, the browser.
    void checkRound(const QStringList &expected)
    {
        QWidget *start = w().rtf結果表示->isVisible() ? static_cast<QWidget *>(w().rtf結果表示)
                                                       : static_cast<QWidget *>(w().wbrブラウザ);
        focusWidget(start);
        const QStringList forward = tabRound(&w(), mainControls(), true);
        QCOMPARE(forward, expected);
        // Shift+Tab goes the same way back.
        QStringList backward = tabRound(&w(), mainControls(), false);
        QStringList reversed(expected.rbegin() + 1, expected.rend());
        reversed << expected.last();
        QCOMPARE(backward, reversed);
    }

private Q_SLOTS:
    void initTestCase()
    {
        FakeBrowser::install();
    }
    void cleanupTestCase() { FakeBrowser::uninstall(); }
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void tabGoesRoundTheMainWindowInOrder_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("round");
        QTest::newRow("at start") << "" << ""
                                  << QStringList{"コマンド選択", "txtURL", "imgcboブラウザ切り替え", "rtf結果表示"};
        QTest::newRow("ping") << "ping" << ""
                              << QStringList{"cmdスタート", "コマンド選択", "txtURL", "ホスト名選択", "ドメイン名選択",
                                             "属性名選択", "国名選択", "imgcboブラウザ切り替え", "rtf結果表示"};
        QTest::newRow("snippet") << "VB Webbrowser ExecWB Help" << ""
                                 << QStringList{"コマンド選択", "txtURL", "imgcboブラウザ切り替え", "imgcbo定数1",
                                                "imgcbo定数2", "cmdコマンドスタート", "rtf結果表示"};
        QTest::newRow("configuration") << "MS CONFIG" << ""
                                       << QStringList{"コマンド選択", "txtURL", "imgcboブラウザ切り替え",
                                                      "cmdMSCONFIGスタート", "rtf結果表示"};
        // The browser in front; the stop button is disabled until a page loads.
        QTest::newRow("browser") << "ping" << "簡易ブラウザ"
                                 << QStringList{"imgcboブラウザ切り替え", "cmd戻る", "cmd進む", "cmd再読込", "cmdホーム",
                                                "txtURL", "wbrブラウザ"};
    }

    void tabGoesRoundTheMainWindowInOrder()
    {
        QFETCH(QString, command);
        QFETCH(QString, view);
        QFETCH(QStringList, round);
        if (!command.isEmpty())
            chooseCommand(command);
        if (!view.isEmpty())
            chooseView(view);
        checkRound(round);
    }

    void theResultViewerPassesTabOn()
    {
        // Focused when the window opens, the viewer hands Tab on; Ctrl+Tab too, and
        // neither types a tab character.
        w().rtf結果表示->setText(QStringLiteral("結果"));
        QCOMPARE(QApplication::focusWidget(), w().rtf結果表示);
        pressTab(&w(), true);
        QCOMPARE(nameOf(focusedControl(mainControls())), QStringLiteral("コマンド選択"));
        focusWidget(w().rtf結果表示);
        pressTab(&w(), true, Qt::ControlModifier);
        QCOMPARE(nameOf(focusedControl(mainControls())), QStringLiteral("コマンド選択"));
        focusWidget(w().rtf結果表示);
        pressTab(&w(), false, Qt::ControlModifier);
        QCOMPARE(nameOf(focusedControl(mainControls())), QStringLiteral("imgcboブラウザ切り替え"));
        QCOMPARE(w().rtf結果表示->text(), QStringLiteral("結果"));
        // Reached by Tab, a selector prompts and shows the highlight.
        QCOMPARE(w().statusLine(), QStringLiteral("表示を切り替えてください"));
        QCOMPARE(background(w().imgcboブラウザ切り替え), colours::focusHighlight());
    }

    void theOtherWindowsTabInTheirOrder()
    {
        レジストリ &registry = windowSwitching::showRegistryWindow();
        QVERIFY(QTest::qWaitForWindowActive(&registry));
        registry.チェックボタン->setFocus(Qt::MouseFocusReason);
        const QList<QWidget *> registryControls{registry.チェックボタン, registry.再構築ボタン};
        QCOMPARE(tabRound(&registry, registryControls, true), (QStringList{"再構築ボタン", "チェックボタン"}));
        QCOMPARE(tabRound(&registry, registryControls, false), (QStringList{"再構築ボタン", "チェックボタン"}));

        frmサブコマンド設定 &settings = subcommandSettings::show();
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        settings.sldタイムアウト設定->setFocus(Qt::MouseFocusReason);
        const QList<QWidget *> settingsControls{settings.sldタイムアウト設定, settings.cmd設定, settings.cmdキャンセル,
                                                settings.Text1};
        QCOMPARE(tabRound(&settings, settingsControls, true),
                 (QStringList{"cmd設定", "cmdキャンセル", "Text1", "sldタイムアウト設定"}));
        QCOMPARE(tabRound(&settings, settingsControls, false),
                 (QStringList{"Text1", "cmdキャンセル", "cmd設定", "sldタイムアウト設定"}));

        // The version and print progress windows have nothing to type into or press: no
        // part of them takes a Tab stop.
        バージョン情報 &version = windowSwitching::showVersionWindow();
        印刷中 progress(nullptr, 1000, 6000);
        for (QWidget *window : {static_cast<QWidget *>(&version), static_cast<QWidget *>(&progress)})
            for (QWidget *child : window->findChildren<QWidget *>())
                if (child->window() == window && !qobject_cast<QMenuBar *>(child) && !qobject_cast<QMenu *>(child))
                    QVERIFY2(!(child->focusPolicy() & Qt::TabFocus), qPrintable(nameOf(window) + " " + nameOf(child)));
    }

    void recolouredControlsShowTheColourItself()
    {
        chooseCommand(QStringLiteral("ping"));
        const QList<QWidget *> eight{w().コマンド選択, w().ホスト名選択, w().ドメイン名選択, w().属性名選択,
                                     w().国名選択, w().txtURL, w().imgcboブラウザ切り替え, w().rtf結果表示};
        focusWidget(w().rtf結果表示);
        for (QWidget *c : eight)
            for (const QRect &row : emptyRows(c))
                QCOMPARE(flatColour(c, row, colours::infoBackground()), QString());

        w().実行中色設定();
        for (QWidget *c : eight)
            for (const QRect &row : emptyRows(c))
                QCOMPARE(flatColour(c, row, colours::threeDLight()), QString());
        w().通常色設定();

        // The focus highlight, reached by the keyboard and by the mouse.
        focusWidget(w().ドメイン名選択);
        pressTab(&w(), true);
        QCOMPARE(nameOf(focusedControl(mainControls())), QStringLiteral("属性名選択"));
        for (const QRect &row : emptyRows(w().属性名選択))
            QCOMPARE(flatColour(w().属性名選択, row, QColor(255, 192, 192)), QString());
        QCOMPARE(flatColour(w().ドメイン名選択, emptyRows(w().ドメイン名選択).first(), colours::infoBackground()), QString());

        // A click opens the list, a click on an item chooses it; the selector keeps the
        // focus, and the highlight with it.
        ImageCombo *host = w().ホスト名選択;
        QTest::mouseClick(host, Qt::LeftButton, {}, host->rect().center());
        QAbstractItemView *list = host->view();
        QTRY_VERIFY(list->isVisible());
        // A release that follows the opening at once does not choose.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QRect item = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(host->text(), QStringLiteral("www"));
        QCOMPARE(nameOf(focusedControl(mainControls())), QStringLiteral("ホスト名選択"));
        for (const QRect &row : emptyRows(host))
            QCOMPARE(flatColour(host, row, QColor(255, 192, 192)), QString());
        QCOMPARE(w().statusLine(), QStringLiteral("wwwが選択されました。"));
    }

    void noTextIsCut()
    {
        // Every command fills and shows its panel; the constant selectors hold their items
        // once the snippet command is chosen.
        chooseCommand(QStringLiteral("VB Webbrowser ExecWB Help"));
        chooseCommand(QStringLiteral("ping"));
        w().setStatusLine(QStringLiteral("ping 127.0.0.1が選択されました。"));
        QStringList clipped = clippedTexts(&w());
        // The status line shows its text whole, descenders included ("ping", not "oine").
        QLabel *line = w().ステータスバー->findChild<QLabel *>(QStringLiteral("パネル1"));
        QVERIFY(line->contentsRect().height() >= QFontMetrics(line->font()).height());
        QVERIFY(w().ステータスバー->geometry().bottom() < w().height());

        clipped << clippedTexts(&windowSwitching::showVersionWindow());
        clipped << clippedTexts(&windowSwitching::showRegistryWindow());
        clipped << clippedTexts(&subcommandSettings::show());
        印刷中 progress(nullptr, 1000, 6000);
        progress.show();
        clipped << clippedTexts(&progress);
        QCOMPARE(clipped.join(u'\n'), QString());
    }

    void messageBoxesKeepTheirLinesWhole()
    {
        // The questions a user meets: the snippet's and the connection test's confirmation,
        // and a question of two lines.
        chooseCommand(QStringLiteral("VB Webbrowser ExecWB Help"));
        chooseItem(w().imgcbo定数1, QStringLiteral("名前を付けて保存"));
        chooseItem(w().imgcbo定数2, QStringLiteral("ユーザー設定実行"));
        QTest::mouseClick(w().cmdコマンドスタート, Qt::LeftButton);
        chooseCommand(QStringLiteral("ping"));
        chooseItem(w().ホスト名選択, QStringLiteral("www"));
        w().ドメイン名選択->setText(QStringLiteral("example.co"));
        chooseItem(w().属性名選択, QStringLiteral("（属性なし）"));
        chooseItem(w().国名選択, QStringLiteral("jp"));
        QTest::mouseClick(w().cmdスタート, Qt::LeftButton);
        w().mnu結果開く->trigger();
        QVERIFY(f.fake->questions.size() >= 2);
        QVERIFY(f.fake->questions[0].text.endsWith(QStringLiteral("でよろしいですか？")));

        for (const FakePlatform::Question &q : f.fake->questions) {
            QMessageBox box(&w());
            QtPlatform::prepareMessageBox(box, &w(), q.text, q.title, q.buttons, q.icon);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QCOMPARE(textFits(QStringLiteral("message"), q.text, label->font(), label->contentsRect()), QString());
            QCOMPARE(clippedTexts(&box).join(u'\n'), QString());
        }
    }
};

QTEST_MAIN(TestWindowLook)
#include "test_window_look.moc"

// Every window on a real X display of a laptop's size (1366 x 768) at the scale the test
// runs with (QT_SCALE_FACTOR): no window opens larger than the screen, every control can
// be reached, the main window gives its room to the viewer, and a selector chosen with the
// mouse keeps the focus highlight.
#include "support/fixtures.h"
#include "window_test_support.h"

#include "app/window_switching.h"
#include "viewer/fake_browser.h"
#include "shell/print_progress.h"
#include "shell/scrolling_pane.h"
#include "windows/registry_window.h"
#include "windows/subcommand_window.h"
#include "windows/version_window.h"
#include "shell/style.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

namespace {

QRect screenRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// What scrolls a client: a scroll area, or the main window's pane, which is none.
struct Scroller {
    QWidget *content = nullptr;
    QWidget *viewport = nullptr;
    QScrollBar *horizontal = nullptr;
    QScrollBar *vertical = nullptr;
};

Scroller scrollerOf(QWidget *w)
{
    if (auto *area = qobject_cast<QScrollArea *>(w))
        return {area->widget(), area->viewport(), area->horizontalScrollBar(), area->verticalScrollBar()};
    if (auto *pane = qobject_cast<ScrollingPane *>(w))
        return {pane->widget(), pane->viewport(), pane->horizontalScrollBar(), pane->verticalScrollBar()};
    return {};
}

// Whether the widget is the one a scroller moves its client inside.
bool scrolledInside(const QWidget *w)
{
    QWidget *parent = w->parentWidget();
    if (!parent)
        return false;
    if (qobject_cast<QScrollArea *>(parent))
        return true;
    auto *pane = qobject_cast<ScrollingPane *>(parent);
    return pane && pane->viewport() == w;
}

// Why a window or one of its controls cannot be reached, or an empty list. The window lies
// inside the screen's available area; each visible control can be brought into the window's
// view (scrolled to, where the window is smaller than its design) and then lies inside the
// window and the screen.
QStringList unreachable(QWidget *window)
{
    QStringList problems;
    const QRect available = window->screen()->availableGeometry();
    // (The window manager's frame is measured in device pixels: at a scale it may round to one
    // pixel more.)
    if (!available.adjusted(-1, -1, 1, 1).contains(window->frameGeometry()))
        problems << QStringLiteral("%1: window %2,%3 %4x%5 outside %6x%7")
                        .arg(window->objectName())
                        .arg(window->frameGeometry().x())
                        .arg(window->frameGeometry().y())
                        .arg(window->frameGeometry().width())
                        .arg(window->frameGeometry().height())
                        .arg(available.width())
                        .arg(available.height());
    const QRect windowArea = screenRect(window);
    for (QWidget *control : window->findChildren<QWidget *>()) {
        const bool isControl = qobject_cast<QLabel *>(control) || qobject_cast<QAbstractButton *>(control)
                               || qobject_cast<QComboBox *>(control) || qobject_cast<QLineEdit *>(control)
                               || qobject_cast<QTextEdit *>(control) || qobject_cast<QSlider *>(control)
                               || qobject_cast<QProgressBar *>(control) || qobject_cast<QStatusBar *>(control)
                               || qobject_cast<QMenuBar *>(control);
        if (!isControl || control->window() != window || !control->isVisible() || control->parentWidget() == nullptr)
            continue;
        if (qobject_cast<QComboBox *>(control->parentWidget()))
            continue; // the text box inside an image combo box
        QRect shownPart = windowArea;
        for (QWidget *p = control->parentWidget(); p && p != window; p = p->parentWidget())
            if (const Scroller area = scrollerOf(p); area.content) {
                // Scrolled to the control's top left corner, as far as the area scrolls.
                const QPoint corner = control->mapTo(area.content, QPoint(0, 0));
                area.horizontal->setValue(corner.x());
                area.vertical->setValue(corner.y());
                shownPart = shownPart.intersected(screenRect(area.viewport));
            }
        // What the control shows within its parents; brought into view, as much of it as the
        // view has room for is on the screen.
        QRect place = screenRect(control);
        for (QWidget *p = control->parentWidget(); p && p != window; p = p->parentWidget())
            if (!scrolledInside(p))
                place = place.intersected(screenRect(p));
        const QSize needed = place.size().boundedTo(shownPart.size());
        const QRect shown = place.intersected(shownPart).intersected(available.adjusted(-1, -1, 1, 1));
        if (shown.width() < needed.width() || shown.height() < needed.height())
            problems << QStringLiteral("%1 in %2 cannot be reached: shows %3x%4 of %5x%6")
                            .arg(control->objectName(), window->objectName())
                            .arg(shown.width())
                            .arg(shown.height())
                            .arg(place.width())
                            .arg(place.height());
    }
    return problems;
}

} // namespace

class TestWindowFit : public QObject {
    Q_OBJECT

    AuxiliaryWindowFixture fixture;
    MainWindowFixture &f = fixture.f;

    frmフォルダビュア &w() { return *f.window; }

    void showEverythingOfTheMainWindow()
    {
        // The controls of every view, shown at once: each must be reachable in its place.
        for (QWidget *control : w().tabOrder())
            if (control != w().wbrブラウザ)
                control->setVisible(true);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size() * QGuiApplication::primaryScreen()->devicePixelRatio();
        qInfo("screen %dx%d device pixels, scale %s", screen.width(), screen.height(), qgetenv("QT_SCALE_FACTOR").constData());
        FakeBrowser::install();
    }
    void cleanupTestCase() { FakeBrowser::uninstall(); }
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void mainWindowFitsAndKeepsItsRows()
    {
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        const QRect available = w().screen()->availableGeometry();
        auto *client = w().findChild<QWidget *>(QStringLiteral("クライアント領域"));
        const QSize design(822, 600);
        if (available.height() >= 660 && available.width() >= 822) {
            QCOMPARE(client->size(), design); // room enough: the design size
        } else {
            QVERIFY(client->height() < design.height() || client->width() < design.width());
        }
        // The rows above the viewer keep their places whatever the window's size.
        QCOMPARE(w().コマンド選択->geometry(), QRect(24, 24, 697, 24));
        QCOMPARE(w().imgcboブラウザ切り替え->geometry(), QRect(16, 160, 265, 28));
        QCOMPARE(w().rtf結果表示->pos(), QPoint(8, 216));
        showEverythingOfTheMainWindow();
        QCOMPARE(unreachable(&w()).join(u'\n'), QString());
    }

    void mainWindowGivesItsRoomToTheViewer()
    {
        QVERIFY(QTest::qWaitForWindowExposed(&w()));
        auto *client = static_cast<GradientBackground *>(w().findChild<QWidget *>(QStringLiteral("クライアント領域")));
        const QSize design(822, 600);
        const QSize viewerDesign(809, 377);
        const QRect available = w().screen()->availableGeometry();
        const QRect startPlace = w().cmdスタート->geometry();
        w().move(available.topLeft());
        // The largest the window may be made: the available area less the frame.
        const QSize room = available.size() - (w().frameGeometry().size() - w().geometry().size());
        for (const QSize &size : {QSize(600, 400), QSize(900, 700), QSize(1300, 740)}) {
            w().resize(size.boundedTo(room));
            QTRY_COMPARE(w().size(), size.boundedTo(room).expandedTo(w().minimumSize()));
            QTest::qWait(100); // the scroll area lays out its bars after the resize
            // The viewer and the browser follow the client area by as much as it changed
            // (the area never shrinks below the rows above the viewer and a few lines).
            const QSize change = client->size() - design;
            QCOMPARE(w().rtf結果表示->size(), viewerDesign + change);
            QCOMPARE(w().wbrブラウザ->size(), w().rtf結果表示->size());
            QCOMPARE(w().cmdスタート->geometry(), startPlace);
            QVERIFY(w().rtf結果表示->height() >= 100);
            QCOMPARE(unreachable(&w()).join(u'\n'), QString());
        }
    }

    void auxiliaryWindowsFit()
    {
        QList<QWidget *> windows{&windowSwitching::showVersionWindow(), &windowSwitching::showRegistryWindow(),
                                 &subcommandSettings::show()};
        auto *progress = new 印刷中(&w(), 1000, 60000);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        progress->show();
        windows << progress;
        QStringList problems;
        for (QWidget *window : windows) {
            QVERIFY(QTest::qWaitForWindowExposed(window));
            problems << unreachable(window);
        }
        QCOMPARE(problems.join(u'\n'), QString());
    }

    void selectorChosenWithTheMouseKeepsTheHighlight()
    {
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        ImageCombo *command = w().コマンド選択;
        QTest::mouseClick(command, Qt::LeftButton, {}, command->rect().center());
        QAbstractItemView *list = command->view();
        QTRY_VERIFY(list->isVisible());
        QTest::qWait(QApplication::doubleClickInterval() + 50); // a release at once does not choose
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(command->text(), QStringLiteral("ping"));
        QTRY_COMPARE(QApplication::focusWidget(), command);
        QCOMPARE(background(command), colours::focusHighlight());
        // The field reads the highlight itself: most of the box's pixels, apart from the frame,
        // the drop-down button, the picture and the text.
        const QImage image = command->grab().toImage();
        int exact = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                exact += image.pixelColor(x, y).rgb() == QColor(255, 192, 192).rgb();
        QVERIFY2(exact > image.width() * image.height() * 3 / 4, qPrintable(QString::number(exact)));
    }
};

QTEST_MAIN(TestWindowFit)
#include "test_window_fit.moc"

// Shared set-up of the window tests.
#include "fixtures.h"

#include "app/history_recording.h"
#include "app/main_window_events.h"
#include "components/component.h"
#include "shell/common_state.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QComboBox>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

void MainWindowFixture::setUp(bool show)
{
    // The window records its runs in a history of the test's own, never the user's.
    static QTemporaryDir history;
    app::setHistoryFile(history.filePath(QStringLiteral("history.sqlite")));
    tearDown();
    state() = {};
    components::resetFactories();
    fake = std::make_unique<FakePlatform>();
    setPlatform(fake.get());
    if (beforeWindow)
        beforeWindow();
    window = app::createMainWindow();
    window->Form_Load();
    if (show) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // A window manager that is still starting on a busy machine can take a while to map it,
        // and on a loaded machine the first window's expose has been seen to go missing: a
        // window not shown after 30 s is shown once more.
        if (!QTest::qWaitForWindowExposed(window, 30000)) {
            qWarning("the window was not shown within 30 s; showing it again");
            window->hide();
            window->show();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window, 30000));
        }
    }
}

void MainWindowFixture::tearDown()
{
    delete window;
    window = nullptr;
}

QList<frmフォルダビュア *> mainWindows()
{
    QList<frmフォルダビュア *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = dynamic_cast<frmフォルダビュア *>(widget))
            windows.append(window);
    return windows;
}

frmフォルダビュア *openMainWindow()
{
    for (frmフォルダビュア *window : mainWindows())
        if (!(window->isHidden() && window->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            return window;
    return nullptr;
}

void focusWidget(QWidget *widget)
{
    widget->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
}

void chooseItem(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text, Qt::MatchExactly);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no item ") + text));
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

void typeText(QWidget *widget, const QString &text)
{
    for (char32_t c : text.toUcs4())
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
}

bool runUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(pollMs);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!condition())
        loop.exec();
    return condition();
}

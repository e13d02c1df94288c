// The main window's assembly: frmフォルダビュア with its ping control and every control
// connected to the handlers of the subsystems; and the handlers of the menu items that open
// the other windows or end the program.
#include "app/main_window_events.h"

#include "app/history_recording.h"
#include "app/continuous_test_watch.h"
#include "app/window_switching.h"
#include "builder/builder_events.h"
#include "components/component.h"
#include "components/ping/ping_control.h"
#include "nettest/nettest_events.h"
#include "shell/browser_host.h"
#include "shell/main_window.h"
#include "viewer/browser_control.h"
#include "shell/composition.h"
#include "viewer/viewer_events.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/route_trace/route_trace_window.h"
#include "windows/subcommand_window.h"

#include <QAction>
#include <QPushButton>
#include <memory>

namespace app {

void mnuレジストリ_Click(frmフォルダビュア &w)
{
    windowSwitching::mainToRegistry(w);
}

void mnuバージョン情報_Click(frmフォルダビュア &w)
{
    windowSwitching::mainToVersion(w);
}

void mnu連続テスト_Click()
{
    frm連続テスト &window = continuous_test::show(currentTestAddress());
    recordContinuousTests(window);
    watchContinuousTest(window);
}

void mnu経路テスト_Click()
{
    recordRouteTraces(route_trace::show(currentTestAddress()));
}

void mnu履歴_Click()
{
    showHistoryWindow();
}

void mnu終了_Click(frmフォルダビュア &w)
{
    windowSwitching::mainExit(w);
}

void cmdサブコマンド_Click()
{
    subcommandSettings::show();
}

} // namespace app

namespace {

// Connects the window's controls to the subsystems' handlers.
void connectEvents(frmフォルダビュア &window)
{
    // The browser area makes the real browser over the web engine unless a test has put
    // another in its place.
    BrowserHost::setEngineFactory(createEngineBrowser);

    connectBuilder(window);
    connectNetTest(window);
    connectViewer(window);
    // After the connection test's own handlers: a test is recorded once its report is shown.
    app::recordConnectionTests(window);

    QObject::connect(window.mnuレジストリ, &QAction::triggered, &window, [&window] { app::mnuレジストリ_Click(window); });
    QObject::connect(window.mnuバージョン情報, &QAction::triggered, &window,
                     [&window] { app::mnuバージョン情報_Click(window); });
    QObject::connect(window.mnu連続テスト, &QAction::triggered, &window, &app::mnu連続テスト_Click);
    QObject::connect(window.mnu経路テスト, &QAction::triggered, &window, &app::mnu経路テスト_Click);
    QObject::connect(window.mnu履歴, &QAction::triggered, &window, &app::mnu履歴_Click);
    QObject::connect(window.mnu終了, &QAction::triggered, &window, [&window] { app::mnu終了_Click(window); });
    QObject::connect(window.cmdサブコマンド, &QPushButton::clicked, &window, &app::cmdサブコマンド_Click);
}

} // namespace

frmフォルダビュア *app::createMainWindow()
{
    auto window = std::make_unique<frmフォルダビュア>();
    window->pinPingコントロール2 = components::createObjectAs<PingControl>(QStringLiteral("PINGLib.Ping"));
    connectEvents(*window);
    return window.release();
}

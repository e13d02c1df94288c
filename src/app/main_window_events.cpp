// The main window's wiring: every control of frmフォルダビュア connected to the handlers of
// the subsystems, and the handlers of the menu items that open the other windows or end the program.
#include "app/main_window_events.h"

#include "app/window_switching.h"
#include "builder/builder_events.h"
#include "nettest/nettest_events.h"
#include "shell/browser_host.h"
#include "shell/main_window.h"
#include "viewer/browser_control.h"
#include "shell/composition.h"
#include "viewer/viewer_events.h"
#include "windows/continuous_test/continuous_test_window.h"
#include "windows/subcommand_window.h"

#include <QAction>
#include <QPushButton>

namespace app {

void mnuレジストリ_Click()
{
    windowSwitching::mainToRegistry();
}

void mnuバージョン情報_Click()
{
    windowSwitching::mainToVersion();
}

void mnu連続テスト_Click()
{
    continuous_test::show(currentTestAddress());
}

void mnu終了_Click()
{
    windowSwitching::mainExit();
}

void cmdサブコマンド_Click()
{
    subcommandSettings::show();
}

} // namespace app

void frmフォルダビュア::connectEvents()
{
    // The browser area makes the real browser over the web engine unless a test has put
    // another in its place.
    BrowserHost::setEngineFactory(createEngineBrowser);

    connectBuilder(*this);
    connectNetTest(*this);
    connectViewer(*this);

    QObject::connect(mnuレジストリ, &QAction::triggered, this, [] { app::mnuレジストリ_Click(); });
    QObject::connect(mnuバージョン情報, &QAction::triggered, this, [] { app::mnuバージョン情報_Click(); });
    QObject::connect(mnu連続テスト, &QAction::triggered, this, [] { app::mnu連続テスト_Click(); });
    QObject::connect(mnu終了, &QAction::triggered, this, [] { app::mnu終了_Click(); });
    QObject::connect(cmdサブコマンド, &QPushButton::clicked, this, [] { app::cmdサブコマンド_Click(); });
}

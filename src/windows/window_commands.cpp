// Connects the main window's controls to the switch and exit commands of the main window's menu and the sub-command button.
#include "windows/window_commands.h"

#include "shell/main_window.h"
#include "shell/window_switching.h"
#include "windows/subcommand_window.h"

#include <QAction>
#include <QPushButton>

void connectWindowCommands(frmフォルダビュア &window)
{
    QObject::connect(window.mnuレジストリ, &QAction::triggered, &window, [] { windowSwitching::mainToRegistry(); });
    QObject::connect(window.mnuバージョン情報, &QAction::triggered, &window, [] { windowSwitching::mainToVersion(); });
    QObject::connect(window.mnu終了, &QAction::triggered, &window, [] { windowSwitching::mainExit(); });
    QObject::connect(window.cmdサブコマンド, &QPushButton::clicked, &window, [] { subcommandSettings::show(); });
}

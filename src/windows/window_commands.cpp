// Connects the main window's controls to the switch and exit commands of the main window's menu and the sub-command button.
#include "windows/window_commands.h"

#include "shell/main_window.h"

void connectWindowCommands(frmフォルダビュア &)
{
}

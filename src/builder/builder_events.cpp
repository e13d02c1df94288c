// Connects the main window's controls to the address parts, the command choice and panels, the snippet and the launcher.
#include "builder/builder_events.h"

#include "shell/main_window.h"

void connectBuilder(frmフォルダビュア &)
{
}

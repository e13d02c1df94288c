// Connects the main window's controls to view switching, browser buttons and the result viewer's menu items.
#include "viewer/viewer_events.h"

#include "shell/main_window.h"

void connectViewer(frmフォルダビュア &)
{
}

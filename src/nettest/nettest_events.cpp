// Connects the main window's controls to the connection test: start button and the ping control's events.
#include "nettest/nettest_events.h"

#include "shell/main_window.h"

void connectNetTest(frmフォルダビュア &)
{
}

// Connects the main window's controls to the switch and exit commands of the main window's menu and the sub-command button.
#pragma once

class frmフォルダビュア;

void connectWindowCommands(frmフォルダビュア &window);

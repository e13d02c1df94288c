// Connects the main window's controls to the address parts, the command choice and panels, the snippet and the launcher.
#pragma once

class frmフォルダビュア;

void connectBuilder(frmフォルダビュア &window);

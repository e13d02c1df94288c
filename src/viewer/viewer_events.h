// Connects the main window's controls to view switching, browser buttons and the result viewer's menu items.
#pragma once

class frmフォルダビュア;

void connectViewer(frmフォルダビュア &window);

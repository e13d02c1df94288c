// Connects the main window's controls to the connection test: start button and the ping control's events.
#pragma once

class frmフォルダビュア;

void connectNetTest(frmフォルダビュア &window);

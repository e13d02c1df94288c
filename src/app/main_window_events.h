// The main window's assembly, and its controls that the composition root handles: the menu
// items that open the other windows or end the program, and the sub-command button.
#pragma once

class frmフォルダビュア;

namespace app {

// A new main window with its ping control and every control connected to its handler; not
// yet loaded or shown. Throws when a component cannot be created.
frmフォルダビュア *createMainWindow();

void mnuレジストリ_Click(frmフォルダビュア &w);
void mnuバージョン情報_Click(frmフォルダビュア &w);
void mnu連続テスト_Click();
void mnu経路テスト_Click();
void mnu履歴_Click();
void mnu終了_Click(frmフォルダビュア &w);
void cmdサブコマンド_Click();

} // namespace app

// The main window's controls that the builder handles: the selectors of the address parts,
// the command and the constants, and the launcher buttons; their handlers and their wiring.
#pragma once

class frmフォルダビュア;

namespace builder {

void コマンド選択_Click(frmフォルダビュア &w);
void ホスト名選択_Click(frmフォルダビュア &w);
void ドメイン名選択_KeyUp(frmフォルダビュア &w);
void ドメイン名選択_LostFocus(frmフォルダビュア &w);
void 属性名選択_Click(frmフォルダビュア &w);
void 国名選択_Click(frmフォルダビュア &w);
void imgcbo定数1_Click(frmフォルダビュア &w);
void imgcbo定数2_Click(frmフォルダビュア &w);
void cmdコマンドスタート_Click(frmフォルダビュア &w);
void cmdMSCONFIGスタート_Click(frmフォルダビュア &w);

} // namespace builder

// Connects each of those controls to its handler.
void connectBuilder(frmフォルダビュア &window);

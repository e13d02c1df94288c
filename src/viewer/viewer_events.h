// The main window's controls that the viewer handles: the view selector, the browser's buttons,
// its load events and menu items, and the result viewer's menu items; their handlers and their wiring.
#pragma once

class frmフォルダビュア;

namespace viewer {

void imgcboブラウザ切り替え_Click(frmフォルダビュア &w);
void imgcboブラウザ切り替え_DropDown(frmフォルダビュア &w);
void cmdホーム_Click(frmフォルダビュア &w);
void cmd戻る_Click(frmフォルダビュア &w);
void cmd進む_Click(frmフォルダビュア &w);
void cmd再読込_Click(frmフォルダビュア &w);
void cmd停止_Click(frmフォルダビュア &w);
void cmdブラウザ読み込み_Click(frmフォルダビュア &w);
void wbrブラウザ_DownloadBegin(frmフォルダビュア &w);
void wbrブラウザ_DownloadComplete(frmフォルダビュア &w);
void mnuブラウザ名前を付けて保存_Click(frmフォルダビュア &w);
void mnuブラウザ用印刷プレビュー_Click(frmフォルダビュア &w);
void mnuブラウザ文字列コピー_Click(frmフォルダビュア &w);
void mnu結果開く_Click(frmフォルダビュア &w);
void mnu結果強制保存_Click(frmフォルダビュア &w);
void mnu結果リッチテキスト印刷_Click(frmフォルダビュア &w);
void mnu印刷_Click(frmフォルダビュア &w);
void mnuハードコピー_Click(frmフォルダビュア &w);
void mnu文字列コピー_Click(frmフォルダビュア &w);
void mnuHTMLテキスト化_Click(frmフォルダビュア &w);
void mnuHTMLソーステキスト化_Click(frmフォルダビュア &w);

} // namespace viewer

// Connects each of those controls to its handler.
void connectViewer(frmフォルダビュア &window);

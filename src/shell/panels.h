// Modules mdl選択判定 and mdlブラウザ切り替え判定: the reactions to a choice in the command
// selector and in the view selector, and the small show, hide and clear steps of the
// command panel and the viewer area that they combine.
#pragma once

class frmフォルダビュア;

namespace mdl選択判定 {
// The command choice: the chosen command's status line, command word and name, its
// selector row and start button. A text that names no command changes nothing.
void コマンド選択判定(frmフォルダビュア &w);
// The view switch: the text view with the current command's panel, or the browser on the
// chosen page or folder with the navigation buttons. A text that names no view changes nothing.
void 表示切り替え処理(frmフォルダビュア &w);
void コマンド選択非表示(frmフォルダビュア &w);
void コマンド選択表示(frmフォルダビュア &w);
void ブラウザボタン表示(frmフォルダビュア &w);
void ping用ボタン非表示(frmフォルダビュア &w);
void 定数選択非表示(frmフォルダビュア &w);
void アドレス定数選択非表示(frmフォルダビュア &w);
void アドレス選択表示(frmフォルダビュア &w);
void ブラウザボタン非表示(frmフォルダビュア &w);
void 定数項目クリア(frmフォルダビュア &w);
void 定数文字列クリア(frmフォルダビュア &w);
} // namespace mdl選択判定

namespace mdlブラウザ切り替え判定 {
void テキスト表示切り替え(frmフォルダビュア &w);
void ブラウザ表示切り替え(frmフォルダビュア &w);
} // namespace mdlブラウザ切り替え判定

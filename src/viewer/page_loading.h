// The browser's download handlers: the window is busy while a page loads.
#pragma once

class frmフォルダビュア;

// Download begins and download complete: they act only while the view selector does not read "テキスト".
void 読み込み開始処理(frmフォルダビュア &w);
void 読み込み終了処理(frmフォルダビュア &w);

// Module mdlイメージコンボ項目追加: the fillers of the main window's selectors.
#pragma once

class frmフォルダビュア;

namespace mdlイメージコンボ項目追加 {
void コマンド項目追加(frmフォルダビュア &w);
void ホスト名項目追加(frmフォルダビュア &w);
void 属性名項目追加(frmフォルダビュア &w);
void 国名項目追加(frmフォルダビュア &w);
void 表示切り替え項目追加(frmフォルダビュア &w);
void 定数1項目追加(frmフォルダビュア &w);
void 定数2項目追加(frmフォルダビュア &w);
} // namespace mdlイメージコンボ項目追加

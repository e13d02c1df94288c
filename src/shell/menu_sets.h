// Module mdlメニュー設定: the two menu visibility sets of the main window, and the menu items of each view.
#pragma once

#include "shell/item_tables.h"

class frmフォルダビュア;

namespace mdlメニュー設定 {
void ブラウザメニュー非表示(frmフォルダビュア &w);
void HTML変換メニュー表示(frmフォルダビュア &w);
}

// Applies one view's column of the view menu table together with the menu set it uses.
void ビューメニュー設定(frmフォルダビュア &w, MenuColumn column);

// Module mdlメニュー設定: the two menu visibility sets of the main window.
#pragma once

namespace mdlメニュー設定 {
void ブラウザメニュー非表示();
void HTML変換メニュー表示();
}

// Module mdlメニュー設定: the two menu visibility sets of the main window.
#include "shell/menu_sets.h"

#include "shell/main_window.h"

#include <QAction>

namespace mdlメニュー設定 {

void ブラウザメニュー非表示()
{
    frmフォルダビュア &w = mainWindow();
    for (QAction *item : {w.mnuブラウザ用印刷プレビュー, w.mnuL4, w.mnuL5, w.mnuHTMLソーステキスト化,
                          w.mnuHTMLテキスト化, w.mnuブラウザ文字列コピー})
        item->setVisible(false);
}

void HTML変換メニュー表示()
{
    frmフォルダビュア &w = mainWindow();
    w.mnuHTMLソーステキスト化->setVisible(true);
    w.mnuHTMLテキスト化->setVisible(true);
}

} // namespace mdlメニュー設定

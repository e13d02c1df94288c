// Module mdlメニュー設定: the two menu visibility sets of the main window, and the menu items of each view.
#include "shell/menu_sets.h"

#include "shell/main_window.h"

#include <QAction>
#include <array>

namespace {

// How a view changes one menu item.
enum class MenuChange { Keep, Show, Hide };

struct ViewMenuRow {
    QAction *frmフォルダビュア::*item;
    MenuChange text, simpleBrowser, whois, folder;
};

using M = MenuChange;
using W = frmフォルダビュア;

const std::array<ViewMenuRow, 9> menuTable{{
    //                                 テキスト   簡易ブラウザ Whois    フォルダ
    {&W::mnu文字列コピー,             M::Show, M::Hide, M::Hide, M::Keep},
    {&W::mnuブラウザ文字列コピー,     M::Hide, M::Show, M::Show, M::Hide},
    {&W::mnuブラウザ用印刷プレビュー, M::Hide, M::Show, M::Show, M::Hide},
    {&W::mnu結果リッチテキスト印刷,   M::Show, M::Hide, M::Hide, M::Hide},
    {&W::mnu印刷,                     M::Hide, M::Show, M::Show, M::Hide},
    {&W::mnuHTMLテキスト化,           M::Hide, M::Show, M::Show, M::Hide},
    {&W::mnuHTMLソーステキスト化,     M::Hide, M::Show, M::Show, M::Hide},
    {&W::mnuL4,                       M::Hide, M::Show, M::Show, M::Hide},
    {&W::mnuL5,                       M::Hide, M::Show, M::Keep, M::Hide},
}};

void applyColumn(frmフォルダビュア &w, MenuColumn column)
{
    for (const ViewMenuRow &row : menuTable) {
        const MenuChange change = column == MenuColumn::Text            ? row.text
                                  : column == MenuColumn::SimpleBrowser ? row.simpleBrowser
                                  : column == MenuColumn::Whois         ? row.whois
                                                                        : row.folder;
        if (change != MenuChange::Keep)
            (w.*row.item)->setVisible(change == MenuChange::Show);
    }
}

} // namespace

namespace mdlメニュー設定 {

void ブラウザメニュー非表示(frmフォルダビュア &w)
{
    for (QAction *item : {w.mnuブラウザ用印刷プレビュー, w.mnuL4, w.mnuL5, w.mnuHTMLソーステキスト化,
                          w.mnuHTMLテキスト化, w.mnuブラウザ文字列コピー})
        item->setVisible(false);
}

void HTML変換メニュー表示(frmフォルダビュア &w)
{
    w.mnuHTMLソーステキスト化->setVisible(true);
    w.mnuHTMLテキスト化->setVisible(true);
}

} // namespace mdlメニュー設定

void ビューメニュー設定(frmフォルダビュア &w, MenuColumn column)
{
    switch (column) {
    case MenuColumn::Text:
        mdlメニュー設定::ブラウザメニュー非表示(w);
        applyColumn(w, column);
        break;
    case MenuColumn::SimpleBrowser:
    case MenuColumn::Whois:
        applyColumn(w, column);
        mdlメニュー設定::HTML変換メニュー表示(w);
        break;
    case MenuColumn::Folder:
        applyColumn(w, column);
        mdlメニュー設定::ブラウザメニュー非表示(w);
        break;
    }
}

// Module Mdlコモンダイアログ設定: the preparations of the main window's common dialog.
#include "viewer/common_dialogs.h"

#include "shell/common_state.h"
#include "shell/main_window.h"

const QString resultFileFilter = QStringLiteral(
    "テキストファイル(*.txt)|*.txt|ＶＢプロジェクトファイル(*.vbp)|*.vbp|ＶＢフォーム(*.frm)|*.frm|"
    "ＶＢ標準モジュール(*.bas)|*.bas|ＨＴＭＬファイル(*.html)|*.html|ＨＴＭＬファイル(*.htm)|*.htm|");

namespace Mdlコモンダイアログ設定 {

void 印刷ダイアログ設定(frmフォルダビュア &w)
{
    CommonDialog &d = w.cdlダイアログ;
    d.cancelError = true;
    d.flags = resultPrintFlags;
}

void 開くダイアログ設定(frmフォルダビュア &w)
{
    CommonDialog &d = w.cdlダイアログ;
    d.cancelError = true;
    d.title = QStringLiteral("ファイルを開く");
    d.initialDir = state().strAppPath;
    d.flags = resultOpenFlags;
    d.filter = resultFileFilter;
}

void 保存ダイアログ設定(frmフォルダビュア &w)
{
    CommonDialog &d = w.cdlダイアログ;
    d.cancelError = true;
    d.title = QStringLiteral("結果に名前を付けて保存する");
    d.initialDir = state().strAppPath;
    d.flags = resultSaveFlags;
    d.filter = resultFileFilter;
}

} // namespace Mdlコモンダイアログ設定

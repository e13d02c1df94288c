// The browser's download handlers: the window is busy while a page loads.
#include "viewer/page_loading.h"

#include "shell/browser_host.h"
#include "shell/common_state.h"
#include "shell/item_tables.h"
#include "shell/main_window.h"

#include <QPushButton>

namespace {

bool viewSelectorReadsText(frmフォルダビュア &w)
{
    const ViewItem *view = tables::findRow(tables::views, w.imgcboブラウザ切り替え->text());
    return view && view->group == ViewGroup::Text;
}

// The one switch of the window's busy state while a page loads: pointer, status line,
// the stop button against the other navigation buttons, and the caption.
void setPageLoading(frmフォルダビュア &w, bool loading)
{
    const BrowserControl *browser = w.wbrブラウザ->existingBrowser();
    if (loading) {
        w.setCursor(Qt::WaitCursor);
        w.setStatusLine(QStringLiteral("ＵＲＬ") + (browser ? browser->LocationURL() : QString())
                        + QStringLiteral("を読み込みしています"));
    } else {
        w.unsetCursor();
        w.setStatusLine(QStringLiteral("読み込み終了しました"));
    }
    w.cmd停止->setEnabled(loading);
    for (QPushButton *button : {w.cmd戻る, w.cmd進む, w.cmd再読込, w.cmdホーム})
        button->setEnabled(!loading);
    w.setWindowTitle(state().strTitle
                     + (loading ? QStringLiteral("-ページを読み込んでいます")
                                : QStringLiteral("-") + (browser ? browser->LocationName() : QString())));
}

} // namespace

void 読み込み開始処理(frmフォルダビュア &w)
{
    if (viewSelectorReadsText(w))
        return;
    setPageLoading(w, true);
}

void 読み込み終了処理(frmフォルダビュア &w)
{
    if (viewSelectorReadsText(w))
        return;
    setPageLoading(w, false);
    w.URL文字列処理();
}

// The main window's controls that the viewer handles: the view selector, the browser's buttons,
// its load events and menu items, and the result viewer's menu items; their handlers and their wiring.
#include "viewer/viewer_events.h"

#include "shell/main_window.h"
#include "shell/panels.h"
#include "viewer/browser_control.h"
#include "viewer/page_loading.h"
#include "viewer/result_operations.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The browser if one has been created; without a page there is nothing to act on.
BrowserControl *shownBrowser(frmフォルダビュア &w)
{
    return w.wbrブラウザ->existingBrowser();
}

void runOnPage(frmフォルダビュア &w, int command)
{
    if (BrowserControl *browser = shownBrowser(w))
        browser->ExecWB(command, OLECMDEXECOPT_DODEFAULT);
}

} // namespace

namespace viewer {

void imgcboブラウザ切り替え_Click(frmフォルダビュア &w)
{
    mdl選択判定::表示切り替え処理(w);
}

// The user is about to choose a view, and most of them show the browser, which then need not
// wait for the library or its OpenGL context.
void imgcboブラウザ切り替え_DropDown(frmフォルダビュア &w)
{
    prepareBrowserEngine(w.imgcboブラウザ切り替え->view());
}

void cmdホーム_Click(frmフォルダビュア &w)
{
    mdl選択判定::表示切り替え処理(w);
}

void cmd戻る_Click(frmフォルダビュア &w)
{
    if (BrowserControl *browser = shownBrowser(w))
        browser->GoBack();
}

void cmd進む_Click(frmフォルダビュア &w)
{
    if (BrowserControl *browser = shownBrowser(w))
        browser->GoForward();
}

void cmd再読込_Click(frmフォルダビュア &w)
{
    if (BrowserControl *browser = shownBrowser(w))
        browser->Refresh();
}

void cmd停止_Click(frmフォルダビュア &w)
{
    if (BrowserControl *browser = shownBrowser(w))
        browser->Stop();
}

void cmdブラウザ読み込み_Click(frmフォルダビュア &w)
{
    w.wbrブラウザ->browser()->Navigate(w.txtURL->text());
}

void wbrブラウザ_DownloadBegin(frmフォルダビュア &w)
{
    読み込み開始処理(w);
}

void wbrブラウザ_DownloadComplete(frmフォルダビュア &w)
{
    読み込み終了処理(w);
}

void mnuブラウザ名前を付けて保存_Click(frmフォルダビュア &w)
{
    runOnPage(w, OLECMDID_SAVEAS);
}

void mnuブラウザ用印刷プレビュー_Click(frmフォルダビュア &w)
{
    runOnPage(w, OLECMDID_PRINTPREVIEW);
}

void mnuブラウザ文字列コピー_Click(frmフォルダビュア &w)
{
    runOnPage(w, OLECMDID_COPY);
}

void mnu結果開く_Click(frmフォルダビュア &w)
{
    openResultFile(w);
}

void mnu結果強制保存_Click(frmフォルダビュア &w)
{
    saveResultAs(w);
}

void mnu結果リッチテキスト印刷_Click(frmフォルダビュア &w)
{
    printResult(w);
}

void mnu印刷_Click(frmフォルダビュア &w)
{
    printBrowserPage(w);
}

void mnuハードコピー_Click(frmフォルダビュア &w)
{
    printWindowImage(w);
}

void mnu文字列コピー_Click(frmフォルダビュア &w)
{
    copyResultText(w);
}

void mnuHTMLテキスト化_Click(frmフォルダビュア &w)
{
    convertPageToText(w);
}

void mnuHTMLソーステキスト化_Click(frmフォルダビュア &w)
{
    convertPageSourceToText(w);
}

} // namespace viewer

namespace {

// The view selector's DropDown: its list's window being shown. (The selector has made that
// window by the end of start-up, so watching it adds nothing.)
class SelectorListWatcher final : public QObject {
public:
    explicit SelectorListWatcher(frmフォルダビュア &window) : QObject(window.imgcboブラウザ切り替え), m_window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            viewer::imgcboブラウザ切り替え_DropDown(m_window);
        return false;
    }

private:
    frmフォルダビュア &m_window;
};

} // namespace

void connectViewer(frmフォルダビュア &w)
{
    QObject::connect(w.imgcboブラウザ切り替え, &QComboBox::activated, &w, [&w] { viewer::imgcboブラウザ切り替え_Click(w); });
    w.imgcboブラウザ切り替え->view()->window()->installEventFilter(new SelectorListWatcher(w));
    QObject::connect(w.cmdホーム, &QPushButton::clicked, &w, [&w] { viewer::cmdホーム_Click(w); });

    QObject::connect(w.cmd戻る, &QPushButton::clicked, &w, [&w] { viewer::cmd戻る_Click(w); });
    QObject::connect(w.cmd進む, &QPushButton::clicked, &w, [&w] { viewer::cmd進む_Click(w); });
    QObject::connect(w.cmd再読込, &QPushButton::clicked, &w, [&w] { viewer::cmd再読込_Click(w); });
    QObject::connect(w.cmd停止, &QPushButton::clicked, &w, [&w] { viewer::cmd停止_Click(w); });
    QObject::connect(w.cmdブラウザ読み込み, &QPushButton::clicked, &w, [&w] { viewer::cmdブラウザ読み込み_Click(w); });

    QObject::connect(w.wbrブラウザ, &BrowserHost::DownloadBegin, &w, [&w] { viewer::wbrブラウザ_DownloadBegin(w); });
    QObject::connect(w.wbrブラウザ, &BrowserHost::DownloadComplete, &w, [&w] { viewer::wbrブラウザ_DownloadComplete(w); });

    QObject::connect(w.mnuブラウザ名前を付けて保存, &QAction::triggered, &w, [&w] { viewer::mnuブラウザ名前を付けて保存_Click(w); });
    QObject::connect(w.mnuブラウザ用印刷プレビュー, &QAction::triggered, &w, [&w] { viewer::mnuブラウザ用印刷プレビュー_Click(w); });
    QObject::connect(w.mnuブラウザ文字列コピー, &QAction::triggered, &w, [&w] { viewer::mnuブラウザ文字列コピー_Click(w); });

    QObject::connect(w.mnu結果開く, &QAction::triggered, &w, [&w] { viewer::mnu結果開く_Click(w); });
    QObject::connect(w.mnu結果強制保存, &QAction::triggered, &w, [&w] { viewer::mnu結果強制保存_Click(w); });
    QObject::connect(w.mnu結果リッチテキスト印刷, &QAction::triggered, &w, [&w] { viewer::mnu結果リッチテキスト印刷_Click(w); });
    QObject::connect(w.mnu印刷, &QAction::triggered, &w, [&w] { viewer::mnu印刷_Click(w); });
    QObject::connect(w.mnuハードコピー, &QAction::triggered, &w, [&w] { viewer::mnuハードコピー_Click(w); });
    QObject::connect(w.mnu文字列コピー, &QAction::triggered, &w, [&w] { viewer::mnu文字列コピー_Click(w); });
    QObject::connect(w.mnuHTMLテキスト化, &QAction::triggered, &w, [&w] { viewer::mnuHTMLテキスト化_Click(w); });
    QObject::connect(w.mnuHTMLソーステキスト化, &QAction::triggered, &w, [&w] { viewer::mnuHTMLソーステキスト化_Click(w); });
}

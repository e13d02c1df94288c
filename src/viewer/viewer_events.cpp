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
BrowserControl *shownBrowser()
{
    return mainWindow().wbrブラウザ->existingBrowser();
}

void runOnPage(int command)
{
    if (BrowserControl *browser = shownBrowser())
        browser->ExecWB(command, OLECMDEXECOPT_DODEFAULT);
}

} // namespace

namespace viewer {

void imgcboブラウザ切り替え_Click()
{
    mdl選択判定::表示切り替え処理();
}

// The user is about to choose a view, and most of them show the browser, which then need not
// wait for the library or its OpenGL context.
void imgcboブラウザ切り替え_DropDown()
{
    prepareBrowserEngine(mainWindow().imgcboブラウザ切り替え->view());
}

void cmdホーム_Click()
{
    mdl選択判定::表示切り替え処理();
}

void cmd戻る_Click()
{
    if (BrowserControl *browser = shownBrowser())
        browser->GoBack();
}

void cmd進む_Click()
{
    if (BrowserControl *browser = shownBrowser())
        browser->GoForward();
}

void cmd再読込_Click()
{
    if (BrowserControl *browser = shownBrowser())
        browser->Refresh();
}

void cmd停止_Click()
{
    if (BrowserControl *browser = shownBrowser())
        browser->Stop();
}

void cmdブラウザ読み込み_Click()
{
    frmフォルダビュア &w = mainWindow();
    w.wbrブラウザ->browser()->Navigate(w.txtURL->text());
}

void wbrブラウザ_DownloadBegin()
{
    読み込み開始処理();
}

void wbrブラウザ_DownloadComplete()
{
    読み込み終了処理();
}

void mnuブラウザ名前を付けて保存_Click()
{
    runOnPage(OLECMDID_SAVEAS);
}

void mnuブラウザ用印刷プレビュー_Click()
{
    runOnPage(OLECMDID_PRINTPREVIEW);
}

void mnuブラウザ文字列コピー_Click()
{
    runOnPage(OLECMDID_COPY);
}

void mnu結果開く_Click()
{
    openResultFile();
}

void mnu結果強制保存_Click()
{
    saveResultAs();
}

void mnu結果リッチテキスト印刷_Click()
{
    printResult();
}

void mnu印刷_Click()
{
    printBrowserPage();
}

void mnuハードコピー_Click()
{
    printWindowImage();
}

void mnu文字列コピー_Click()
{
    copyResultText();
}

void mnuHTMLテキスト化_Click()
{
    convertPageToText();
}

void mnuHTMLソーステキスト化_Click()
{
    convertPageSourceToText();
}

} // namespace viewer

namespace {

// The view selector's DropDown: its list's window being shown. (The selector has made that
// window by the end of start-up, so watching it adds nothing.)
class SelectorListWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            viewer::imgcboブラウザ切り替え_DropDown();
        return false;
    }
};

} // namespace

void connectViewer(frmフォルダビュア &w)
{
    QObject::connect(w.imgcboブラウザ切り替え, &QComboBox::activated, &w, [] { viewer::imgcboブラウザ切り替え_Click(); });
    w.imgcboブラウザ切り替え->view()->window()->installEventFilter(new SelectorListWatcher(w.imgcboブラウザ切り替え));
    QObject::connect(w.cmdホーム, &QPushButton::clicked, &w, [] { viewer::cmdホーム_Click(); });

    QObject::connect(w.cmd戻る, &QPushButton::clicked, &w, [] { viewer::cmd戻る_Click(); });
    QObject::connect(w.cmd進む, &QPushButton::clicked, &w, [] { viewer::cmd進む_Click(); });
    QObject::connect(w.cmd再読込, &QPushButton::clicked, &w, [] { viewer::cmd再読込_Click(); });
    QObject::connect(w.cmd停止, &QPushButton::clicked, &w, [] { viewer::cmd停止_Click(); });
    QObject::connect(w.cmdブラウザ読み込み, &QPushButton::clicked, &w, [] { viewer::cmdブラウザ読み込み_Click(); });

    QObject::connect(w.wbrブラウザ, &BrowserHost::DownloadBegin, &w, [] { viewer::wbrブラウザ_DownloadBegin(); });
    QObject::connect(w.wbrブラウザ, &BrowserHost::DownloadComplete, &w, [] { viewer::wbrブラウザ_DownloadComplete(); });

    QObject::connect(w.mnuブラウザ名前を付けて保存, &QAction::triggered, &w, [] { viewer::mnuブラウザ名前を付けて保存_Click(); });
    QObject::connect(w.mnuブラウザ用印刷プレビュー, &QAction::triggered, &w, [] { viewer::mnuブラウザ用印刷プレビュー_Click(); });
    QObject::connect(w.mnuブラウザ文字列コピー, &QAction::triggered, &w, [] { viewer::mnuブラウザ文字列コピー_Click(); });

    QObject::connect(w.mnu結果開く, &QAction::triggered, &w, [] { viewer::mnu結果開く_Click(); });
    QObject::connect(w.mnu結果強制保存, &QAction::triggered, &w, [] { viewer::mnu結果強制保存_Click(); });
    QObject::connect(w.mnu結果リッチテキスト印刷, &QAction::triggered, &w, [] { viewer::mnu結果リッチテキスト印刷_Click(); });
    QObject::connect(w.mnu印刷, &QAction::triggered, &w, [] { viewer::mnu印刷_Click(); });
    QObject::connect(w.mnuハードコピー, &QAction::triggered, &w, [] { viewer::mnuハードコピー_Click(); });
    QObject::connect(w.mnu文字列コピー, &QAction::triggered, &w, [] { viewer::mnu文字列コピー_Click(); });
    QObject::connect(w.mnuHTMLテキスト化, &QAction::triggered, &w, [] { viewer::mnuHTMLテキスト化_Click(); });
    QObject::connect(w.mnuHTMLソーステキスト化, &QAction::triggered, &w, [] { viewer::mnuHTMLソーステキスト化_Click(); });
}

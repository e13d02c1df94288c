// The main window's controls that the builder handles: the selectors of the address parts,
// the command and the constants, and the launcher buttons; their handlers and their wiring.
#include "builder/builder_events.h"

#include "builder/address_parts.h"
#include "builder/snippet.h"
#include "shell/composition.h"
#include "shell/main_window.h"
#include "shell/panels.h"

#include <QPushButton>

namespace {

// The domain text reaches the command line. (A window being taken down drops its focus
// watchers first, so this never runs on one.)
void takeDomainText(frmフォルダビュア &w)
{
    ドメイン名取り込み(w);
    URL文字列組み立て(w);
}

} // namespace

namespace builder {

void コマンド選択_Click(frmフォルダビュア &w)
{
    mdl選択判定::コマンド選択判定(w);
    URL文字列組み立て(w);
}

void ホスト名選択_Click(frmフォルダビュア &w)
{
    mdlホスト名選択判定::ホスト名選択判定(w);
    URL文字列組み立て(w);
}

void ドメイン名選択_KeyUp(frmフォルダビュア &w)
{
    takeDomainText(w);
}

void ドメイン名選択_LostFocus(frmフォルダビュア &w)
{
    takeDomainText(w);
}

void 属性名選択_Click(frmフォルダビュア &w)
{
    mdlドメイン属性選択判定::ドメイン属性選択判定(w);
    URL文字列組み立て(w);
}

void 国名選択_Click(frmフォルダビュア &w)
{
    mdl国名選択判定::国名選択判定(w);
    URL文字列組み立て(w);
}

void imgcbo定数1_Click(frmフォルダビュア &w)
{
    定数1選択判定(w);
}

void imgcbo定数2_Click(frmフォルダビュア &w)
{
    定数2選択判定(w);
}

void cmdコマンドスタート_Click(frmフォルダビュア &w)
{
    コマンドスタート処理(w);
}

void cmdMSCONFIGスタート_Click(frmフォルダビュア &w)
{
    MSCONFIGスタート処理(w);
}

} // namespace builder

namespace {

// A selector's Click is a choice made by the user in its list, never a change made by the program.
void onChosen(frmフォルダビュア &window, ImageCombo *selector, void (*handler)(frmフォルダビュア &))
{
    QObject::connect(selector, &QComboBox::activated, &window, [&window, handler] { handler(window); });
}

// The domain selector's key release and focus loss. Its own prompt watcher resets its colour
// on focus loss; the handler runs after that reset in the same watcher, so the order holds.
void connectDomainSelector(frmフォルダビュア &window)
{
    ImageCombo *domain = window.ドメイン名選択;
    FocusWatcher *watcher = nullptr;
    for (FocusWatcher *candidate : domain->findChildren<FocusWatcher *>(QString(), Qt::FindDirectChildrenOnly))
        if (candidate->onFocusOut)
            watcher = candidate;
    if (!watcher)
        watcher = new FocusWatcher(domain);
    std::function<void()> colourReset = watcher->onFocusOut;
    watcher->onFocusOut = [&window, colourReset] {
        if (colourReset)
            colourReset();
        builder::ドメイン名選択_LostFocus(window);
    };
    watcher->onKeyRelease = [&window] { builder::ドメイン名選択_KeyUp(window); };
}

} // namespace

void connectBuilder(frmフォルダビュア &window)
{
    onChosen(window, window.コマンド選択, builder::コマンド選択_Click);
    onChosen(window, window.ホスト名選択, builder::ホスト名選択_Click);
    onChosen(window, window.属性名選択, builder::属性名選択_Click);
    onChosen(window, window.国名選択, builder::国名選択_Click);
    connectDomainSelector(window);
    onChosen(window, window.imgcbo定数1, builder::imgcbo定数1_Click);
    onChosen(window, window.imgcbo定数2, builder::imgcbo定数2_Click);
    QObject::connect(window.cmdコマンドスタート, &QPushButton::clicked, &window,
                     [&window] { builder::cmdコマンドスタート_Click(window); });
    QObject::connect(window.cmdMSCONFIGスタート, &QPushButton::clicked, &window,
                     [&window] { builder::cmdMSCONFIGスタート_Click(window); });
}

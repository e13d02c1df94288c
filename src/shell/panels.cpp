// Modules mdl選択判定 and mdlブラウザ切り替え判定: the command choice and the view switch,
// both read from the selector tables, and the show, hide and clear steps they combine.
#include "shell/panels.h"

#include "shell/browser_host.h"
#include "shell/common_state.h"
#include "shell/fillers.h"
#include "shell/item_tables.h"
#include "shell/main_window.h"
#include "shell/menu_sets.h"
#include "shell/view_targets.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

void setShown(std::initializer_list<QWidget *> controls, bool shown)
{
    for (QWidget *control : controls)
        control->setVisible(shown);
}

// The start buttons share one spot beside the address box: the command's is shown, the
// others hidden. No command (an empty selector) shows none.
void showStartButton(frmフォルダビュア &w, const CommandItem *command)
{
    w.cmdスタート->setVisible(command && command->start == StartButton::Ping);
    w.cmdコマンドスタート->setVisible(command && command->start == StartButton::Snippet);
    w.cmdMSCONFIGスタート->setVisible(command && command->start == StartButton::Launcher);
}

// The command the command selector shows, or nullptr before any was chosen.
const CommandItem *currentCommand(frmフォルダビュア &w)
{
    return tables::findRow(tables::commands, w.コマンド選択->text());
}

// The text view: the result viewer, the command panel of the current command, an empty
// address box.
void テキスト表示処理(frmフォルダビュア &w)
{
    const CommandItem *command = currentCommand(w);

    w.setStatusLine(QStringLiteral("テキストが選択されました。"));
    mdlブラウザ切り替え判定::テキスト表示切り替え(w);
    ビューメニュー設定(w, MenuColumn::Text);
    mdl選択判定::コマンド選択表示(w);
    if (command)
        showStartButton(w, command);
    mdl選択判定::ブラウザボタン非表示(w);
    w.setWindowTitle(state().strTitle + QStringLiteral("－テキスト"));
    w.txtURL->clear();
    if (command && command->panel == CommandPanel::Address)
        mdl選択判定::アドレス選択表示(w);
    else if (command && command->panel == CommandPanel::Constants)
        setShown({w.imgcbo定数1, w.imgcbo定数2}, true);
}

// The browser and folder views: the navigation buttons instead of the command panel.
void ブラウザ表示レイアウト設定(frmフォルダビュア &w)
{
    mdl選択判定::コマンド選択非表示(w);
    mdl選択判定::アドレス定数選択非表示(w);
    mdl選択判定::ping用ボタン非表示(w);
    showStartButton(w, nullptr);
    mdl選択判定::ブラウザボタン表示(w);
}

} // namespace

namespace mdl選択判定 {

void コマンド選択判定(frmフォルダビュア &w)
{
    const CommandItem *command = currentCommand(w);
    if (!command)
        return; // any other text: nothing happens here
    CommonState &s = state();
    w.setStatusLine(command->status.toString());
    s.strCmdPrefix = command->prefix.toString();
    s.strCmdName = command->name.toString();
    if (command->panel == CommandPanel::Constants) {
        // The constant labels and names keep their values; the lists get their items again.
        mdlイメージコンボ項目追加::定数1項目追加(w);
        mdlイメージコンボ項目追加::定数2項目追加(w);
        アドレス定数選択非表示(w);
        setShown({w.imgcbo定数1, w.imgcbo定数2}, true);
    } else {
        for (QString *field : {&s.strConst1Label, &s.strConst2Label, &s.strConst1Name, &s.strConst2Name})
            field->clear();
        定数文字列クリア(w);
        コマンド選択表示(w);
        if (command->panel == CommandPanel::Address)
            アドレス選択表示(w);
        else
            アドレス定数選択非表示(w);
        定数項目クリア(w);
        定数選択非表示(w);
    }
    showStartButton(w, command);
}

void 表示切り替え処理(frmフォルダビュア &w)
{
    const ViewItem *view = tables::findRow(tables::views, w.imgcboブラウザ切り替え->text());
    if (!view)
        return;
    if (view->group == ViewGroup::Text) {
        テキスト表示処理(w);
        return;
    }
    w.wbrブラウザ->browser()->Navigate(viewTarget(*view));
    mdlブラウザ切り替え判定::ブラウザ表示切り替え(w);
    ビューメニュー設定(w, view->menu);
    ブラウザ表示レイアウト設定(w);
}

void コマンド選択非表示(frmフォルダビュア &w)
{
    w.コマンド選択->setVisible(false);
}

void コマンド選択表示(frmフォルダビュア &w)
{
    w.コマンド選択->setVisible(true);
}

void ブラウザボタン表示(frmフォルダビュア &w)
{
    setShown({w.cmd戻る, w.cmd進む, w.cmd再読込, w.cmd停止, w.cmdホーム}, true);
}

void ping用ボタン非表示(frmフォルダビュア &w)
{
    setShown({w.cmdスタート, w.cmdサブコマンド}, false);
}

void 定数選択非表示(frmフォルダビュア &w)
{
    setShown({w.imgcbo定数1, w.imgcbo定数2, w.imgcbo定数3}, false);
}

void アドレス定数選択非表示(frmフォルダビュア &w)
{
    setShown({w.ホスト名選択, w.ドメイン名選択, w.属性名選択, w.国名選択, w.imgcbo定数1, w.imgcbo定数2}, false);
}

void アドレス選択表示(frmフォルダビュア &w)
{
    setShown({w.ホスト名選択, w.ドメイン名選択, w.属性名選択, w.国名選択}, true);
}

void ブラウザボタン非表示(frmフォルダビュア &w)
{
    setShown({w.cmd戻る, w.cmd進む, w.cmd再読込, w.cmd停止, w.cmdホーム}, false);
}

void 定数項目クリア(frmフォルダビュア &w)
{
    for (ImageCombo *selector : {w.imgcbo定数1, w.imgcbo定数2, w.imgcbo定数3})
        selector->clear();
}

void 定数文字列クリア(frmフォルダビュア &w)
{
    for (ImageCombo *selector : {w.imgcbo定数1, w.imgcbo定数2, w.imgcbo定数3})
        selector->setText(QString());
}

} // namespace mdl選択判定

namespace mdlブラウザ切り替え判定 {

void テキスト表示切り替え(frmフォルダビュア &w)
{
    w.rtf結果表示->setVisible(true);
    w.wbrブラウザ->setVisible(false);
}

void ブラウザ表示切り替え(frmフォルダビュア &w)
{
    w.rtf結果表示->setVisible(false);
    w.wbrブラウザ->setVisible(true);
}

} // namespace mdlブラウザ切り替え判定

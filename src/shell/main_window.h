// The main window frmフォルダビュア: its controls, menu, status bar and load sequence.
#pragma once

#include "platform/platform.h"
#include "shell/icons.h"
#include "shell/widgets.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QFrame;
class QLineEdit;
class QMenu;
class QPushButton;
class PingControl;
class BrowserControl;
class BrowserHost;

// The main window's common dialog: the properties its preparations set. It shows nothing
// itself; the dialogs are shown through the platform with these settings.
struct CommonDialog {
    bool cancelError = false;
    QString title;
    QString initialDir;
    int flags = 0;
    QString filter;

    FileDialogSettings fileSettings() const { return {cancelError, title, initialDir, flags, filter}; }
};

class frmフォルダビュア : public QMainWindow {
public:
    frmフォルダビュア();
    ~frmフォルダビュア() override;

    // The load sequence, once the window's ping control has been handed in. Returns false
    // when the process is ending instead (another instance runs); then nothing else has happened.
    bool Form_Load();

    // The status line: the text of the status bar's first panel.
    QString statusLine() const;
    void setStatusLine(const QString &text);

    void 通常色設定();
    void 実行中色設定();

    // Copies the browser's location, every "%20" as a space, into strBrowserURL and the address box.
    void URL文字列処理();

    // The image lists.
    ImageList ilsコマンドアイコン;
    ImageList ilsホスト名アイコン;
    ImageList ils国名アイコン;
    ImageList ils表示切り替え用;
    ImageList ils定数1;

    // Controls, in the order of the layout table.
    ImageCombo *コマンド選択;
    QPushButton *cmdサブコマンド;
    ImageCombo *ホスト名選択;
    ImageCombo *ドメイン名選択;
    ImageCombo *属性名選択;
    ImageCombo *国名選択;
    ImageCombo *imgcbo定数1;
    ImageCombo *imgcbo定数2;
    ImageCombo *imgcbo定数3;
    QFrame *Line1;
    QLineEdit *txtURL;
    QPushButton *cmdスタート;
    QPushButton *cmdコマンドスタート;
    QPushButton *cmdMSCONFIGスタート;
    QPushButton *cmdブラウザ読み込み;
    ImageCombo *imgcboブラウザ切り替え;
    QPushButton *cmd戻る;
    QPushButton *cmd進む;
    QPushButton *cmd再読込;
    QPushButton *cmd停止;
    QPushButton *cmdホーム;
    QFrame *shpベース;
    ResultViewer *rtf結果表示;
    BrowserHost *wbrブラウザ;
    ThreePanelStatusBar *ステータスバー;

    // The ping control of the window, handed in by whoever assembles the window.
    std::shared_ptr<PingControl> pinPingコントロール2;
    // The connection test's fields: the address under test, taken at the latest start
    // click, and the control's Timeout in decimal, read for each report.
    QString strTestAddress;
    QString strTimeout;
    // The common dialog of the window's file and print commands.
    CommonDialog cdlダイアログ;

    // The menu and its items.
    QMenu *mnuポップアップメニュー;
    QAction *mnuレジストリ;
    QAction *mnuバージョン情報;
    QAction *mnu連続テスト;
    QAction *mnu経路テスト;
    QAction *mnu履歴;
    QAction *mnuL1;
    QAction *mnu結果開く;
    QAction *mnuL2;
    QAction *mnu結果強制保存;
    QAction *mnuブラウザ名前を付けて保存;
    QAction *mnuL3;
    QAction *mnuブラウザ用印刷プレビュー;
    QAction *mnu結果リッチテキスト印刷;
    QAction *mnu印刷;
    QAction *mnuハードコピー;
    QAction *mnuL4;
    QAction *mnuHTMLテキスト化;
    QAction *mnuHTMLソーステキスト化;
    QAction *mnuL5;
    QAction *mnu文字列コピー;
    QAction *mnuブラウザ文字列コピー;
    QAction *mnuL6;
    QAction *mnu終了;

    // The eight selectors that prompt and highlight while they have the focus.
    struct PromptedSelector {
        ImageCombo *selector;
        QString prompt;
    };
    std::vector<PromptedSelector> promptedSelectors() const;

    // The controls in their tab order; Tab and Shift+Tab go round them, passing over what
    // is hidden, disabled or lies behind another control.
    const std::vector<QWidget *> &tabOrder() const { return m_tabOrder; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void buildControls();
    void buildMenu();
    void connectPrompts();

    std::vector<QWidget *> m_tabOrder;
};

namespace mdl多重起動禁止 {
// Ends the process at once when another instance runs; returns true then, so that the
// caller runs nothing further.
bool 多重起動チェック();
}

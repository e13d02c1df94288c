// The registry maintenance window レジストリ: check and rebuild through the command executor, and its hard copy.
#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

class レジストリ : public QMainWindow {
public:
    レジストリ();
    ~レジストリ() override;

    // The load step: a new command executor becomes the shared one. When it cannot be
    // created the user is told and the window opens with the executor it had.
    void Form_Load();

    void チェックボタン_Click();
    void 再構築ボタン_Click();
    void mnuハードコピー_Click();

    QWidget *クライアント領域;
    QLabel *ベース;
    QLabel *アイコン;
    QLabel *タイトルラベル;
    QPushButton *チェックボタン;
    QPushButton *再構築ボタン;
    // The printer dialog: it keeps its initial settings (no flags) for every hard copy.
    struct PrinterDialog {
        int Flags = 0;
    } ダイアログ;

    QMenu *mnuポップアップメニュー;
    QAction *mnuロマリス;
    QAction *mnuバージョン情報;
    QAction *mnuL1;
    QAction *mnuハードコピー;
    QAction *mnu終了;

private:
    void buildControls();
    void buildMenu();
    void setButtonsEnabled(bool enabled);
    // Start, one sendcommand with the command line, End. False when the executor failed;
    // the user has been told then.
    bool runCommand(const QString &commandLine, const QString &failureText);
};

// The ExecWB snippet generator and the configuration launcher: the constant choices, the
// snippet text, and the click handlers of cmdコマンドスタート and cmdMSCONFIGスタート.
#pragma once

#include <QString>
#include <QStringView>

class frmフォルダビュア;

// The configuration utility, started from this fixed path.
inline constexpr QStringView msconfigPath = u"C:\\WINDOWS\\SYSTEM\\MSCONFIG.EXE";

struct SnippetValues {
    QString title;
    QString version;
    QString commandLine; // the text of the address box
    QString cmdName;     // the object prefix "（オブジェクト名）.ExecWB."
    QString const1Name;
    QString const2Name;
    QString lineBreak;
};

// The eleven lines of the snippet report joined by the line break, none after the last.
QString snippetText(const SnippetValues &values);
// What the user is told when the configuration utility could not be started.
QString launchFailureText(QStringView path);

// Reactions to a choice in imgcbo定数1 / imgcbo定数2.
void 定数1選択判定(frmフォルダビュア &w);
void 定数2選択判定(frmフォルダビュア &w);
// Click on cmdコマンドスタート: confirm, then write the snippet into the result viewer.
void コマンドスタート処理(frmフォルダビュア &w);
// Click on cmdMSCONFIGスタート: confirm, start the utility, then close the main window.
void MSCONFIGスタート処理(frmフォルダビュア &w);

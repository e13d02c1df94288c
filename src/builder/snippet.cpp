// The ExecWB snippet generator and the configuration launcher.
#include "builder/snippet.h"

#include "platform/platform.h"
#include "shell/common_state.h"
#include "shell/composition.h"
#include "shell/item_tables.h"
#include "shell/main_window.h"

#include <QLineEdit>
#include <QStringList>

QString snippetText(const SnippetValues &v)
{
    const QString rule = QStringLiteral("－－－－");
    const QStringList lines{
        v.title,
        QStringLiteral("バージョン：") + v.version,
        QString(),
        QStringLiteral("コマンド：") + v.commandLine,
        rule,
        QString(),
        QStringLiteral("'") + v.commandLine,
        v.cmdName + v.const1Name + v.const2Name,
        QString(),
        rule,
        QStringLiteral("上記のコードをコピー＆ペーストしてください。"),
    };
    return lines.join(v.lineBreak);
}

QString launchFailureText(QStringView path)
{
    return QStringLiteral("システム構成ユーティリティを起動できませんでした。") + QStringLiteral("\n") +
           path.toString() + QStringLiteral(" が見つからないか、起動が拒否されました。");
}

void 定数1選択判定(frmフォルダビュア &w)
{
    const Const1Item *row = tables::findRow(tables::constants1, w.imgcbo定数1->text());
    if (!row)
        return;
    アドレス部品クリア();
    state().strConst1Label = row->label.toString();
    state().strConst1Name = row->name.toString();
    URL文字列組み立て(w);
}

void 定数2選択判定(frmフォルダビュア &w)
{
    const Const2Item *row = tables::findRow(tables::constants2, w.imgcbo定数2->text());
    if (!row)
        return;
    アドレス部品クリア();
    state().strConst2Label = row->label.toString();
    state().strConst2Name = row->name.toString();
    URL文字列組み立て(w);
}

void コマンドスタート処理(frmフォルダビュア &w)
{
    if (askCommandConfirmation(w, w.txtURL->text()) != Answer::Ok) {
        w.setStatusLine(QStringLiteral("コマンド実行をキャンセルされました。"));
        return;
    }
    const CommonState &s = state();
    w.rtf結果表示->setText(snippetText({s.strTitle, s.strVersion, w.txtURL->text(), s.strCmdName,
                                         s.strConst1Name, s.strConst2Name, s.strCrLf}));
    w.setStatusLine(QStringLiteral("実行終了しました"));
}

void MSCONFIGスタート処理(frmフォルダビュア &w)
{
    if (askCommandConfirmation(w, w.txtURL->text()) != Answer::Ok) {
        w.setStatusLine(QStringLiteral("コマンド実行をキャンセルされました。"));
        return;
    }
    if (!platform().startProgram(msconfigPath.toString())) {
        // Nothing was started: say so and keep the window, with everything in it.
        w.setStatusLine(QStringLiteral("ＭＳＣＯＮＦＩＧを起動できませんでした"));
        platform().messageBox(&w, launchFailureText(msconfigPath), programTitle(), Buttons::Ok,
                              MessageIcon::Exclamation);
        return;
    }
    w.setStatusLine(QStringLiteral("ＭＳＣＯＮＦＩＧを起動しました"));
    w.close();
}

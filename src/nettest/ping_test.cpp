// The connection test run from the main window: its start, its reply and end reports, its busy state.
#include "nettest/ping_test.h"

#include "components/ping/ping_control.h"
#include "nettest/reports.h"
#include "platform/platform.h"
#include "shell/common_state.h"
#include "shell/composition.h"
#include "shell/main_window.h"

#include <QLineEdit>
#include <exception>

namespace nettest {
namespace {

// The window's ping control's current timeout, kept as the window field.
void readTimeout(frmフォルダビュア &w)
{
    w.strTimeout = QString::number(qint32(w.pinPingコントロール2->Timeout()));
}

ReportValues currentValues(frmフォルダビュア &w)
{
    const CommonState &s = state();
    return {s.strTitle,        s.strVersion,  s.strPingVer,     s.strCmdName, w.strTestAddress,
            w.strTimeout,      s.strAttrDesc, s.strCountryName, s.strCrLf};
}

QString readTimeStamp()
{
    return ::readTimeStamp([] { return platform().currentDateTime(); });
}

void writeFailureReport(frmフォルダビュア &w, TestFailure failure)
{
    readTimeout(w);
    const QString stamp = readTimeStamp();
    w.rtf結果表示->setText(failureReport(currentValues(w), stamp, failure));
}

// The one switch of the window's busy state during a test: pointer, colours and status line.
void setTestBusy(frmフォルダビュア &w, bool busy)
{
    if (busy) {
        w.setStatusLine(QStringLiteral("コマンドを実行しています。"));
        w.setCursor(Qt::WaitCursor);
        w.実行中色設定();
    } else {
        w.通常色設定();
        w.unsetCursor();
        w.setStatusLine(QStringLiteral("テスト終了しました"));
    }
}

} // namespace

void startTest(frmフォルダビュア &w)
{
    w.strTestAddress = currentTestAddress();
    w.setStatusLine(QStringLiteral("アドレス確認ダイアログ"));
    if (askCommandConfirmation(w, w.txtURL->text()) != Answer::Ok) {
        w.setStatusLine(QStringLiteral("コマンド実行をキャンセルされました。"));
        return;
    }
    readTimeout(w);
    w.rtf結果表示->setText(reportHeader(currentValues(w)));
    setTestBusy(w, true);
    try {
        w.pinPingコントロール2->StartTest(currentTestAddress());
    } catch (...) {
        // The control could not even start the test, so no TestEnd will come: report
        // the error and leave the busy state here, as the end of a failed test does.
        writeFailureReport(w, TestFailure::Error);
        setTestBusy(w, false);
    }
}

void showReply(frmフォルダビュア &w, const QString &address, qint32 ttl, qint32 milliseconds)
{
    readTimeout(w);
    const QString stamp = readTimeStamp();
    w.rtf結果表示->setText(replyReport(currentValues(w), stamp, address, ttl, milliseconds));
}

void endTest(frmフォルダビュア &w, qint32 code)
{
    if (code == 1)
        writeFailureReport(w, TestFailure::NoReply);
    else if (code == 3)
        writeFailureReport(w, TestFailure::Error);
    setTestBusy(w, false);
    // A test that the system refused to send can never succeed as things stand: say so,
    // and how to allow it, rather than leave the user with the bare error report.
    const QString problem = code == 3 ? w.pinPingコントロール2->permissionProblem() : QString();
    if (!problem.isEmpty())
        platform().messageBox(&w, problem, programTitle(), Buttons::Ok, MessageIcon::Exclamation);
}

} // namespace nettest

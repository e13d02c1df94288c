// The main window's controls that the connection test handles: the start button and the ping
// control's events; their handlers and their wiring.
#include "nettest/nettest_events.h"

#include "components/ping/ping_control.h"
#include "nettest/ping_test.h"
#include "shell/composition.h"
#include "shell/main_window.h"

#include <QPushButton>

namespace nettest {

void cmdスタート_Click(frmフォルダビュア &w)
{
    ドメイン名取り込み(w);
    URL文字列組み立て(w);
    startTest(w);
}

void pinPingコントロール2_Reply(frmフォルダビュア &w, const QString &address, qint32 ttl, qint32 milliseconds)
{
    showReply(w, address, ttl, milliseconds);
}

void pinPingコントロール2_TestEnd(frmフォルダビュア &w, qint32 code)
{
    endTest(w, code);
}

} // namespace nettest

void connectNetTest(frmフォルダビュア &window)
{
    QObject::connect(window.cmdスタート, &QPushButton::clicked, &window, [&window] { nettest::cmdスタート_Click(window); });
    PingControl *control = window.pinPingコントロール2.get();
    if (!control)
        return;
    QObject::connect(control, &PingControl::Reply, &window,
                     [&window](const QString &address, int ttl, int milliseconds) {
                         nettest::pinPingコントロール2_Reply(window, address, ttl, milliseconds);
                     });
    QObject::connect(control, &PingControl::TestEnd, &window,
                     [&window](int code) { nettest::pinPingコントロール2_TestEnd(window, code); });
}

// Connects the main window's controls to the connection test: start button and the ping control's events.
#include "nettest/nettest_events.h"

#include "components/ping/ping_control.h"
#include "nettest/ping_test.h"
#include "shell/main_window.h"

#include <QPushButton>

void connectNetTest(frmフォルダビュア &window)
{
    QObject::connect(window.cmdスタート, &QPushButton::clicked, &window, [] { nettest::cmdスタート_Click(); });
    PingControl *control = window.pinPingコントロール2.get();
    if (!control)
        return;
    QObject::connect(control, &PingControl::Reply, &window,
                     [](const QString &address, int ttl, int milliseconds) {
                         nettest::pinPingコントロール2_Reply(address, ttl, milliseconds);
                     });
    QObject::connect(control, &PingControl::TestEnd, &window, [](int code) { nettest::pinPingコントロール2_TestEnd(code); });
}

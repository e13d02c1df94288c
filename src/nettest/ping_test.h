// The connection test run from the main window: its two window fields and the handlers
// of the start click and of the ping control's Reply and TestEnd events.
#pragma once

#include <QString>

namespace nettest {

// Fields of the main window kept for the connection test; they keep their values
// between tests and across a closing of the window.
struct WindowFields {
    QString strTestAddress; // the address under test, taken at the latest start click
    QString strTimeout;     // the control's Timeout in decimal, read for each report
};
WindowFields &windowFields();

// Click on cmdスタート.
void cmdスタート_Click();
// The ping control's events.
void pinPingコントロール2_Reply(const QString &address, qint32 ttl, qint32 milliseconds);
void pinPingコントロール2_TestEnd(qint32 code);

} // namespace nettest

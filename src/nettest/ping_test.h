// The connection test run from the main window: its start, its reply and end reports, its busy state.
#pragma once

#include <QString>

class frmフォルダビュア;

namespace nettest {

// Asks the user to confirm the command line and starts the ping control on the test address.
void startTest(frmフォルダビュア &w);
// Shows the report of one reply in the result viewer.
void showReply(frmフォルダビュア &w, const QString &address, qint32 ttl, qint32 milliseconds);
// Ends the test with the ping control's end code (0 replied, 1 no reply, 3 error): the failure
// report, the idle window, and a note when the system refused to send.
void endTest(frmフォルダビュア &w, qint32 code);

} // namespace nettest

// The main window's controls that the connection test handles: the start button and the ping
// control's events; their handlers and their wiring.
#pragma once

#include <QString>

class frmフォルダビュア;

namespace nettest {

void cmdスタート_Click(frmフォルダビュア &w);
void pinPingコントロール2_Reply(frmフォルダビュア &w, const QString &address, qint32 ttl, qint32 milliseconds);
void pinPingコントロール2_TestEnd(frmフォルダビュア &w, qint32 code);

} // namespace nettest

// Connects each of those controls to its handler.
void connectNetTest(frmフォルダビュア &window);

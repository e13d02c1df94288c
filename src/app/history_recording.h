// The history as the windows use it: the one store of the process on its own thread, the
// recording of every connection test, repeated run and route trace, the history window,
// and a kept run shown again in its own window.
#pragma once

#include <QString>

class frmフォルダビュア;
class frm連続テスト;
class frm経路テスト;
class frm履歴;
class HistoryThread;

namespace history {
struct RunInfo;
}

namespace app {

// The store's thread, made on first use: it opens the file in the user's data folder and
// removes the runs older than the days to keep, in the background.
HistoryThread &historyThread();
// Writes what the store holds and ends its thread (at the end of the process, or for a
// test's fresh start); the next use makes a new one.
void closeHistory();
// The store's file: empty for the user's data folder (history.sqlite there). Tests that
// drive the windows point it elsewhere; it takes effect when the store's thread is next made.
void setHistoryFile(const QString &path);

// The settings of the history window, kept in the program's settings file.
bool historyRecording();
void setHistoryRecording(bool on);
int historyKeepDays();
void setHistoryKeepDays(int days);

// Records what the window's runs do from now on: every connection test of the main window,
// every run of the repeated-test window, every trace of the route trace window. A window
// is attached once; attaching it again does nothing.
void recordConnectionTests(frmフォルダビュア &w);
void recordContinuousTests(frm連続テスト &w);
void recordRouteTraces(frm経路テスト &w);

// Opens the history window, or brings the open one to the front.
frm履歴 &showHistoryWindow();
// Shows a kept run in its window: a connection test's report in the main window's result
// viewer, a repeated run in the repeated-test window, a route trace in its window. The
// run's tests are read off the window's thread; the window shows once they are there.
void openHistoryRun(frm履歴 &w, const history::RunInfo &run);


} // namespace app

// The repeated-test window's alerts and metrics: the tracker, the desktop notifier and the
// metrics server wired to the window's run and to its controls chk通知, spn通知回数,
// chkメトリクス公開 and txtメトリクスアドレス.
#pragma once

class frm連続テスト;

namespace app {

// Gives the window its alerts and metrics, once: a window that has them keeps them.
void watchContinuousTest(frm連続テスト &w);

} // namespace app

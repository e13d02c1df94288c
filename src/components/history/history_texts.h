// The history's texts: a run's kind, its start, figures and its line in a listing.
#pragma once

#include "components/history/history_store.h"

#include <QString>

namespace history {

// "接続テスト", "連続テスト" or "経路テスト".
QString kindText(Kind kind);
// "－" for a figure that does not exist (nothing ended, no reply).
QString noFigure();
// The start as the reports stamp it: "令和8年12月13日日曜日午後 5:45:18JST".
QString startText(const RunInfo &run);
// Loss in percent with one decimal ("2.0").
QString lossText(const RunInfo &run);
// The average response time in milliseconds with three decimals ("0.034").
QString meanText(const RunInfo &run);
// One run of a listing: its number, kind, start, target, sent, received, loss and average,
// separated by ideographic spaces ("12　連続テスト　令和…JST　127.0.0.1　100　98　2.0％　0.034ミリ秒").
QString listLine(const RunInfo &run, const QString &target);

} // namespace history

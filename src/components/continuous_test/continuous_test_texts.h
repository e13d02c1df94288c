// The texts of the repeated test: figures, one line per test, the summary and the CSV.
#pragma once

#include "components/continuous_test/continuous_test_statistics.h"
#include "components/continuous_test/continuous_test_types.h"

#include <QString>
#include <vector>

namespace continuous_test {

// What a finished or stopped run tells in its summary.
struct Summary {
    QString target;          // as the user gave it
    QString address;         // the address the tests went to; empty when none was sent
    QDateTime startedAt;
    QDateTime endedAt;
    bool stopped = false;    // stopped by the user before its last test
    QString failure;         // why the target was not tested; empty when it was
    ContinuousTestStatistics statistics;
};

// "—" stands for a figure that does not exist yet (no test, no reply).
QString noFigure();
// A count in plain decimal digits.
QString countText(qint64 count);
// Loss in percent with one decimal ("0.0", "33.3"); noFigure() before the first test.
QString lossText(const ContinuousTestStatistics &statistics);
// Milliseconds with three decimals: exact from microseconds ("0.034"), rounded from a
// double.
QString millisecondsText(qint64 microseconds);
QString millisecondsText(double milliseconds);
// The four response-time figures; noFigure() before the first reply.
QString minimumText(const ContinuousTestStatistics &statistics);
QString averageText(const ContinuousTestStatistics &statistics);
QString maximumText(const ContinuousTestStatistics &statistics);
QString standardDeviationText(const ContinuousTestStatistics &statistics);

// "応答あり", "応答なし" or "エラー：<why>".
QString resultText(const TestResult &result);
// The response time of a test in milliseconds, empty without a reply.
QString responseTimeText(const TestResult &result);
// The TTL of a test, empty without a reply.
QString ttlText(const TestResult &result);
// ISO 8601 with milliseconds and the offset from UTC: "2026-04-01T09:30:00.125+09:00".
QString isoStamp(const QDateTime &dateTime);
// The clock time of a test for a table: "09:30:00.125".
QString clockText(const QDateTime &dateTime);
// One line per test: "12　09:30:00.125　127.0.0.1　0.034ミリ秒　TTL=64　応答あり".
QString testLine(const TestResult &result);

// The sentences of the state line.
QString runningSentence();
QString finishedSentence();
QString stoppedSentence();
QString cannotRunSentence(const QString &why);
// Why a run of several targets refuses: more than it tests at once.
QString tooManyTargetsSentence(int given);
// A target that is not tested, named with its reason.
QString untestedTargetText(const QString &target, const QString &why);

// The Japanese summary, lines joined by CR LF, no line break after the last. With several
// targets, the run's times and state once, then each target's figures.
QString summaryText(const Summary &summary);
QString summaryText(const std::vector<Summary> &summaries);

// The CSV: a UTF-8 byte order mark, then the header and one line per test, each line
// ended by CR LF. Fields holding a comma, a quote or a line break are quoted.
QByteArray csvByteOrderMark();
QString csvHeader();
QString csvField(const QString &text);
QString csvLine(const QString &target, const TestResult &result);

} // namespace continuous_test

// The texts of the repeated test: figures, one line per test, the summary and the CSV.
#include "components/continuous_test/continuous_test_texts.h"

#include "platform/era_stamp.h"

#include <QStringList>
#include <cstdlib>

namespace continuous_test {

namespace {
const QString crlf = QStringLiteral("\r\n");
const QString ideographicSpace = QStringLiteral("\u3000");
}

QString noFigure()
{
    return QStringLiteral("－");
}

QString countText(qint64 count)
{
    return QString::number(count);
}

QString lossText(const ContinuousTestStatistics &statistics)
{
    // The percentage is rounded to one decimal: 3 sent and 2 received give 33.333…, shown as
    // "33.3".
    return statistics.sent() ? QString::number(statistics.lossPercent(), 'f', 1) : noFigure();
}

QString millisecondsText(qint64 microseconds)
{
    // The sign is taken off first so the remainder is never negative: -1500 µs gives "-1.500" and
    // 34 µs gives "0.034". Integer division keeps the digits exact.
    const QString sign = microseconds < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = std::llabs(microseconds);
    return sign + QString::number(magnitude / 1000) + QLatin1Char('.')
        + QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
}

QString millisecondsText(double milliseconds)
{
    // This form is rounded to three decimals, since averages and deviations are not whole
    // microseconds.
    return QString::number(milliseconds, 'f', 3);
}

QString minimumText(const ContinuousTestStatistics &s)
{
    // Time figures depend on replies, not on tests sent. A run that lost every test shows
    // noFigure() here while its loss reads 100.0.
    return s.received() ? millisecondsText(s.minimumMs()) : noFigure();
}

QString averageText(const ContinuousTestStatistics &s)
{
    return s.received() ? millisecondsText(s.averageMs()) : noFigure();
}

QString maximumText(const ContinuousTestStatistics &s)
{
    return s.received() ? millisecondsText(s.maximumMs()) : noFigure();
}

QString standardDeviationText(const ContinuousTestStatistics &s)
{
    return s.received() ? millisecondsText(s.standardDeviationMs()) : noFigure();
}

QString resultText(const TestResult &result)
{
    switch (result.outcome) {
    case Outcome::Reply:
        return QStringLiteral("応答あり");
    case Outcome::NoReply:
        return QStringLiteral("応答なし");
    case Outcome::Error:
        break;
    }
    // Error, and any value outside the three cases, ends here. The reason is appended only when
    // there is one.
    return result.reason.isEmpty() ? QStringLiteral("エラー") : QStringLiteral("エラー：") + result.reason;
}

QString responseTimeText(const TestResult &result)
{
    return result.outcome == Outcome::Reply ? millisecondsText(result.microseconds) : QString();
}

QString ttlText(const TestResult &result)
{
    return result.outcome == Outcome::Reply ? QString::number(result.ttl) : QString();
}

QString isoStamp(const QDateTime &dateTime)
{
    // The offset is the QDateTime's own, in seconds. It is cut to whole minutes of its magnitude
    // and the sign is written separately: 32400 gives "+09:00", -16200 gives "-04:30" and 0 gives
    // "+00:00".
    const int offset = dateTime.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString clockText(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString testLine(const TestResult &result)
{
    QStringList parts{QString::number(result.number), clockText(result.sentAt)};
    // The replying address, time and TTL appear only for a reply. Other lines have just the
    // number, clock time and result.
    if (result.outcome == Outcome::Reply) {
        parts << result.replier << responseTimeText(result) + QStringLiteral("ミリ秒")
              << QStringLiteral("TTL=") + ttlText(result);
    }
    parts << resultText(result);
    return parts.join(ideographicSpace);
}

QString runningSentence()
{
    return QStringLiteral("連続テストを実行しています。");
}

QString finishedSentence()
{
    return QStringLiteral("連続テストが終わりました。");
}

QString stoppedSentence()
{
    return QStringLiteral("連続テストを停止しました。");
}

QString cannotRunSentence(const QString &why)
{
    return QStringLiteral("連続テストを実行できません：") + why;
}

QString tooManyTargetsSentence(int given)
{
    // %1 takes the limit and %2 the count given, so 40 targets read as 32 allowed, 40 given.
    return QStringLiteral("宛先は%1個までです（%2個あります）。").arg(maximumTargets).arg(given);
}

QString untestedTargetText(const QString &target, const QString &why)
{
    constexpr int longest = 200; // as a refused target is echoed
    // A target longer than 200 characters is cut to its first 200 and marked with an ellipsis.
    const QString shown = target.size() > longest ? target.left(longest) + QStringLiteral("…") : target;
    return QStringLiteral("「") + shown + QStringLiteral("」はテストしません：") + why;
}

namespace {

QString targetLine(const Summary &summary)
{
    QString target = summary.target;
    // The address follows in full-width parentheses only when one exists and differs from the
    // target, so a literal address is not shown twice.
    if (!summary.address.isEmpty() && summary.address != summary.target)
        target += QStringLiteral("（") + summary.address + QStringLiteral("）");
    return QStringLiteral("宛先：") + target;
}

QStringList timeLines(const Summary &summary)
{
    // A time that is not valid shows noFigure() instead of a stamp.
    return {
        QStringLiteral("開始：") + (summary.startedAt.isValid() ? timeStamp(japanTime(summary.startedAt)) : noFigure()),
        QStringLiteral("終了：") + (summary.endedAt.isValid() ? timeStamp(japanTime(summary.endedAt)) : noFigure()),
        QStringLiteral("状態：") + (summary.stopped ? QStringLiteral("途中で停止しました") : QStringLiteral("すべて終わりました")),
    };
}

QStringList figureLines(const ContinuousTestStatistics &s)
{
    // The unit is added only to a real figure; noFigure() stands alone.
    auto figure = [](bool exists, const QString &text) {
        return exists ? text + QStringLiteral("ミリ秒") : noFigure();
    };
    const bool replies = s.received() > 0;
    return {
        QStringLiteral("送信：") + countText(s.sent()) + QStringLiteral("回") + ideographicSpace
            + QStringLiteral("受信：") + countText(s.received()) + QStringLiteral("回") + ideographicSpace
            + QStringLiteral("損失率：") + (s.sent() ? lossText(s) + QStringLiteral("％") : noFigure()),
        QStringLiteral("最小：") + figure(replies, minimumText(s)) + ideographicSpace
            + QStringLiteral("平均：") + figure(replies, averageText(s)) + ideographicSpace
            + QStringLiteral("最大：") + figure(replies, maximumText(s)) + ideographicSpace
            + QStringLiteral("標準偏差：") + figure(replies, standardDeviationText(s)),
    };
}

} // namespace

QString summaryText(const Summary &summary)
{
    QStringList lines{QStringLiteral("連続テストの結果"), targetLine(summary)};
    lines << timeLines(summary) << figureLines(summary.statistics);
    return lines.join(crlf);
}

QString summaryText(const std::vector<Summary> &summaries)
{
    // One target keeps the single layout. With several, the times and state come from the first
    // summary only, and each target then gets its figures or, when it was not tested, its failure
    // instead. An empty vector yields just the title.
    if (summaries.size() == 1)
        return summaryText(summaries.front());
    QStringList lines{QStringLiteral("連続テストの結果")};
    if (!summaries.empty())
        lines << timeLines(summaries.front());
    for (const Summary &summary : summaries) {
        lines << targetLine(summary);
        if (summary.failure.isEmpty())
            lines << figureLines(summary.statistics);
        else
            lines << QStringLiteral("テストしませんでした：") + summary.failure;
    }
    return lines.join(crlf);
}

QByteArray csvByteOrderMark()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QString csvHeader()
{
    return QStringLiteral("番号,日時,宛先,応答アドレス,応答時間ミリ秒,TTL,結果") + crlf;
}

QString csvField(const QString &text)
{
    // Quoting follows the usual CSV rule: the field is wrapped in quotes and each quote is
    // doubled, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QString &target, const TestResult &result)
{
    // Only the text fields pass through csvField(). The number, stamp, response time and TTL hold
    // only digits, signs and separators that never need quoting.
    const QStringList fields{QString::number(result.number), isoStamp(result.sentAt), csvField(target),
                             csvField(result.replier), responseTimeText(result), ttlText(result),
                             csvField(resultText(result))};
    return fields.join(QLatin1Char(',')) + crlf;
}

} // namespace continuous_test

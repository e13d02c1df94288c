// The route trace's texts: figures, the hop table, the summary, the CSV, hop count and TTL.
#include "components/route_trace/route_texts.h"

#include "platform/era_stamp.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace route_trace {
namespace {

// Lines in the summary, table and CSV are ended or joined by CR LF.
const QString crlf = QStringLiteral("\r\n");
const QString ideographicSpace = QStringLiteral("\u3000");

// A hop counts as answered once at least one reply came back, and only then do its time figures
// exist.
bool answered(const Hop &hop)
{
    return hop.received() > 0;
}

// Columns a character takes in a terminal: two for East Asian wide and full-width ones.
int columns(const QString &text)
{
    int width = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3)
            || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60)
            || (u >= 0xFFE0 && u <= 0xFFE6);
        if (!c.isLowSurrogate())
            width += wide ? 2 : 1;
    }
    return width;
}

// The text is padded with spaces up to `width` columns, on the left when `right` is set. A text
// already as wide or wider gets no fill, because the count is clamped at zero.
QString padded(const QString &text, int width, bool right)
{
    const QString fill(std::max(0, width - columns(text)), QLatin1Char(' '));
    return right ? fill + text : text + fill;
}

// The header row of the aligned table. Its order must match `cells`, and its size sets how many
// columns `tableText` lays out.
const QStringList &columnNames()
{
    static const QStringList names{
        QStringLiteral("中継"), QStringLiteral("アドレス"), QStringLiteral("名前"), QStringLiteral("送信"),
        QStringLiteral("受信"), QStringLiteral("損失率（％）"), QStringLiteral("最新"), QStringLiteral("平均"),
        QStringLiteral("最良"), QStringLiteral("最悪"), QStringLiteral("標準偏差"),
    };
    return names;
}

QStringList cells(const Hop &hop)
{
    return {QString::number(hop.number), addressText(hop).isEmpty() ? QStringLiteral("???") : addressText(hop),
            nameText(hop), QString::number(hop.sent()), QString::number(hop.received()), lossText(hop),
            lastText(hop), averageText(hop), bestText(hop), worstText(hop), deviationText(hop)};
}

} // namespace

QString noFigure()
{
    return QStringLiteral("－");
}

// `lossPercent` below zero means no probe has ended yet, so the dash is shown instead of a number.
QString lossText(const Hop &hop)
{
    const double loss = hop.lossPercent();
    return loss < 0 ? noFigure() : QString::number(loss, 'f', 1);
}

// For example, 34 microseconds becomes "0.034" and 12500 becomes "12.500".
QString millisecondsText(double microseconds)
{
    return QString::number(microseconds / 1000.0, 'f', 3);
}

QString lastText(const Hop &hop)
{
    return answered(hop) ? millisecondsText(double(hop.statistics.lastUs())) : noFigure();
}

QString averageText(const Hop &hop)
{
    return answered(hop) ? millisecondsText(hop.statistics.meanUs()) : noFigure();
}

QString bestText(const Hop &hop)
{
    return answered(hop) ? millisecondsText(double(hop.statistics.bestUs())) : noFigure();
}

QString worstText(const Hop &hop)
{
    return answered(hop) ? millisecondsText(double(hop.statistics.worstUs())) : noFigure();
}

QString deviationText(const Hop &hop)
{
    return answered(hop) ? millisecondsText(hop.statistics.deviationUs()) : noFigure();
}

QString addressText(const Hop &hop)
{
    return hop.addresses.join(QStringLiteral(" / "));
}

// Names are joined like the addresses, but empty entries (lookups not done or without a name) and
// repeats are dropped. So two addresses sharing one name show it once, and the name column may
// list fewer entries than the address column.
QString nameText(const Hop &hop)
{
    QStringList known;
    for (const QString &name : hop.names) {
        if (!name.isEmpty() && !known.contains(name))
            known << name;
    }
    return known.join(QStringLiteral(" / "));
}

QString hopCountText(int targetHop)
{
    if (targetHop < 1)
        return QStringLiteral("中継数：－（宛先から応答がありません）");
    return QStringLiteral("中継数：%1").arg(targetHop);
}

// This is the smallest of 64, 128 and 255 that is not below the TTL at the target. For example, 64
// gives 64, 100 gives 128, 200 gives 255 and 300 gives -1.
int usualInitialTtl(int ttlAtTarget)
{
    for (const int usual : {64, 128, 255}) {
        if (ttlAtTarget <= usual)
            return usual;
    }
    return -1;
}

// The initial TTL is the reply's TTL plus the hops before the target. For example, replyTtl 61 at
// targetHop 4 gives before 3, initial 64 and usual 64. A missing reply TTL or target hop gives the
// no-reply text instead.
QString initialTtlText(int replyTtl, int targetHop)
{
    if (replyTtl < 0 || targetHop < 1)
        return QStringLiteral("初期TTL：－（宛先から応答がありません）");
    const int before = targetHop - 1;
    const int initial = replyTtl + before;
    const int usual = usualInitialTtl(initial);
    return QStringLiteral("初期TTL：%1（応答TTL %2 ＋ 手前の中継 %3、通常の初期値 %4）")
        .arg(initial)
        .arg(replyTtl)
        .arg(before)
        .arg(usual < 0 ? noFigure() : QString::number(usual));
}

QString runningSentence()
{
    return QStringLiteral("経路テストを実行しています。");
}

QString finishedSentence(bool targetReplied)
{
    return targetReplied ? QStringLiteral("経路テストが終わりました。")
                         : QStringLiteral("経路テストが終わりました。宛先からの応答はありませんでした。");
}

QString stoppedSentence()
{
    return QStringLiteral("経路テストを停止しました。");
}

QString cannotRunSentence(const QString &why)
{
    return QStringLiteral("経路テストを実行できません：") + why;
}

QString summaryText(const Report &report)
{
    // The traced address is added in full-width brackets only when it differs from what the user
    // typed, so a typed literal is not shown twice.
    QString target = report.target;
    if (!report.address.isEmpty() && report.address != report.target)
        target += QStringLiteral("（") + report.address + QStringLiteral("）");
    QString end;
    // When several hops report unreachable, the last one in the list decides the route line.
    // Without any, the route line gives the hop count or says the target did not reply.
    for (const Hop &hop : report.hops) {
        if (!hop.unreachable.isEmpty())
            end = QStringLiteral("中継 %1 で終わりました：%2").arg(hop.number).arg(hop.unreachable);
    }
    if (end.isEmpty())
        end = report.targetHop > 0 ? QStringLiteral("宛先まで %1 中継").arg(report.targetHop)
                                   : QStringLiteral("宛先から応答がありません");
    // The reply TTL comes from the last row marked as the target, or stays -1 when there is none,
    // which makes `initialTtlText` show the no-reply text.
    int replyTtl = -1;
    for (const Hop &hop : report.hops) {
        if (hop.isTarget)
            replyTtl = hop.replyTtl;
    }
    const QStringList lines{
        QStringLiteral("経路テストの結果"),
        QStringLiteral("宛先：") + target,
        QStringLiteral("開始：") + (report.startedAt.isValid() ? timeStamp(japanTime(report.startedAt)) : noFigure()),
        QStringLiteral("終了：") + (report.endedAt.isValid() ? timeStamp(japanTime(report.endedAt)) : noFigure()),
        QStringLiteral("状態：") + (report.stopped ? QStringLiteral("途中で停止しました") : QStringLiteral("すべて終わりました"))
            + ideographicSpace + QStringLiteral("回数：%1回").arg(report.rounds),
        QStringLiteral("経路：") + end,
        hopCountText(report.targetHop) + ideographicSpace + initialTtlText(replyTtl, report.targetHop),
    };
    return lines.join(crlf);
}

QString tableText(const std::vector<Hop> &hops)
{
    // The header goes in as a row so its widths count too. Each column's width is the widest cell
    // in it, in terminal columns.
    std::vector<QStringList> rows{columnNames()};
    for (const Hop &hop : hops)
        rows.push_back(cells(hop));
    const int count = int(columnNames().size());
    std::vector<int> widths(count, 0);
    for (const QStringList &row : rows) {
        for (int i = 0; i < count; ++i)
            widths[i] = std::max(widths[i], columns(row.at(i)));
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QStringList out;
        for (int i = 0; i < count; ++i) {
            // Numbers line up on the right, addresses and names on the left.
            const bool right = i == 0 || i >= 3;
            out << padded(row.at(i), widths[i], right);
        }
        // Cells are separated by two spaces. Trailing spaces are then removed so that no line ends
        // in blanks.
        QString line = out.join(QStringLiteral("  "));
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        lines << line;
    }
    return lines.join(crlf);
}

QString reportText(const Report &report)
{
    return summaryText(report) + crlf + crlf + tableText(report.hops);
}

QString csvHeader()
{
    return QStringLiteral("中継,応答アドレス,名前,送信,受信,損失率,最新ミリ秒,平均ミリ秒,最良ミリ秒,最悪ミリ秒,標準偏差ミリ秒") + crlf;
}

// A field is quoted only if it holds a comma, a quote, CR or LF, and each quote inside is doubled.
// For example, `a,"b"` becomes `"a,""b"""`.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r'))
        && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const Hop &hop)
{
    // A figure that does not exist is an empty field in the CSV.
    const auto figure = [](const QString &text) { return text == noFigure() ? QString() : text; };
    const QStringList fields{QString::number(hop.number), csvField(addressText(hop)), csvField(nameText(hop)),
                             QString::number(hop.sent()), QString::number(hop.received()), figure(lossText(hop)),
                             figure(lastText(hop)), figure(averageText(hop)), figure(bestText(hop)),
                             figure(worstText(hop)), figure(deviationText(hop))};
    return fields.join(QLatin1Char(',')) + crlf;
}

// The byte order mark goes before the UTF-8 text. The header and each hop line already end in CR
// LF, so the file ends with one too.
QByteArray csvBytes(const std::vector<Hop> &hops)
{
    QString text = csvHeader();
    for (const Hop &hop : hops)
        text += csvLine(hop);
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace route_trace

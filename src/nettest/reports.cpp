// The connection test's report texts.
#include "nettest/reports.h"

#include "platform/era_stamp.h"
#include "platform/visible_text.h"

namespace {

const QString &millisecondsSuffix()
{
    static const QString suffix = QStringLiteral("ミリ秒（１０００分の１秒です）");
    return suffix;
}

QStringList headLines(const ReportValues &v)
{
    return {
        v.title,
        QStringLiteral("バージョン：") + v.version,
        QString(),
        v.pingVersion,
        QStringLiteral("コマンド：") + v.cmdName,
        QStringLiteral("テストアドレス：") + visibleControls(v.testAddress),
    };
}

QString timeoutLine(const ReportValues &v)
{
    return QStringLiteral("タイムアウト設定時間：") + v.timeout + millisecondsSuffix();
}

// Lines 1 to 10 of the reply and failure reports.
QStringList reportLines(const ReportValues &v, const QString &stamp)
{
    QStringList lines = headLines(v);
    lines << QStringLiteral("所有者属性：") + v.attrDesc << QStringLiteral("管理国名：") + v.countryName
          << timeoutLine(v) << QStringLiteral("テスト日：") + stamp;
    return lines;
}

QString hopLine(const QString &label, qint32 initialTtl, qint32 ttl)
{
    return label + QString::number(hopEstimate(initialTtl, ttl)) + QStringLiteral("(") + QString::number(ttl) +
           QStringLiteral(")");
}

} // namespace

QString readTimeStamp(const std::function<QDateTime()> &now)
{
    const QDateTime date = japanTime(now());
    const QDateTime time = japanTime(now());
    return timeStamp(date, time);
}

qint64 hopEstimate(qint32 initialTtl, qint32 ttl)
{
    return qint64(initialTtl) - qint64(ttl);
}

QString reportHeader(const ReportValues &v)
{
    QStringList lines = headLines(v);
    lines << timeoutLine(v);
    return lines.join(v.lineBreak);
}

QString replyReport(const ReportValues &v, const QString &stamp, const QString &address, qint32 ttl,
                    qint32 milliseconds)
{
    QStringList lines = reportLines(v, stamp);
    lines << QStringLiteral("ＤＮＳ返答のＩＰアドレス：") + address
          << QStringLiteral("サーバー反応時間：") + QString::number(milliseconds) + millisecondsSuffix()
          << hopLine(QStringLiteral("Ｗｉｎｄｏｗｓ１２８設定時推定中継数（ＴＴＬ）："), 128, ttl)
          << hopLine(QStringLiteral("ＵＮＩＸ２５５設定時推定中継数（ＴＴＬ）："), 255, ttl)
          << hopLine(QStringLiteral("ＵＮＩＸ６０設定時推定中継数（ＴＴＬ）："), 60, ttl)
          << hopLine(QStringLiteral("ＵＮＩＸ３０設定時推定中継数（ＴＴＬ）："), 30, ttl);
    return lines.join(v.lineBreak);
}

QString failureReport(const ReportValues &v, const QString &stamp, TestFailure failure)
{
    QStringList lines = reportLines(v, stamp);
    lines << (failure == TestFailure::NoReply ? QStringLiteral("返答がありませんでした")
                                              : QStringLiteral("エラーで強制終了しました"));
    return lines.join(v.lineBreak);
}

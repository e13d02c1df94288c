// The texts of the alerts: notification summary and body, and the event line.
#include "components/alerts/alert_texts.h"

namespace alerts {

QString summaryText(Event event)
{
    return event == Event::Down ? QStringLiteral("宛先が応答しません") : QStringLiteral("宛先が応答を再開しました");
}

QString bodyText(Event event, const QString &target, const QDateTime &when, int losses)
{
    if (event == Event::Down)
        return QStringLiteral("%1 から %2 回続けて応答がありません（%3）").arg(target).arg(losses).arg(clockText(when));
    return QStringLiteral("%1 から再び応答がありました（%2）").arg(target, clockText(when));
}

QString eventLine(Event event, const QString &target, const QDateTime &when, int losses)
{
    QString line = clockText(when) + QStringLiteral("　") + summaryText(event) + QStringLiteral("：") + target;
    if (event == Event::Down)
        line += QStringLiteral("（%1 回続けて応答なし）").arg(losses);
    return line;
}

QString clockText(const QDateTime &when)
{
    return when.toString(QStringLiteral("HH:mm:ss"));
}

QString applicationName()
{
    return QStringLiteral("ロマリス３．０");
}

} // namespace alerts

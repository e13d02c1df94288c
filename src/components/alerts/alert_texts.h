// The texts of the alerts: the desktop notification's summary and body, and the line that
// the command line and the window's state line show for the same event.
#pragma once

#include <QDateTime>
#include <QString>

namespace alerts {

enum class Event { Down, Back };

// The notification's summary: "宛先が応答しません" or "宛先が応答を再開しました".
QString summaryText(Event event);
// The notification's body: the target, what happened and the clock time,
// "127.0.0.1 から 3 回続けて応答がありません（09:30:03）".
QString bodyText(Event event, const QString &target, const QDateTime &when, int losses);
// One line for the command line and the state line:
// "09:30:03　宛先が応答しません：127.0.0.1（3 回続けて応答なし）".
QString eventLine(Event event, const QString &target, const QDateTime &when, int losses);
// The clock time of an event: "09:30:03".
QString clockText(const QDateTime &when);
// The application name the notifications carry.
QString applicationName();

} // namespace alerts

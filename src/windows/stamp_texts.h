// The time stamp texts of the version reports: the Japanese era date and the 12-hour time.
#pragma once

#include <QDateTime>
#include <QString>

namespace windows {

struct StampTexts {
    QString date; // era name, year in the era, month, day and weekday: 平成15年3月5日水曜日
    QString time; // morning or afternoon designator, a blank and h:mm:ss: 午後 3:04:05
};

// The stamp texts of a wall-clock date and time, as they are read (no time zone shift).
StampTexts stampTexts(const QDateTime &when);

} // namespace windows

// Dates and times as the reports stamp them: the Japanese era date with its weekday and
// the 12-hour time with the Japanese morning or afternoon designator.
#pragma once

#include <QDateTime>
#include <QString>

struct StampTexts {
    QString date; // era name, year in the era, month, day and weekday: 平成15年3月5日水曜日
    QString time; // morning or afternoon designator, a blank and h:mm:ss: 午後 3:04:05
};

// The stamp texts of a wall-clock date and time, as they are read (no time zone shift).
StampTexts stampTexts(const QDateTime &when);

// The whole stamp: date text, time text and "JST", with nothing between them.
QString timeStamp(const QDateTime &when);

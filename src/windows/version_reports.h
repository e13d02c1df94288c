// The texts of the version information window's reports: the clipboard report and the lines of the printed report.
#pragma once

#include <QString>
#include <QStringList>

// The text the version window shows or reports for a command executor that is not there.
QString notInstalledText();
// "ＡＴＬＤｏｓ．ＤＬＬ　Ｖｅｒ．" followed by the executor's version text.
QString atlDosVersionLine(const QString &atlDosVersion);

// The clipboard report: four lines joined by `crlf`, no line break after the last.
QString versionClipboardText(const QString &strVersion, const QString &atlDosVersion, const QString &dateText,
                             const QString &timeText, const QString &crlf);

// What the printed report is made of, as read at the moment of printing.
struct VersionPrintData {
    QString title;
    QString strVersion;
    QString copyright;
    QString directory; // the application directory as reported
    QString baseName;  // the executable's base name
    QString atlDosVersion;
    QString dateText;
    QString timeText;
};

// The eleven lines of the printed report, top to bottom.
QStringList versionPrintLines(const VersionPrintData &data);

// The texts of the version information window's reports.
#include "windows/version_reports.h"

#include "shell/common_state.h"

QString notInstalledText()
{
    return QStringLiteral("インストールされていません");
}

QString atlDosVersionLine(const QString &atlDosVersion)
{
    return QStringLiteral("ＡＴＬＤｏｓ．ＤＬＬ　Ｖｅｒ．") + atlDosVersion;
}

QString versionClipboardText(const QString &strVersion, const QString &atlDosVersion, const QString &dateText,
                             const QString &timeText, const QString &crlf)
{
    const QStringList lines{
        QStringLiteral("＝＝ロマリス　バージョン情報＝＝"),
        QStringLiteral("バージョン：") + strVersion,
        QStringLiteral("ＡＴＬＤｏｓ　バージョン：") + atlDosVersion,
        QStringLiteral("印刷日：") + dateText + timeText + QStringLiteral("JST"),
    };
    return lines.join(crlf);
}

QStringList versionPrintLines(const VersionPrintData &d)
{
    // The version text begins with "Ver." of its own, so line 5 carries it twice. The
    // program's location names the executable file itself: directory, separator and its
    // name, which on this platform has no extension.
    return {
        QStringLiteral("＊＊＊"),
        QString(),
        QStringLiteral("アプリケーションデータ"),
        QStringLiteral("アプリケーション名：") + d.title,
        QStringLiteral("バージョン番号：Ver.") + d.strVersion,
        QStringLiteral("著作権者：") + d.copyright,
        QStringLiteral("プログラムの場所：") + exePathText(d.directory, d.baseName),
        atlDosVersionLine(d.atlDosVersion),
        QStringLiteral("データ出力日時:") + d.dateText + d.timeText + QStringLiteral("JST"),
        QString(),
        QStringLiteral("＊＊＊"),
    };
}

// Printing of the auxiliary windows.
#include "windows/window_printing.h"

#include "platform/platform.h"
#include "shell/style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

namespace {
void tellPrintFailed(QWidget *owner)
{
    printing::tellCannotPrint(owner);
}
} // namespace

namespace windowPrinting {

bool printerReady(QWidget *owner)
{
    if (printing::printerReady(platform().printer()))
        return true;
    tellPrintFailed(owner);
    return false;
}

bool printImage(QWidget *owner, QWidget *client)
{
    if (platform().printWidgetImage(client, platform().printer()) && printing::outputComplete(platform().printer()))
        return true;
    tellPrintFailed(owner);
    return false;
}

bool printLines(QWidget *owner, const QStringList &lines, qreal pointSize)
{
    QPrinter *printer = platform().printer();
    QPainter painter;
    if (!printer || !painter.begin(printer)) {
        tellPrintFailed(owner);
        return false;
    }
    QFont font = japaneseFont(pointSize);
    // Glyphs straight from the font's character map: shaped Latin runs of the CJK font
    // use substituted digit glyphs that PDF readers cannot turn back into text.
    font.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(font);
    const QFontMetrics metrics = painter.fontMetrics();
    int baseline = metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(0, baseline, line);
        baseline += metrics.lineSpacing();
    }
    // Ending the painter ends the document and sends the page to the printer.
    if (!painter.end() || !printing::outputComplete(printer)) {
        tellPrintFailed(owner);
        return false;
    }
    return true;
}

} // namespace windowPrinting

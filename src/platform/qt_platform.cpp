// The platform of the running program, built on Qt.
#include "platform/qt_platform.h"

#include "app_info.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QFontMetrics>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

QtPlatform::QtPlatform() = default;
QtPlatform::~QtPlatform() = default;

QString QtPlatform::fitToScreen(const QString &text, const QFontMetrics &metrics, const QSize &screen)
{
    // Room for the icon, the margins and the frame beside the text, and for the title, the
    // buttons and the margins above and below it. The box wraps a long line at about half
    // the screen's width, so a line may take a few rows of the box.
    const int maxWidth = std::max(120, screen.width() - 160);
    const int wrapWidth = std::max(120, std::min(screen.width() / 2, 500));
    const int maxRows = std::max(3, (screen.height() - 160) / std::max(1, metrics.lineSpacing()));
    // Lines end in LF or CR LF; a CR stays with its line.
    QStringList lines = text.split(QLatin1Char('\n'));
    bool changed = false;
    int rows = 0;
    QList<int> rowsOf;
    for (QString &line : lines) {
        const bool cr = line.endsWith(QLatin1Char('\r'));
        if (metrics.horizontalAdvance(cr ? line.chopped(1) : line) > maxWidth) {
            line = metrics.elidedText(cr ? line.chopped(1) : line, Qt::ElideMiddle, maxWidth) + (cr ? QStringLiteral("\r") : QString());
            changed = true;
        }
        const int lineRows = std::max(1, (metrics.horizontalAdvance(line) + wrapWidth - 1) / wrapWidth);
        rowsOf << lineRows;
        rows += lineRows;
    }
    if (rows > maxRows) {
        // Keeps the first and the last lines, which name what happened and what to do.
        int keepFront = 0, keepBack = 0, used = 1; // one row for the "…"
        for (int front = 0, back = int(lines.size()) - 1; front <= back;) {
            const bool takeFront = keepFront <= keepBack;
            const int next = takeFront ? rowsOf[front] : rowsOf[back];
            if (used + next > maxRows)
                break;
            used += next;
            if (takeFront) {
                ++keepFront;
                ++front;
            } else {
                ++keepBack;
                --back;
            }
        }
        QStringList kept = lines.mid(0, keepFront);
        kept << QStringLiteral("…\r");
        kept += lines.mid(lines.size() - keepBack);
        lines = kept;
        changed = true;
    }
    return changed ? lines.join(QLatin1Char('\n')) : text;
}

void QtPlatform::prepareMessageBox(QMessageBox &box, QWidget *owner, const QString &text, const QString &title,
                                   Buttons buttons, MessageIcon icon)
{
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    box.setTextFormat(Qt::PlainText);
    const QString shown = screen ? fitToScreen(text, box.fontMetrics(), screen->availableGeometry().size()) : text;
    box.setText(shown);
    box.setWindowTitle(title);
    switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MessageIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("キャンセル"));
        break;
    }
    // Enter answers with the first button of the set and Escape with the cancelling one,
    // whatever order the desktop puts the buttons in: GNOME's order puts キャンセル first
    // and would make it the default.
    switch (buttons) {
    case Buttons::Ok:
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::YesNoCancel:
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }

    // The box wraps its text at a width of its own choosing, and Japanese may break between
    // any two characters: "よろしいです" / "か？". Each line keeps whole as long as the
    // widest the box may grow (its own limit on this screen) leaves room for it.
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label || !screen)
        return;
    const int screenWidth = screen->availableGeometry().width();
    const int widestBox = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const int besideText = 120; // the icon, the margins and the spacing
    const QFontMetrics metrics(label->font());
    int widestLine = 0;
    for (const QString &line : shown.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n"))))
        widestLine = std::max(widestLine, metrics.horizontalAdvance(line));
    label->setMinimumWidth(std::min(widestLine + 4, widestBox - besideText));
}

int QtPlatform::messageBox(QWidget *owner, const QString &text, const QString &title, Buttons buttons,
                           MessageIcon icon)
{
    QMessageBox box(owner);
    prepareMessageBox(box, owner, text, title, buttons, icon);
    switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel; // Cancel, or the box closed without a choice
    }
}

std::optional<QString> QtPlatform::openFileDialog(QWidget *owner, const FileDialogSettings &s)
{
    QFileDialog dialog(owner, s.title, s.initialDir, qtFileFilter(s.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((s.flags & OpenFlags::FileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (s.flags & OpenFlags::HideReadOnly)
        dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPlatform::saveFileDialog(QWidget *owner, const FileDialogSettings &s)
{
    QFileDialog dialog(owner, s.title, s.initialDir, qtFileFilter(s.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(s.flags & OpenFlags::OverwritePrompt));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

bool QtPlatform::printDialog(QWidget *owner, QPrinter *printer, int flags)
{
    return qtPrintDialog(owner, printer, flags);
}

bool qtPrintDialog(QWidget *owner, QPrinter *printer, int flags)
{
    QPrintDialog dialog(printer, owner);
    QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
    options.setFlag(QAbstractPrintDialog::PrintSelection, !(flags & PrintFlags::NoSelection));
    options.setFlag(QAbstractPrintDialog::PrintPageRange, !(flags & PrintFlags::NoPageNums));
    // Printing to a file is how a Linux desktop prints to PDF, and on a machine without
    // printers the only way to print at all: Qt's dialog offers its PDF printer only with
    // this option, so it stays whatever the flags say (the raw print-to-file box the flag
    // hides elsewhere does not exist here).
    options.setFlag(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOptions(options);
    return dialog.exec() == QDialog::Accepted;
}

QPrinter *QtPlatform::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

void QtPlatform::clearClipboard()
{
    QGuiApplication::clipboard()->clear();
}

void QtPlatform::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString QtPlatform::clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

ApplicationInfo QtPlatform::applicationInfo()
{
    ApplicationInfo info;
    info.title = QString::fromUtf16(ROMARIS_TITLE);
    info.copyright = QString::fromUtf16(ROMARIS_COPYRIGHT);
    info.major = ROMARIS_VERSION_MAJOR;
    info.minor = ROMARIS_VERSION_MINOR;
    info.revision = ROMARIS_VERSION_REVISION;
    info.directory = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    info.baseName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return info;
}

QString QtPlatform::lockFilePath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/romaris3-") + QString::number(getuid()) + QStringLiteral(".lock");
}

bool QtPlatform::previousInstance()
{
    if (m_lock)
        return false; // this process holds the lock already
    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // Only a live holder counts: a lock left by a crashed run names a process that is
    // gone, and QLockFile takes it over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return false;
    }
    return lock->error() == QLockFile::LockFailedError;
}

bool QtPlatform::startProgram(const QString &path)
{
    return QProcess::startDetached(path, {});
}

void QtPlatform::endProcess(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

QDateTime QtPlatform::currentDateTime()
{
    return QDateTime::currentDateTime();
}

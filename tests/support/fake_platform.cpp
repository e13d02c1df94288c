// A platform for tests.
#include "fake_platform.h"
#include <QDialog>
#include <QTimeZone>

// Fixes the application info and the clock so every run sees the same values; the directory is
// this instance's temporary folder, which also holds the printed PDF.
FakePlatform::FakePlatform()
{
    info.title = QStringLiteral("ロマリス３．０");
    info.copyright = QStringLiteral("Copyright (C) 2026 テスト");
    info.major = 2;
    info.minor = 3;
    info.revision = 11;
    info.directory = m_dir.path();
    info.baseName = QStringLiteral("romaris3");
    now = QDateTime(QDate(2003, 3, 5), QTime(15, 4, 5), QTimeZone("Asia/Tokyo"));
}

FakePlatform::~FakePlatform() = default;

int FakePlatform::messageBox(QWidget *owner, const QString &text, const QString &title, Buttons buttons,
                             MessageIcon icon)
{
    // Each question is recorded, and the hook sees it before any answer is chosen, so a test can
    // inspect the window while the box counts as open.
    const Question question{text, title, buttons, icon};
    questions << question;
    if (onQuestion)
        onQuestion(question);
    // With realBoxes set, the script is ignored: the real box's answer is recorded and returned.
    if (realBoxes) {
        realAnswers << realBoxes->messageBox(owner, text, title, buttons, icon);
        return realAnswers.constLast();
    }
    // Once the script is used up, an Ok-only box answers Ok and any other box answers Cancel.
    if (answers.empty())
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> FakePlatform::openFileDialog(QWidget *, const FileDialogSettings &settings)
{
    openDialogs << settings;
    // The settings are recorded even when no answer is scripted; an empty script returns nullopt,
    // as a cancelled dialog would.
    if (openAnswers.empty())
        return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<QString> FakePlatform::saveFileDialog(QWidget *, const FileDialogSettings &settings)
{
    saveDialogs << settings;
    if (saveAnswers.empty())
        return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

bool FakePlatform::printDialog(QWidget *, QPrinter *, int flags)
{
    printDialogFlags << flags;
    // An empty script accepts the print dialog.
    if (printDialogAnswers.empty())
        return true;
    const bool answer = printDialogAnswers.front();
    printDialogAnswers.pop_front();
    return answer;
}

QString FakePlatform::pdfPath() const
{
    return m_dir.filePath(QStringLiteral("printed.pdf"));
}

QPrinter *FakePlatform::printer()
{
    // The printer is made on first use and kept, so every print goes into the single PDF at
    // pdfPath().
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(pdfPath());
    }
    return m_printer.get();
}

bool FakePlatform::printWidgetImage(QWidget *widget, QPrinter *printer)
{
    // The call is counted but still renders through the base Platform, so the PDF gets real
    // output.
    ++widgetImagesPrinted;
    return Platform::printWidgetImage(widget, printer);
}

void FakePlatform::showModal(QDialog &dialog)
{
    modalDialogs << dialog.objectName();
    // The dialog runs modally while the events queued before it run (a test's look at it),
    // then closes: no test waits for its timers.
    QMetaObject::invokeMethod(&dialog, &QDialog::close, Qt::QueuedConnection);
    dialog.exec();
}

void FakePlatform::clearClipboard()
{
    // Clears are counted apart from the text, so a test can tell a clear from setting empty text.
    ++clipboardClears;
    clipboard.clear();
}

void FakePlatform::setClipboardText(const QString &text)
{
    clipboard = text;
}

QString FakePlatform::clipboardText()
{
    return clipboard;
}

ApplicationInfo FakePlatform::applicationInfo()
{
    return info;
}

bool FakePlatform::previousInstance()
{
    return anotherInstance;
}

bool FakePlatform::startProgram(const QString &path)
{
    startedPrograms << path;
    // The path is recorded on every call; programStarts alone decides the result.
    return programStarts;
}

void FakePlatform::endProcess(int status)
{
    // The status is only recorded and the process keeps running, so the test can go on.
    endStatuses << status;
}

QDateTime FakePlatform::currentDateTime()
{
    // Returns the fixed time set in the constructor, unless a test has changed now.
    return now;
}

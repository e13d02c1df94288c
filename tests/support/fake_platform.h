// A platform for tests: answers questions from a script, records what was asked, prints
// into a PDF file and records an end of the process instead of ending.
#pragma once

#include "platform/platform.h"

#include <QList>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>

class FakePlatform final : public Platform {
public:
    struct Question {
        QString text;
        QString title;
        Buttons buttons;
        MessageIcon icon;
    };

    FakePlatform();
    ~FakePlatform() override;

    // Script: answers given in turn; when the script runs out, the box is "closed
    // without a choice" (Cancel).
    std::deque<int> answers;
    QList<Question> questions;
    // Hook run when a question is asked, before it is answered (for example to look at
    // the state of the window while the box is open).
    std::function<void(const Question &)> onQuestion;
    // When set, the questions are shown in this platform's real boxes, whose answers replace
    // the script's; each answer given is recorded.
    Platform *realBoxes = nullptr;
    QList<int> realAnswers;

    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    QList<FileDialogSettings> openDialogs;
    QList<FileDialogSettings> saveDialogs;

    std::deque<bool> printDialogAnswers; // true: OK; empty script: OK
    QList<int> printDialogFlags;
    QString pdfPath() const; // where the application printer prints
    int widgetImagesPrinted = 0;
    // The object name of every dialog shown modally, in turn (the print progress notice is "印刷中").
    QStringList modalDialogs;

    QString clipboard;
    int clipboardClears = 0;

    ApplicationInfo info;
    bool anotherInstance = false;
    bool programStarts = true;
    QStringList startedPrograms;
    QList<int> endStatuses; // each call of endProcess
    QDateTime now;

    int messageBox(QWidget *owner, const QString &text, const QString &title, Buttons buttons,
                   MessageIcon icon) override;
    std::optional<QString> openFileDialog(QWidget *owner, const FileDialogSettings &settings) override;
    std::optional<QString> saveFileDialog(QWidget *owner, const FileDialogSettings &settings) override;
    bool printDialog(QWidget *owner, QPrinter *printer, int flags) override;
    QPrinter *printer() override;
    bool printWidgetImage(QWidget *widget, QPrinter *printer) override;
    void showModal(QDialog &dialog) override;
    void clearClipboard() override;
    void setClipboardText(const QString &text) override;
    QString clipboardText() override;
    ApplicationInfo applicationInfo() override;
    bool previousInstance() override;
    bool startProgram(const QString &path) override;
    void endProcess(int status) override;
    QDateTime currentDateTime() override;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QPrinter> m_printer;
};

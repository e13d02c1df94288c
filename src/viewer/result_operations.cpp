// The result viewer's menu operations: open, save, the two result prints, the hard copy,
// the copy and the two conversions of the browser page.
#include "viewer/result_operations.h"

#include "platform/platform.h"
#include "shell/common_state.h"
#include "shell/main_window.h"
#include "shell/print_progress.h"
#include "viewer/browser_control.h"
#include "viewer/common_dialogs.h"
#include "viewer/text_files.h"

#include <QDir>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>
#include <QApplication>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>

namespace {

const QString crLf = QStringLiteral("\r\n");

void tellFailure(frmフォルダビュア &w, const QString &what, const QString &path, const QString &reason, const QString &title)
{
    QString text = what + crLf + QDir::toNativeSeparators(path);
    if (!reason.isEmpty())
        text += crLf + reason;
    platform().messageBox(&w, text, title, Buttons::Ok, MessageIcon::Exclamation);
}

// What both result prints ask first: the print dialog, then the confirmation.
bool printDialogAndConfirmation(frmフォルダビュア &w)
{
    CommonState &s = state();
    Mdlコモンダイアログ設定::印刷ダイアログ設定(w);
    const bool accepted = platform().printDialog(&w, platform().printer(), w.cdlダイアログ.flags);
    s.intErrNo = accepted ? 0 : cancelErrorNumber;
    if (s.intErrNo == cancelErrorNumber)
        return false;
    // A printer that cannot print is reported at once, before the question and the
    // progress window.
    if (!printing::printerReady(platform().printer())) {
        printing::tellCannotPrint(&w);
        return false;
    }
    s.intAnswer = std::int16_t(platform().messageBox(&w, QStringLiteral("ロマリスウインドウを印刷しますか？"),
                                                     QStringLiteral("印刷"), Buttons::OkCancel, MessageIcon::Question));
    return s.intAnswer == Answer::Ok;
}

// Files up to this size are read at once; larger ones are read on a thread of their own
// with a progress window, and their text is built into a document there as well.
constexpr qint64 loadInBackgroundFrom = 1024 * 1024;

void tellLossy(frmフォルダビュア &w, const QString &path)
{
    platform().messageBox(&w,
                          QStringLiteral("ファイルの中に文字として読めない部分があったため、「\uFFFD」に置き換えて表示しています。")
                              + crLf + QDir::toNativeSeparators(path) + crLf
                              + QStringLiteral("このまま保存すると、置き換えた文字で保存されます。"),
                          QStringLiteral("ファイルを開く"), Buttons::Ok, MessageIcon::Information);
}

void showLoadedText(frmフォルダビュア &w, const QString &path, DecodedText decoded)
{
    // The viewer breaks lines at CR LF, LF and CR alike, as setText does; the text goes in
    // as it is, without another pass or copy over a text that may be megabytes long.
    w.rtf結果表示->setPlainText(decoded.text);
    if (decoded.lossy)
        tellLossy(w, path);
}

// A file read on a thread of its own. The viewer keeps its text until the new document is
// complete; the progress window's cancel drops the new one. The result arrives through the
// event loop, so the window never waits for the disk or the decoder.
class PendingOpen : public QObject {
public:
    static void start(frmフォルダビュア &window, const QString &path, qint64 size)
    {
        auto *open = new PendingOpen(window, path, size);
        open->m_thread->start();
    }

private:
    PendingOpen(frmフォルダビュア &window, const QString &path, qint64 size)
        : QObject(&window), m_window(window), m_path(path)
    {
        m_progress = new QProgressDialog(QStringLiteral("ファイルを読み込んでいます…") + crLf + QDir::toNativeSeparators(path),
                                         QStringLiteral("キャンセル"), 0, 1000, &window);
        m_progress->setObjectName(QStringLiteral("読み込み中"));
        m_progress->setWindowTitle(QStringLiteral("ファイルを開く"));
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(300);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setValue(0);
        connect(m_progress, &QProgressDialog::canceled, this, [this] { m_cancel = true; });
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this, size] {
            if (size > 0)
                m_progress->setValue(int(m_done.load() * 900 / size));
        });
        m_timer.start();
        // The viewer's font and text options (its wrapping) go to the new document before its
        // text: set afterwards, each would lay the document out again on the window's thread.
        m_font = m_window.rtf結果表示->font();
        m_option = m_window.rtf結果表示->document()->defaultTextOption();
        m_thread = QThread::create([this] { run(); });
        m_document->moveToThread(m_thread);
        connect(m_thread, &QThread::finished, this, [this] { finish(); });
    }
    ~PendingOpen() override
    {
        m_cancel = true;
        if (m_thread) {
            m_thread->wait();
            delete m_thread;
        }
        delete m_document;
        delete m_progress;
    }

    // On the reading thread: the bytes, the text and the document holding it.
    void run()
    {
        DecodedText decoded;
        m_ok = loadTextFile(m_path, &decoded, &m_error, &m_cancel,
                            [this](qint64 done, qint64) { m_done = done; });
        if (!m_ok || m_cancel)
            return;
        // Whether the viewer can show the text is found out on a thread of its own while the
        // document is built; a text it cannot show drops the document.
        QString tooLong;
        std::future<bool> fits =
            std::async(std::launch::async, [&decoded, &tooLong] { return fitsTheViewer(decoded.text, &tooLong); });
        m_document->setDefaultFont(m_font);
        m_document->setDefaultTextOption(m_option);
        // A page of no size: nothing is laid out here. The viewer lays the document out
        // for its own width once, when it takes it.
        m_document->setPageSize(QSizeF(0, 0));
        m_document->setPlainText(decoded.text);
        if (!fits.get()) {
            m_ok = false;
            m_error = tooLong;
            m_document->clear();
        }
        m_lossy = decoded.lossy;
        m_document->moveToThread(qApp->thread());
    }

    // Back on the window's thread.
    void finish()
    {
        m_timer.stop();
        m_progress->hide();
        if (m_cancel || m_progress->wasCanceled()) {
            deleteLater();
            return;
        }
        if (!m_ok) {
            tellFailure(m_window, QStringLiteral("ファイルを開けませんでした。"), m_path, m_error, QStringLiteral("ファイルを開く"));
            deleteLater();
            return;
        }
        ResultViewer *viewer = m_window.rtf結果表示;
        QTextDocument *document = m_document;
        m_document = nullptr;
        QPointer<QTextDocument> old = viewer->document();
        document->setParent(viewer);
        viewer->setDocument(document);
        if (old && old != document)
            old->deleteLater();
        if (m_lossy)
            tellLossy(m_window, m_path);
        deleteLater();
    }

    frmフォルダビュア &m_window; // the owner, which outlives the read
    QString m_path;
    QThread *m_thread = nullptr;
    QTextDocument *m_document = new QTextDocument;
    QProgressDialog *m_progress = nullptr;
    QTimer m_timer;
    QFont m_font;
    QTextOption m_option;
    std::atomic_bool m_cancel = false;
    std::atomic<qint64> m_done = 0;
    bool m_ok = false;
    bool m_lossy = false;
    QString m_error;
};

void convertPage(frmフォルダビュア &w, bool markup)
{
    CommonState &s = state();
    s.intAnswer = std::int16_t(platform().messageBox(
        &w, QStringLiteral("この処理を行うとテキストビュアの内容が上書きされます。") + crLf + QStringLiteral("上書きされてもよろしいですか。"),
        QStringLiteral("テキストビュア上書き"), Buttons::OkCancel, MessageIcon::Exclamation));
    if (s.intAnswer != Answer::Ok)
        return;
    BrowserControl *browser = w.wbrブラウザ->existingBrowser();
    if (!browser)
        return; // no page has been shown yet
    s.objDocument = QVariant(browser->LocationURL());
    QPointer<ResultViewer> viewer = w.rtf結果表示;
    auto receive = [viewer](const std::optional<QString> &text) {
        if (viewer && text)
            viewer->setText(*text);
    };
    if (markup)
        browser->bodyInnerHtml(receive);
    else
        browser->bodyInnerText(receive);
}

} // namespace

bool printResultText(const ResultViewer &viewer, QPrinter *printer)
{
    const QString text = viewer.textCursor().hasSelection() ? viewer.selectedText() : viewer.text();
    QTextDocument document;
    document.setDefaultFont(viewer.font());
    document.setPlainText(QString(text).replace(crLf, QStringLiteral("\n")));
    // The painter is opened here rather than inside the document's own print, which gives
    // up silently: a printer that cannot start (none installed, PDF output without a file)
    // is then reported instead of the text being dropped.
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    document.documentLayout()->setPaintDevice(printer);
    const QSizeF page = printer->pageLayout().paintRectPixels(printer->resolution()).size();
    document.setPageSize(page);
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer->newPage();
        painter.save();
        painter.translate(0, -i * page.height());
        document.drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
        painter.restore();
    }
    return painter.end() && printer->printerState() != QPrinter::Error;
}

void openResultFile(frmフォルダビュア &w)
{
    Mdlコモンダイアログ設定::開くダイアログ設定(w);
    const std::optional<QString> path = platform().openFileDialog(&w, w.cdlダイアログ.fileSettings());
    if (!path)
        return;
    state().strOpenFile = *path;
    openTextInViewer(w, *path);
}

void openTextInViewer(frmフォルダビュア &w, const QString &path)
{
    QString error;
    qint64 size = 0;
    // Refused at once, before anything is opened: a pipe, a device, a socket, a folder or a
    // file larger than the viewer can show.
    if (!checkTextFile(path, &size, &error)) {
        tellFailure(w, QStringLiteral("ファイルを開けませんでした。"), path, error, QStringLiteral("ファイルを開く"));
        return;
    }
    if (size <= loadInBackgroundFrom) {
        DecodedText decoded;
        if (!loadTextFile(path, &decoded, &error) || !fitsTheViewer(decoded.text, &error)) {
            tellFailure(w, QStringLiteral("ファイルを開けませんでした。"), path, error, QStringLiteral("ファイルを開く"));
            return;
        }
        showLoadedText(w, path, std::move(decoded));
        return;
    }
    PendingOpen::start(w, path, size);
}

void saveResultAs(frmフォルダビュア &w)
{
    Mdlコモンダイアログ設定::保存ダイアログ設定(w);
    const std::optional<QString> path = platform().saveFileDialog(&w, w.cdlダイアログ.fileSettings());
    if (!path)
        return;
    state().strOpenFile = *path;
    SaveMode mode = SaveMode::Replace;
    if (onlyWritableInPlace(*path)) {
        // The folder takes no new file, so the text cannot be written beside the old one
        // first; the user may have it written straight into the file.
        const int answer = platform().messageBox(
            &w,
            QStringLiteral("保存先のフォルダに新しいファイルを作れないため、ファイルに直接上書きします。") + crLf
                + QDir::toNativeSeparators(*path) + crLf
                + QStringLiteral("書き込みの途中で失敗すると、元の内容が失われることがあります。上書きしますか？"),
            QStringLiteral("結果に名前を付けて保存する"), Buttons::OkCancel, MessageIcon::Question);
        if (answer != Answer::Ok)
            return;
        mode = SaveMode::InPlace;
    }
    QString error;
    if (!saveTextFile(*path, w.rtf結果表示->text(), &error, mode))
        tellFailure(w, QStringLiteral("結果を保存できませんでした。結果表示の内容はそのまま残っています。"), *path, error,
                    QStringLiteral("結果に名前を付けて保存する"));
}

void printResult(frmフォルダビュア &w)
{
    if (!printDialogAndConfirmation(w))
        return;
    printProgress::show(&w);
    QPrinter *printer = platform().printer();
    if (!printResultText(*w.rtf結果表示, printer) || !printing::outputComplete(printer))
        printing::tellCannotPrint(&w);
}

void printBrowserPage(frmフォルダビュア &w)
{
    if (!printDialogAndConfirmation(w))
        return;
    printProgress::show(&w);
    if (BrowserControl *browser = w.wbrブラウザ->existingBrowser())
        browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DONTPROMPTUSER);
}

void printWindowImage(frmフォルダビュア &w)
{
    CommonState &s = state();
    Mdlコモンダイアログ設定::印刷ダイアログ設定(w);
    QPrinter *printer = platform().printer();
    if (!platform().printDialog(&w, printer, w.cdlダイアログ.flags))
        return;
    if (!printing::printerReady(printer)) {
        printing::tellCannotPrint(&w);
        return;
    }
    s.intAnswer = std::int16_t(platform().messageBox(&w, QStringLiteral("ロマリスウインドウを印刷しますか？"),
                                                     QStringLiteral("印刷"), Buttons::OkCancel, MessageIcon::Question));
    if (s.intAnswer != Answer::Ok)
        return;
    if (!platform().printWidgetImage(&w, printer) || !printing::outputComplete(printer)) {
        printing::tellCannotPrint(&w);
        return;
    }
    printProgress::show(&w);
}

void copyResultText(frmフォルダビュア &w)
{
    // The selection where there is one, else the whole text.
    const ResultViewer &viewer = *w.rtf結果表示;
    const QString text = viewer.textCursor().hasSelection() ? viewer.selectedText() : viewer.text();
    platform().setClipboardText(text);
}

void convertPageToText(frmフォルダビュア &w)
{
    convertPage(w, false);
}

void convertPageSourceToText(frmフォルダビュア &w)
{
    convertPage(w, true);
}

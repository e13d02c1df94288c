// The web engine library: a QWebEngineView behind the program's BrowserEngine boundary.
#include "viewer/browser_engine.h"

#include <QGuiApplication>
#include <QBuffer>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QOpenGLContext>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>
#include <atomic>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// Qt's own setter of the context every OpenGL context of the process shares with (exported by
// QtGui; its declaration sits in a private header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// The context made ahead on the loading thread, handed to the window's thread; nullptr
// until then, and again once taken.
std::atomic<QOpenGLContext *> contextMadeAhead{nullptr};

// On the thread that loads this library, when a browser view is likely to be chosen soon:
// the OpenGL context the views will share, made here so that the window does not wait while
// the OpenGL driver loads and the display answers. The window's thread waits for this thread before it
// makes a browser, so the two never set up Qt's OpenGL support at the same time.
void makeContextAhead()
{
    if (QOpenGLContext::globalShareContext() || contextMadeAhead.load())
        return;
    auto *context = new QOpenGLContext;
    context->create();
    context->moveToThread(QCoreApplication::instance()->thread());
    contextMadeAhead.store(context);
}

// The web engine hands its pages to the view's scene as OpenGL textures, so both need one
// context to share with. Programs that link the engine get it made with the application
// object; this library is loaded late, so the context is made on the first browser view, or
// ahead of it when the view is likely to be chosen soon, and the program pays nothing for
// OpenGL before that. On the window's thread.
void ensureShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    // Later scene contexts share with the global one only because the attribute says so: the
    // program sets it before it loads this library.
    QOpenGLContext *context = contextMadeAhead.exchange(nullptr);
    if (!context) {
        context = new QOpenGLContext;
        context->create();
    }
    context->setParent(QCoreApplication::instance());
    qt_gl_set_global_share_context(context);
}

// The program's own pages, served from memory by whichever browser was made last. The
// handler belongs to the profile the views use.
class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // The browser whose pages are served; nullptr once it has gone.
    BrowserEngineEvents *source = nullptr;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const std::optional<QByteArray> page = source ? source->generatedPage(job->requestUrl()) : std::nullopt;
        if (!page) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *buffer = new QBuffer(job);
        buffer->setData(*page);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }
};

// The handler of the program's pages. The scheme is made known to the engine before its
// first class comes into being (the engine takes no scheme after that); the handler is
// installed on the profile the views use, once.
PageSchemeHandler *pageSchemeHandler(const QByteArray &name)
{
    if (QWebEngineUrlScheme::schemeByName(name).name().isEmpty()) {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Only the program navigates to these pages; web pages cannot load or link them.
        scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    if (const QWebEngineUrlSchemeHandler *installed = profile->urlSchemeHandler(name))
        return static_cast<PageSchemeHandler *>(const_cast<QWebEngineUrlSchemeHandler *>(installed));
    auto *handler = new PageSchemeHandler(profile);
    profile->installUrlSchemeHandler(name, handler);
    return handler;
}

// Dots per inch of a print preview's pages: sharp on screen up to twice the page's size.
constexpr int previewResolution = 200;
// How long closing the browser waits for a page print that still runs.
constexpr int printFinishLimitMs = 30000;

// Hands the memory freed by a large job (a preview's page images) back to the system,
// where the allocator would otherwise keep it for later use by this process.
void giveBackFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Whether this platform places windows inside windows (X11, Wayland), as opposed to
// drawing everything into memory (offscreen, minimal).
bool nativeWindowing()
{
    const QString name = QGuiApplication::platformName();
    return name != u"offscreen" && name != u"minimal";
}

class WebEngineBrowser final : public BrowserEngine, private QObject {
public:
    WebEngineBrowser(QWidget *parent, BrowserEngineEvents *events) : m_host(parent), m_events(events)
    {
        ensureShareContext();
        m_pages = pageSchemeHandler(events->pageScheme());
        m_pages->source = events;
        if (nativeWindowing()) {
            // The view draws through OpenGL; a window that holds it must be an OpenGL window.
            // Placed straight into the main window, it would make Qt destroy and re-create
            // the main window's native window as one, and the window manager would place it
            // anew. So the view gets a native window of its own, embedded in a container in
            // the host; the main window keeps its native window, place, size and focus.
            m_container = new QWidget(parent);
            m_container->setObjectName(QStringLiteral("webEngineContainer"));
            auto *layout = new QVBoxLayout(m_container);
            layout->setContentsMargins(0, 0, 0, 0);
            m_view = new QWebEngineView;
            m_view->resize(parent ? parent->size() : QSize(640, 480));
            // The view's own window is created once its drawing widget is in place, so that
            // it is an OpenGL window from the start and is never re-created after embedding.
            m_view->installEventFilter(this);
        } else {
            m_view = new QWebEngineView(parent);
        }
        m_view->setObjectName(QStringLiteral("webEngineView"));
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [events] { events->loadStarted(); });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [events](bool) { events->loadFinished(); });
    }

    ~WebEngineBrowser() override
    {
        // The engine crashes when its page goes while it still prints: a print that runs
        // when the browser is closed is let finish first (its file is then complete too).
        if (m_printsRunning > 0) {
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (m_printsRunning <= 0)
                    loop.quit();
            });
            poll.start(10);
            QTimer::singleShot(printFinishLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (m_pages && m_pages->source == m_events)
            m_pages->source = nullptr;
        // The view first: it takes its embedded window with it, then the empty container.
        delete m_view.data();
        delete m_container.data();
    }

    QWidget *widget() override { return m_container ? m_container.data() : m_view.data(); }
    void navigate(const QUrl &url) override { m_view->load(url); }
    void back() override { m_view->back(); }
    void forward() override { m_view->forward(); }
    void reload() override { m_view->reload(); }
    void stop() override { m_view->stop(); }
    QUrl url() const override { return m_view->url(); }
    QString title() const override { return m_view->title(); }

    void runScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                      [done = std::move(done)](const QVariant &result) { done(result); });
    }

    void copy() override { m_view->triggerPageAction(QWebEnginePage::Copy); }

    void print(QPrinter *printer, std::function<void(bool)> finished) override
    {
        ++m_printsRunning;
        auto done = [this, finished = std::move(finished)](bool ok) {
            --m_printsRunning;
            finished(ok);
        };
        if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
            // Into a PDF the engine writes its own document: text stays text, and the file
            // is a fraction of the size of page images at printer resolution.
            QWebEnginePage *page = m_view->page();
            const QString file = printer->outputFileName();
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(page, &QWebEnginePage::pdfPrintingFinished, m_view,
                                           [connection, file, done = std::move(done)](const QString &path, bool ok) {
                                               if (path != file)
                                                   return;
                                               QObject::disconnect(*connection);
                                               done(ok);
                                           });
            page->printToPdf(file, printer->pageLayout(), printer->pageRanges());
            return;
        }
        QObject::connect(
            m_view, &QWebEngineView::printFinished, m_view, [done = std::move(done)](bool ok) { done(ok); },
            Qt::SingleShotConnection);
        m_view->print(printer);
    }

    void printPreview(QPrinter *printer) override
    {
        // A printer keeps the pages of its last preview until it is destroyed or previews
        // again, and the page comes as one image at the printer's resolution (over 500 MB
        // for A4 at 1200 dpi). The application printer lives as long as the program, so the
        // preview draws into a printer of its own, with the same printer and page, at a
        // resolution that is sharp on screen; its pages go when the preview closes.
        QPrinter preview(QPrinter::ScreenResolution);
        if (!printer->printerName().isEmpty())
            preview.setPrinterName(printer->printerName());
        preview.setPageLayout(printer->pageLayout());
        preview.setColorMode(printer->colorMode());
        preview.setResolution(previewResolution);
        {
            showPreview(&preview);
        }
        giveBackFreedMemory();
    }

private:
    void showPreview(QPrinter *printer)
    {
        QPrintPreviewDialog dialog(printer, m_host ? m_host->window() : m_view.data());
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, m_view, [this](QPrinter *target) {
            // The preview needs its pages before it goes on; the engine prints asynchronously.
            QEventLoop loop;
            QObject::connect(m_view, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
            m_view->print(target);
            loop.exec();
        });
        dialog.exec();
    }

public:

    void save(const QString &path, SaveFormat format, std::function<void(bool)> done) override
    {
        QWebEnginePage *page = m_view->page();
        auto connection = std::make_shared<QMetaObject::Connection>();
        const QString wanted = QDir::cleanPath(path);
        *connection = QObject::connect(
            page->profile(), &QWebEngineProfile::downloadRequested, m_view,
            [connection, page, wanted, done](QWebEngineDownloadRequest *request) {
                if (!request->isSavePageDownload() || request->page() != page
                    || QDir::cleanPath(request->downloadDirectory() + QLatin1Char('/') + request->downloadFileName()) != wanted)
                    return;
                QObject::disconnect(*connection);
                QObject::connect(request, &QWebEngineDownloadRequest::isFinishedChanged, request, [request, done] {
                    if (request->isFinished())
                        done(request->state() == QWebEngineDownloadRequest::DownloadCompleted);
                });
            });
        page->save(path, format == SaveFormat::MimeHtml       ? QWebEngineDownloadRequest::MimeHtmlSaveFormat
                         : format == SaveFormat::CompleteHtml ? QWebEngineDownloadRequest::CompleteHtmlSaveFormat
                                                              : QWebEngineDownloadRequest::SingleHtmlSaveFormat);
    }

private:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::ChildAdded && !m_embedPending) {
            // The drawing widget arrives while the engine sets up the page; it is fully in
            // place once control returns to the event loop.
            m_embedPending = true;
            QMetaObject::invokeMethod(this, [this] { embed(); }, Qt::QueuedConnection);
        }
        return false;
    }

    void embed()
    {
        if (!m_view || !m_container || m_embedded)
            return;
        if (!m_view->focusProxy()) { // not yet: wait for the next child
            m_embedPending = false;
            return;
        }
        m_embedded = true;
        m_view->removeEventFilter(this);
        m_view->winId();
        QWidget *holder = QWidget::createWindowContainer(m_view->windowHandle(), m_container);
        holder->setObjectName(QStringLiteral("webEngineWindow"));
        holder->setFocusPolicy(Qt::StrongFocus);
        // A print of the main window's image draws the view's own image at this place.
        holder->setProperty("embeddedWidget", QVariant::fromValue<QObject *>(m_view.data()));
        m_container->layout()->addWidget(holder);
        m_container->setFocusProxy(holder);
    }

    QPointer<QWidget> m_host;
    BrowserEngineEvents *m_events;
    QPointer<PageSchemeHandler> m_pages;
    QPointer<QWidget> m_container;
    QPointer<QWebEngineView> m_view;
    bool m_embedPending = false;
    bool m_embedded = false;
    int m_printsRunning = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT BrowserEngine *romaris_create_browser_engine(QWidget *parent, BrowserEngineEvents *events)
{
    return new WebEngineBrowser(parent, events);
}

extern "C" Q_DECL_EXPORT void romaris_prepare_engine_ahead()
{
    makeContextAhead();
}

extern "C" Q_DECL_EXPORT void romaris_prepare_browser_engine()
{
    ensureShareContext();
}

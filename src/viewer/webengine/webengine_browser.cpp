// The web engine library: a QWebEngineView behind the program's BrowserEngine boundary.
#include "viewer/browser_engine.h"

#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

namespace {

class WebEngineBrowser final : public BrowserEngine {
public:
    WebEngineBrowser(QWidget *parent, BrowserEngineEvents *events) : m_view(new QWebEngineView(parent))
    {
        m_view->setObjectName(QStringLiteral("webEngineView"));
        QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [events] { events->loadStarted(); });
        QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [events](bool) { events->loadFinished(); });
    }

    ~WebEngineBrowser() override { delete m_view.data(); }

    QWidget *widget() override { return m_view; }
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

    void print(QPrinter *printer, std::function<void(bool)> done) override
    {
        QObject::connect(
            m_view, &QWebEngineView::printFinished, m_view, [done = std::move(done)](bool ok) { done(ok); },
            Qt::SingleShotConnection);
        m_view->print(printer);
    }

    void printPreview(QPrinter *printer) override
    {
        QPrintPreviewDialog dialog(printer, m_view);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, m_view, [this](QPrinter *target) {
            // The preview needs its pages before it goes on; the engine prints asynchronously.
            QEventLoop loop;
            QObject::connect(m_view, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
            m_view->print(target);
            loop.exec();
        });
        dialog.exec();
    }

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
    QPointer<QWebEngineView> m_view;
};

} // namespace

extern "C" Q_DECL_EXPORT BrowserEngine *romaris_create_browser_engine(QWidget *parent, BrowserEngineEvents *events)
{
    return new WebEngineBrowser(parent, events);
}

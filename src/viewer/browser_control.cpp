// The real browser over the web engine library, loaded on first use.
#include "viewer/browser_control.h"

#include "platform/private_modules.h"
#include "platform/platform.h"
#include "shell/common_state.h"
#include "viewer/browser_engine.h"
#include "shell/view_targets.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QOpenGLContext>
#include <QPointer>
#include <QPrinter>
#include <deque>
#include <memory>

QUrl browserUrl(const QString &target)
{
    const QString trimmed = target.trimmed();
    if (trimmed.startsWith(QString::fromLatin1(pageScheme) + QLatin1Char(':'), Qt::CaseInsensitive))
        return QUrl(trimmed, QUrl::StrictMode); // one of the program's own pages
    const QString path = QDir::fromNativeSeparators(trimmed);
    if (QDir::isAbsolutePath(path) && !path.startsWith(QLatin1String("//")))
        return QUrl::fromLocalFile(path);
    return QUrl::fromUserInput(trimmed);
}

// Qt's own setter of the context every OpenGL context of the process shares with (exported by
// QtGui; its declaration sits in a private header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

const QString engineModule = QStringLiteral("romaris_webengine.so");

// The web engine checks, the moment its library is loaded, that the process shares its
// OpenGL contexts, as it hands its pages to the view's scene as OpenGL textures. Programs
// that link the engine set the attribute before the application object; this one loads the
// engine late, so it sets it just before the library is loaded (the shared context itself
// is made by the engine's library, ahead on its loading thread or at the first view). Set after the application
// object, Qt warns that it comes late; here it comes in time for every context that uses it.
void shareOpenGLContexts()
{
    if (QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        return;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previous);
}

// A browser view chosen with nothing prepared: the library loads on a thread of its own
// while this thread makes the OpenGL context the views share (the engine's library takes a
// context that is in place and makes none of its own). A load started earlier, when the
// view selector's list opened, makes the context itself and is only waited for.
void loadEngineAndContextTogether()
{
    if (privateModules::loadStarted(engineModule) || QOpenGLContext::globalShareContext())
        return;
    privateModules::preload(engineModule, ROMARIS_CREATE_BROWSER_ENGINE);
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

CreateBrowserEngineFunction loadEngineLibrary(QString *error)
{
    shareOpenGLContexts();
    loadEngineAndContextTogether();
    return reinterpret_cast<CreateBrowserEngineFunction>(
        privateModules::entryPoint(engineModule, ROMARIS_CREATE_BROWSER_ENGINE, error));
}

const QString pageSaveFilter = QStringLiteral(
    "Ｗｅｂページ完全(*.html)|*.html|Ｗｅｂページ（ＨＴＭＬのみ）(*.htm)|*.htm|Ｗｅｂアーカイブ(*.mhtml)|*.mhtml|");

class EngineBrowserControl final : public BrowserControl, private BrowserEngineEvents {
public:
    explicit EngineBrowserControl(BrowserHost *host) : BrowserControl(host), m_host(host)
    {
        QString error;
        if (CreateBrowserEngineFunction create = loadEngineLibrary(&error)) {
            m_engine.reset(create(host, this));
        } else {
            auto *label = new QLabel(QStringLiteral("ブラウザ部品を読み込めませんでした。\n") + error, host);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            m_fallback = label;
        }
    }

    ~EngineBrowserControl() override { m_engine.reset(); }

    QWidget *widget() override { return m_engine ? m_engine->widget() : m_fallback.data(); }

    void Navigate(const QString &target) override
    {
        if (m_engine)
            m_engine->navigate(browserUrl(target));
    }
    void GoBack() override
    {
        if (m_engine)
            m_engine->back();
    }
    void GoForward() override
    {
        if (m_engine)
            m_engine->forward();
    }
    void Refresh() override
    {
        if (m_engine)
            m_engine->reload();
    }
    void Stop() override
    {
        if (m_engine)
            m_engine->stop();
    }

    void ExecWB(int command, int option) override
    {
        if (!m_engine)
            return;
        switch (command) {
        case OLECMDID_SAVEAS: saveAs(); break;
        case OLECMDID_PRINT: print(option); break;
        case OLECMDID_PRINTPREVIEW: m_engine->printPreview(platform().printer()); break;
        case OLECMDID_COPY: m_engine->copy(); break;
        default: break;
        }
    }

    QString LocationURL() const override
    {
        return m_engine ? QString::fromLatin1(m_engine->url().toEncoded()) : QString();
    }
    QString LocationName() const override { return m_engine ? m_engine->title() : QString(); }

    void bodyInnerText(TextReceiver receiver) override
    {
        readBody(QStringLiteral("innerText"), std::move(receiver));
    }
    void bodyInnerHtml(TextReceiver receiver) override
    {
        readBody(QStringLiteral("innerHTML"), std::move(receiver));
    }

private:
    void loadStarted() override { Q_EMIT DownloadBegin(); }
    void loadFinished() override { Q_EMIT DownloadComplete(); }
    QByteArray pageScheme() override { return QByteArray(::pageScheme); }
    std::optional<QByteArray> generatedPage(const QUrl &url) override { return ::generatedPage(url); }

    QWidget *owner() const { return m_host ? m_host->window() : nullptr; }

    void readBody(const QString &property, TextReceiver receiver)
    {
        if (!m_engine) {
            receiver(std::nullopt);
            return;
        }
        m_engine->runScript(QStringLiteral("(function(){var b=document.body;return b?b.%1:null;})()").arg(property),
                            [receiver = std::move(receiver)](const QVariant &result) {
                                if (result.isValid() && !result.isNull())
                                    receiver(result.toString());
                                else
                                    receiver(std::nullopt);
                            });
    }

    void saveAs()
    {
        if (m_engine->url().isEmpty())
            return; // no page to save
        FileDialogSettings settings;
        settings.cancelError = true;
        settings.title = QStringLiteral("名前を付けて保存");
        settings.initialDir = state().strAppPath;
        settings.flags = OpenFlags::OverwritePrompt | OpenFlags::HideReadOnly;
        settings.filter = pageSaveFilter;
        const std::optional<QString> path = platform().saveFileDialog(owner(), settings);
        if (!path)
            return;
        const QString suffix = QFileInfo(*path).suffix().toLower();
        const BrowserEngine::SaveFormat format = suffix == u"mhtml" || suffix == u"mht" ? BrowserEngine::SaveFormat::MimeHtml
                                                 : suffix == u"htm" ? BrowserEngine::SaveFormat::SingleHtml
                                                                    : BrowserEngine::SaveFormat::CompleteHtml;
        QPointer<BrowserHost> host = m_host;
        const QString chosen = *path;
        m_engine->save(chosen, format, [host, chosen](bool ok) {
            if (!ok)
                platform().messageBox(host ? host->window() : nullptr,
                                      QStringLiteral("ページを保存できませんでした。\r\n") + QDir::toNativeSeparators(chosen),
                                      QStringLiteral("名前を付けて保存"), Buttons::Ok, MessageIcon::Exclamation);
        });
    }

    void print(int option)
    {
        QPrinter *printer = platform().printer();
        if (option != OLECMDEXECOPT_DONTPROMPTUSER) {
            if (!platform().printDialog(owner(), printer, 0))
                return;
            if (!printing::printerReady(printer)) {
                printing::tellCannotPrint(owner());
                return;
            }
        }
        // The engine prints once the page has been laid out for paper, later. The job gets a
        // printer of its own with the settings chosen now, so that a later change of the
        // application printer or a later print cannot disturb it; a page print asked for
        // while another runs waits for it in turn.
        auto job = std::make_shared<QPrinter>(QPrinter::HighResolution);
        printing::copySettings(*printer, *job);
        m_printQueue.push_back(job);
        if (m_printQueue.size() == 1)
            startNextPrint();
    }

    void startNextPrint()
    {
        if (m_printQueue.empty() || !m_engine)
            return;
        std::shared_ptr<QPrinter> job = m_printQueue.front();
        QPointer<BrowserHost> host = m_host;
        QPointer<EngineBrowserControl> self = this;
        m_engine->print(job.get(), [self, host, job](bool ok) {
            if (!ok || !printing::outputComplete(job.get()))
                printing::tellCannotPrint(host ? host->window() : nullptr);
            if (!self)
                return;
            // The next job starts once the engine has finished with this one.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (!self || self->m_printQueue.empty())
                        return;
                    self->m_printQueue.pop_front();
                    self->startNextPrint();
                },
                Qt::QueuedConnection);
        });
    }

    QPointer<BrowserHost> m_host;
    std::unique_ptr<BrowserEngine> m_engine;
    std::deque<std::shared_ptr<QPrinter>> m_printQueue;
    QPointer<QWidget> m_fallback;
};

} // namespace

namespace {

// Puts the engine's shared OpenGL context in place while a list that leads to a browser view
// is open: once the library has loaded (its loading thread makes the context) and the list
// has been painted, in a step of its own on the window's thread. A list closed before that
// leaves the context made but unused until a browser view is chosen.
class EnginePreparation final : public QObject {
public:
    static void start(QWidget *list)
    {
        static bool prepared = false;
        static QPointer<EnginePreparation> running;
        if (prepared || running)
            return;
        running = new EnginePreparation(list, &prepared);
        running->m_poll.start();
    }

private:
    EnginePreparation(QWidget *list, bool *prepared) : QObject(list), m_list(list), m_prepared(prepared)
    {
        list->installEventFilter(this);
        if (auto *view = qobject_cast<QAbstractScrollArea *>(list))
            view->viewport()->installEventFilter(this);
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, &EnginePreparation::step);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

    void step()
    {
        if (!m_list || !m_list->isVisible()) {
            deleteLater();
            return;
        }
        if (!m_painted || !privateModules::loadFinished(engineModule))
            return;
        m_poll.stop();
        if (const auto prepare = reinterpret_cast<PrepareBrowserEngineFunction>(
                privateModules::function(engineModule, ROMARIS_PREPARE_BROWSER_ENGINE)))
            prepare();
        *m_prepared = true;
        deleteLater();
    }

    QPointer<QWidget> m_list;
    bool *m_prepared;
    QTimer m_poll;
    bool m_painted = false;
};

} // namespace

void preloadBrowserEngine()
{
    if (BrowserHost::factoryReplaced())
        return; // the browsers are made without the library
    shareOpenGLContexts(); // before the library: the engine checks it as it loads
    privateModules::preload(engineModule, ROMARIS_CREATE_BROWSER_ENGINE, ROMARIS_PREPARE_ENGINE_AHEAD);
}

void prepareBrowserEngine(QWidget *list)
{
    if (BrowserHost::factoryReplaced())
        return;
    preloadBrowserEngine();
    EnginePreparation::start(list);
}

QString browserEngineLibraryPath()
{
    return privateModules::path(engineModule);
}

BrowserControl *createEngineBrowser(BrowserHost *host)
{
    return new EngineBrowserControl(host);
}

// The fair baseline's engine module: loaded by bench_viewer_late on the click that shows the
// view, as the program loads its own. It makes the shared OpenGL context the way the
// program's module does and shows a bare QWebEngineView.
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QUrl>
#include <QWebEngineView>

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

extern "C" Q_DECL_EXPORT QWidget *bench_show_view(QWidget *parent, const QUrl &url)
{
    if (!QOpenGLContext::globalShareContext()) {
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        qInstallMessageHandler(previous);
        auto *context = new QOpenGLContext(QCoreApplication::instance());
        context->create();
        qt_gl_set_global_share_context(context);
    }
    auto *view = new QWebEngineView(parent);
    view->setGeometry(8, 216, 809, 377);
    view->show();
    view->load(url);
    return view;
}

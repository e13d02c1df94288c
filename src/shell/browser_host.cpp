// The browser area of the main window: the host that creates the browser on first use.
#include "shell/browser_host.h"

#include <QEvent>
#include <QPalette>

#include <algorithm>
#include <utility>
#include <stdexcept>

BrowserControl::~BrowserControl() = default;

namespace {

struct Factories {
    BrowserHost::Factory engine;
    BrowserHost::Factory replacement;
};

Factories &factories()
{
    static Factories f;
    return f;
}

} // namespace

BrowserHost::BrowserHost(QWidget *parent) : QWidget(parent)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus); // the browser takes the focus like any page view
}

BrowserHost::~BrowserHost()
{
    delete m_browser; // the browser first: its engine deletes the view it placed in the host
    m_browser = nullptr;
}

void BrowserHost::setFactory(Factory f)
{
    factories().replacement = std::move(f);
}

bool BrowserHost::factoryReplaced()
{
    return bool(factories().replacement);
}

void BrowserHost::setEngineFactory(Factory f)
{
    factories().engine = std::move(f);
}

BrowserControl *BrowserHost::browser()
{
    if (!m_browser) {
        const Factory &make = factories().replacement ? factories().replacement : factories().engine;
        if (!make)
            throw std::logic_error("the browser area has no browser factory");
        m_browser = make(this);
        connect(m_browser, &BrowserControl::DownloadBegin, this, &BrowserHost::DownloadBegin);
        connect(m_browser, &BrowserControl::DownloadComplete, this, &BrowserHost::DownloadComplete);
        if (QWidget *view = m_browser->widget()) {
            view->setParent(this);
            view->show();
            view->installEventFilter(this); // the page's own window may come later
        }
        placeBrowser();
    }
    return m_browser;
}

void BrowserHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBrowser();
}

void BrowserHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchParents();
    placeBrowser();
}

bool BrowserHost::eventFilter(QObject *watched, QEvent *event)
{
    const QWidget *view = m_browser ? m_browser->widget() : nullptr;
    if (view && watched == view) {
        if (event->type() == QEvent::ChildPolished || event->type() == QEvent::LayoutRequest)
            placeBrowser();
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        placeBrowser();
        break;
    case QEvent::ParentChange:
        watchParents();
        placeBrowser();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserHost::watchParents()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched))
        if (w)
            w->removeEventFilter(this);
    m_watched.clear();
    for (QWidget *w = parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched << w;
    }
}

void BrowserHost::placeBrowser()
{
    QWidget *view = m_browser ? m_browser->widget() : nullptr;
    if (!view)
        return;
    // A page in a native window of its own is drawn over whatever lies there, clipped by no
    // parent widget: where the window scrolls its client, the view covers only the part of
    // the host that is in view, and never the scroll bars or the status bar below. A view
    // drawn by Qt itself is clipped by its parents and fills the host.
    QRect shown = rect();
    const bool ownWindow = std::any_of(view->children().begin(), view->children().end(),
                                       [](const QObject *child) { return child->inherits("QWindowContainer"); })
                           || view->inherits("QWindowContainer");
    if (ownWindow) {
        for (QWidget *w = parentWidget(); w && !w->isWindow(); w = w->parentWidget())
            shown = shown.intersected(QRect(mapFrom(w, QPoint(0, 0)), w->size()));
        if (shown.isEmpty())
            shown = QRect(0, 0, 1, 1); // out of view: the smallest view, still shown
    }
    if (view->geometry() != shown)
        view->setGeometry(shown);
}

// Top-level windows on the screen: inside its available area, scrolling where smaller than
// their design, and brought to the front.
#include "shell/screen_keeper.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

namespace {

// A scroll area that asks for exactly the room of its client area at its design size.
class ClientScroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget *client = widget();
        if (!client)
            return QScrollArea::sizeHint();
        const QSize hint = client->sizeHint();
        return hint.isValid() ? hint : client->size().expandedTo(client->minimumSize());
    }
};

// Keeps a window inside the available area of its screen when it first shows. The frame
// the window manager puts around it is known only once the window is on the screen, so
// the window is checked again as it moves or is resized in its first moments (until its
// frame is known, a second at most), and left alone afterwards: where the user then puts
// it is the user's affair.
class ScreenKeeper : public QObject {
public:
    explicit ScreenKeeper(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            m_sinceShown.start();
            m_settled = false;
            fit();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_sinceShown.isValid() && !m_settled) {
                if (m_sinceShown.elapsed() > 1000)
                    m_settled = true;
                else
                    fit();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void fit()
    {
        QWidget *w = m_window;
        if (!w || !w->screen())
            return;
        const QRect available = w->screen()->availableGeometry();
        const QSize frameExtra = w->frameGeometry().size() - w->geometry().size();
        if (frameExtra != QSize(0, 0))
            m_settled = true; // the frame is known: this is the last check
        const QSize room = (available.size() - frameExtra).expandedTo(w->minimumSize());
        const QSize inner = w->size();
        if (inner.width() > room.width() || inner.height() > room.height())
            w->resize(inner.boundedTo(room));
        const QSize outer = w->size() + frameExtra;
        QPoint place = w->pos();
        place.setX(std::max(available.left(), std::min(place.x(), available.right() + 1 - outer.width())));
        place.setY(std::max(available.top(), std::min(place.y(), available.bottom() + 1 - outer.height())));
        if (place != w->pos())
            w->move(place);
    }

    QPointer<QWidget> m_window;
    QElapsedTimer m_sinceShown;
    bool m_settled = false;
};

// The room a window manager's frame is expected to take before the real frame is known.
constexpr QSize expectedFrame(8, 32);

} // namespace

QScrollArea *scrollingClient(QWidget *client)
{
    auto *area = new ClientScroller;
    area->setObjectName(QStringLiteral("スクロール領域"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus); // the controls inside take the focus, not the area
    area->setWidgetResizable(true);
    area->setWidget(client);
    return area;
}

void openWithinScreen(QWidget *window, bool growable)
{
    // The fonts and the style's sizes count from the start.
    window->ensurePolished();
    const QSize design = window->sizeHint();
    if (!growable)
        window->setMaximumSize(design);
    QSize size = design;
    if (const QScreen *screen = window->screen())
        size = size.boundedTo(screen->availableGeometry().size() - expectedFrame);
    window->resize(size);
    // The keeper has no meta-object of its own, so it is told apart by its C++ type.
    const QObjectList children = window->children();
    const bool kept = std::any_of(children.begin(), children.end(),
                                  [](QObject *child) { return dynamic_cast<ScreenKeeper *>(child) != nullptr; });
    if (!kept)
        new ScreenKeeper(window);
}

void bringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

// The main window's client area as it fits on any screen: a pane that shows the client at
// its design size, or larger, and scrolls it where the window is smaller.
#pragma once

#include <QWidget>

class QScrollBar;

// Scrolls its client by moving it inside a plain clipping widget, with scroll bars beside
// it. It is no QAbstractScrollArea on purpose: Qt turns a window container inside a scroll
// area, and every widget above it, into native windows, and a Wayland compositor shows none
// of them (a child surface shows only under a parent surface that has drawn a frame). Here
// the browser's native window stays a direct child of the main window's own.
class ScrollingPane : public QWidget {
    Q_OBJECT
public:
    // Takes the client; a resizable client (as a scroll area's "widget resizable") grows
    // with the pane and never shrinks below its minimum size.
    explicit ScrollingPane(QWidget *client, QWidget *parent = nullptr);

    QWidget *widget() const { return m_client; }
    // The widget that clips the client: the part of the client the pane shows.
    QWidget *viewport() const { return m_viewport; }
    QScrollBar *horizontalScrollBar() const { return m_horizontal; }
    QScrollBar *verticalScrollBar() const { return m_vertical; }
    // Scrolls as little as brings the whole of a widget inside the client into view, as
    // far as the view has room for it (its top left corner first).
    void ensureWidgetVisible(const QWidget *child);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();
    void place();

    QWidget *m_viewport;
    QWidget *m_client;
    QScrollBar *m_horizontal;
    QScrollBar *m_vertical;
    bool m_arranging = false;
};

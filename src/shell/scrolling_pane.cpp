// The main window's scrolling pane.
#include "shell/scrolling_pane.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

ScrollingPane::ScrollingPane(QWidget *client, QWidget *parent)
    : QWidget(parent), m_viewport(new QWidget(this)), m_client(client),
      m_horizontal(new QScrollBar(Qt::Horizontal, this)), m_vertical(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("スクロール領域"));
    setFocusPolicy(Qt::NoFocus); // the controls inside take the focus, not the pane
    m_viewport->setObjectName(QStringLiteral("スクロール領域の表示部"));
    m_client->setParent(m_viewport);
    m_client->move(0, 0);
    m_client->installEventFilter(this); // its minimum size may change
    for (QScrollBar *bar : {m_horizontal, m_vertical}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, &ScrollingPane::place);
    }
    arrange();
}

QSize ScrollingPane::sizeHint() const
{
    const QSize hint = m_client->sizeHint();
    return hint.isValid() ? hint : m_client->size().expandedTo(m_client->minimumSize());
}

QSize ScrollingPane::minimumSizeHint() const
{
    // Room for both scroll bars and a little of the client, as a scroll area asks.
    const int across = m_vertical->sizeHint().width();
    const int down = m_horizontal->sizeHint().height();
    return QSize(m_horizontal->sizeHint().width() + across, m_vertical->sizeHint().height() + down);
}

void ScrollingPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void ScrollingPane::wheelEvent(QWheelEvent *event)
{
    // A wheel turned over a control that does not take it scrolls the pane.
    const bool sideways = std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y());
    QScrollBar *bar = sideways || !m_vertical->isVisible() ? m_horizontal : m_vertical;
    if (bar->isVisible())
        QApplication::sendEvent(bar, event);
    else
        event->ignore();
}

bool ScrollingPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::LayoutRequest)
        arrange();
    return QWidget::eventFilter(watched, event);
}

void ScrollingPane::arrange()
{
    if (m_arranging)
        return;
    m_arranging = true;
    const QSize least = m_client->minimumSize().expandedTo(m_client->minimumSizeHint());
    const int barWidth = m_vertical->sizeHint().width();
    const int barHeight = m_horizontal->sizeHint().height();
    // A scroll bar for a direction takes room from the other direction, which may then
    // need its own bar too.
    QSize room = size();
    bool across = least.width() > room.width();
    bool down = least.height() > room.height() - (across ? barHeight : 0);
    across = least.width() > room.width() - (down ? barWidth : 0);
    if (across)
        room.rheight() -= barHeight;
    if (down)
        room.rwidth() -= barWidth;
    room = room.expandedTo(QSize(0, 0));
    m_viewport->setGeometry(0, 0, room.width(), room.height());
    const QSize clientSize = room.expandedTo(least).boundedTo(m_client->maximumSize()).expandedTo(least);
    m_client->resize(clientSize);

    m_horizontal->setVisible(across);
    m_vertical->setVisible(down);
    m_horizontal->setGeometry(0, room.height(), room.width(), barHeight);
    m_vertical->setGeometry(room.width(), 0, barWidth, room.height());
    m_horizontal->setRange(0, std::max(0, clientSize.width() - room.width()));
    m_horizontal->setPageStep(std::max(1, room.width()));
    m_horizontal->setSingleStep(20);
    m_vertical->setRange(0, std::max(0, clientSize.height() - room.height()));
    m_vertical->setPageStep(std::max(1, room.height()));
    m_vertical->setSingleStep(20);
    m_arranging = false;
    place();
}

void ScrollingPane::place()
{
    m_client->move(-m_horizontal->value(), -m_vertical->value());
}

void ScrollingPane::ensureWidgetVisible(const QWidget *child)
{
    if (!child || !m_client->isAncestorOf(child))
        return;
    const QRect area(child->mapTo(m_client, QPoint(0, 0)), child->size());
    const QSize view = m_viewport->size();
    auto bring = [](QScrollBar *bar, int start, int length, int room) {
        int value = bar->value();
        if (start + length > value + room)
            value = start + length - room; // its far end into view
        if (start < value)
            value = start; // its near end first
        bar->setValue(value);
    };
    bring(m_horizontal, area.x(), area.width(), view.width());
    bring(m_vertical, area.y(), area.height(), view.height());
}

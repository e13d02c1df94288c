// The control kinds the windows are built from.
#include "shell/widgets.h"

#include "shell/icons.h"
#include "shell/style.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextDocument>
#include <QTime>

GradientBackground::GradientBackground(QWidget *parent, QColor from, QColor to, QPointF towards)
    : QWidget(parent), m_from(from), m_to(to), m_towards(towards)
{
}

void GradientBackground::setDesignSize(QSize size)
{
    m_designSize = size;
    resize(size);
}

QSize GradientBackground::sizeHint() const
{
    return m_designSize.isValid() ? m_designSize : QWidget::sizeHint();
}

void GradientBackground::stretchWithArea(QWidget *control)
{
    m_stretching.push_back({control, control->size()});
}

void GradientBackground::resizeEvent(QResizeEvent *)
{
    if (!m_designSize.isValid())
        return;
    const QSize change = size() - m_designSize;
    for (const Stretching &s : m_stretching)
        s.control->resize((s.designSize + change).expandedTo(QSize(0, 0)));
}

void GradientBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width() * m_towards.x(), height() * m_towards.y());
    gradient.setColorAt(0, m_from);
    gradient.setColorAt(1, m_to);
    painter.fillRect(rect(), gradient);
}

void addMenuItems(QMenu *menu, std::initializer_list<MenuItemRow> rows)
{
    for (const MenuItemRow &row : rows) {
        auto *action = new QAction(menu->parent());
        action->setObjectName(QString::fromUtf16(row.name));
        if (row.caption) {
            action->setText(QString::fromUtf16(row.caption));
        } else {
            // A separator's "-" is its design caption only: a separator that carries text is
            // drawn as a section heading showing that text, so it stays without one.
            action->setSeparator(true);
        }
        action->setVisible(row.visible);
        menu->addAction(action);
        *row.item = action;
    }
}

ImageCombo::ImageCombo(QWidget *parent, const ImageList *pictures, bool editable)
    : QComboBox(parent), m_pictures(pictures)
{
    setStyle(flatStyle());
    setEditable(editable);
    if (editable)
        setInsertPolicy(QComboBox::NoInsert); // free text stays text; the list stays empty
    setCurrentIndex(-1);
}

void ImageCombo::addImageItem(const QString &text, int picture)
{
    const int previous = currentIndex();
    addItem(m_pictures && picture > 0 ? m_pictures->picture(picture) : QIcon(), text, picture);
    // Filling a list never chooses an item: the shown text stays what it was.
    if (!isEditable() && previous == -1)
        setCurrentIndex(-1);
}

int ImageCombo::pictureOf(int index) const
{
    return itemData(index).toInt();
}

void ImageCombo::setText(const QString &text)
{
    if (isEditable()) {
        setEditText(text);
        return;
    }
    setCurrentIndex(text.isEmpty() ? -1 : findText(text, Qt::MatchExactly));
}

ResultViewer::ResultViewer(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setStyle(flatStyle());
}

void ResultViewer::keyPressEvent(QKeyEvent *event)
{
    // Tab with Ctrl (which a text box would type as a tab character) moves the focus on too.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        focusNextPrevChild(forward);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

namespace {
// Block breaks become CR LF; every other character stays as the text holds it (the
// document's plain-text form would turn no-break spaces into spaces and line separators
// into line breaks, and a saved file would lose them).
QString withCrLf(QString text)
{
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    return text;
}
} // namespace

QString ResultViewer::text() const
{
    return withCrLf(document()->toRawText());
}

void ResultViewer::setText(const QString &text)
{
    // The text document itself breaks lines at CR LF, LF and CR alike.
    setPlainText(text);
}

QString ResultViewer::selectedText() const
{
    return withCrLf(textCursor().selectedText());
}

ThreePanelStatusBar::ThreePanelStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    m_line = new QLabel(this);
    m_line->setObjectName(QStringLiteral("パネル1"));
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("パネル2"));
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("パネル3"));
    for (QLabel *panel : {m_line, m_date, m_time})
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_date->setAlignment(Qt::AlignCenter);
    m_time->setAlignment(Qt::AlignCenter);
    m_date->setMinimumWidth(110);
    m_time->setMinimumWidth(70);
    addWidget(m_line, 1);
    addPermanentWidget(m_date);
    addPermanentWidget(m_time);
    refreshClock();
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &ThreePanelStatusBar::refreshClock);
    m_clock.start();
}

void ThreePanelStatusBar::refreshClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_date->setText(now.date().toString(QStringLiteral("yyyy/MM/dd")));
    m_time->setText(now.time().toString(QStringLiteral("H:mm:ss")));
}

FocusWatcher::FocusWatcher(QWidget *watched) : QObject(watched)
{
    watched->installEventFilter(this);
}

bool FocusWatcher::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        // Back from a list, a menu or another window, the control never lost the focus as
        // far as the user is concerned: only a real arrival counts.
        if (!m_hasFocus) {
            m_hasFocus = true;
            if (onFocusIn)
                onFocusIn();
        }
        break;
    case QEvent::FocusOut: {
        // Opening a list or a menu, or switching to another window, does not move the focus
        // away from the control. (Opening an image combo box's list takes the focus twice:
        // once for the popup, once more as the list window takes the keyboard.)
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || QApplication::activePopupWidget())
            break;
        if (m_hasFocus) {
            m_hasFocus = false;
            if (onFocusOut)
                onFocusOut();
        }
        break;
    }
    case QEvent::KeyRelease:
        if (onKeyRelease)
            onKeyRelease();
        break;
    default:
        break;
    }
    return false;
}

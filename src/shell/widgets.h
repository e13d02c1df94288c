// The control kinds the windows are built from: image combo boxes, the result viewer, the
// three-panel status bar, a focus and key watcher, a gradient background that keeps its
// controls in their places, and menus filled from a table.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QMenu;
class ImageList;

// A window's decorative background picture: a gradient from one colour to another,
// running from the top left towards `towards` (fractions of the width and height).
class GradientBackground : public QWidget {
public:
    GradientBackground(QWidget *parent, QColor from, QColor to, QPointF towards = {0, 1});

    // The area's size in the window's design; the area is given this size to begin with.
    void setDesignSize(QSize size);
    QSize sizeHint() const override;
    // A control that takes the room the area gains beyond its design size, and gives up
    // what it loses below it (down to the area's minimum size); every other control keeps
    // its place and size.
    void stretchWithArea(QWidget *control);

protected:
    void resizeEvent(QResizeEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Stretching {
        QWidget *control;
        QSize designSize;
    };
    QColor m_from;
    QColor m_to;
    QPointF m_towards;
    QSize m_designSize;
    std::vector<Stretching> m_stretching;
};

// One item of a window's menu, as its table lists it.
struct MenuItemRow {
    QAction **item;
    const char16_t *name;
    const char16_t *caption; // nullptr: a separator, captioned "-"
    bool visible = true;
};
// Appends the items to the menu in table order, each named and captioned as its row says.
void addMenuItems(QMenu *menu, std::initializer_list<MenuItemRow> rows);

// An image combo box: items with a text and the number of a picture of its image list.
class ImageCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ImageCombo(QWidget *parent = nullptr, const ImageList *pictures = nullptr, bool editable = false);
    void addImageItem(const QString &text, int picture = 0);
    // The picture number of an item (0 for none).
    int pictureOf(int index) const;
    // The shown text: for an editable box its typed text, else the chosen item's text.
    QString text() const { return currentText(); }
    void setText(const QString &text);

private:
    const ImageList *m_pictures;
};

// The result viewer: plain text whose line breaks are CR LF, as the reports are written.
// Tab and Ctrl+Tab move the focus on, as in any other control of the window.
class ResultViewer : public QTextEdit {
    Q_OBJECT
public:
    explicit ResultViewer(QWidget *parent = nullptr);
    // The whole text, every line break as CR LF.
    QString text() const;
    // Replaces the whole text; CR LF, LF and CR all break lines.
    void setText(const QString &text);
    // The selected text with CR LF line breaks; empty when nothing is selected.
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A status bar with three panels: the status line, the date and the time.
class ThreePanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit ThreePanelStatusBar(QWidget *parent = nullptr);
    QString statusLine() const { return m_line->text(); }
    void setStatusLine(const QString &text) { m_line->setText(text); }
    QLabel *datePanel() const { return m_date; }
    QLabel *timePanel() const { return m_time; }
    // Brings the date and time panels up to date; a timer calls it every second.
    void refreshClock();

private:
    QLabel *m_line;
    QLabel *m_date;
    QLabel *m_time;
    QTimer m_clock;
};

// Calls back when a watched control gains or loses the focus or a key is released in it.
class FocusWatcher : public QObject {
    Q_OBJECT
public:
    std::function<void()> onFocusIn;
    std::function<void()> onFocusOut;
    std::function<void()> onKeyRelease;
    FocusWatcher(QWidget *watched);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_hasFocus = false;
};

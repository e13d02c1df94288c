// Colours, fonts and the flat style of the recoloured controls.
#include "shell/style.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace colours {

QColor infoBackground()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

QColor threeDLight()
{
    return QApplication::palette().color(QPalette::Light);
}

QColor fromBgr(int value)
{
    return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

QColor focusHighlight()
{
    return fromBgr(12632319);
}

} // namespace colours

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QColor background(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base);
}

// The windows' font family: "ＭＳ Ｐゴシック" where it is installed, else the first Japanese
// family this machine has. Looked up once: asking the font system for families that are
// not there costs a fallback search for every control.
static const QStringList &japaneseFamilies()
{
    static const QStringList families = [] {
        // IPAPGothic has the proportional kana and the line height of the Windows font, so
        // the item texts fit the selectors and a report fits the viewer as designed.
        const QStringList candidates{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                                     QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                                     QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP")};
        for (const QString &family : candidates)
            if (QFontDatabase::hasFamily(family))
                return QStringList{family};
        return QStringList{};
    }();
    return families;
}

QFont japaneseFont(qreal pointSize, bool bold)
{
    QFont font;
    if (!japaneseFamilies().isEmpty())
        font.setFamilies(japaneseFamilies());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

namespace {

// Draws the recoloured controls flat: a one-pixel frame, then the control's colour, even
// to the last pixel. An image combo box is its field in its colour with a drop-down button
// at the right; a text box is its colour inside the frame.
class FlatStyle : public QProxyStyle {
public:
    FlatStyle() { setParent(qApp); }

    static constexpr int arrowWidth = 17; // the width of the drop-down button

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (control != CC_ComboBox || !combo) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        painter->save();
        const QRect r = option->rect;
        painter->fillRect(r, option->palette.color(QPalette::Base));
        drawFrame(painter, r, option->palette);

        const QRect arrow = subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget);
        painter->fillRect(arrow, QApplication::palette().color(QPalette::Button));
        painter->fillRect(QRect(arrow.left() - 1, arrow.top(), 1, arrow.height()), option->palette.color(QPalette::Mid));
        QStyleOption arrowOption = *option;
        arrowOption.rect = arrow.adjusted(4, 0, -4, 0);
        arrowOption.palette = QApplication::palette();
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrowOption, painter, widget);

        // A box that takes no typing shows its focus as a dotted rectangle inside the field.
        if (!combo->editable && (option->state & State_HasFocus)) {
            QPen pen(option->palette.color(QPalette::Text), 1, Qt::DotLine);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            const QRect field = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
            painter->drawRect(QRectF(field).adjusted(-0.5, 0.5, -0.5, -0.5));
        }
        painter->restore();
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override
    {
        if (control != CC_ComboBox)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const QRect r = option->rect;
        switch (sub) {
        case SC_ComboBoxFrame:
            return r;
        case SC_ComboBoxArrow:
            return QRect(r.right() - arrowWidth, r.top() + 1, arrowWidth, r.height() - 2);
        case SC_ComboBoxEditField:
            return r.adjusted(3, 2, -(arrowWidth + 3), -2);
        default:
            return QProxyStyle::subControlRect(control, option, sub, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override
    {
        if (type == CT_ComboBox)
            return contents + QSize(arrowWidth + 6 + 2, 4 + 2);
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        switch (element) {
        case PE_PanelLineEdit:
            // A text box inside an image combo box has no frame of its own.
            if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0) {
                painter->fillRect(option->rect, option->palette.color(QPalette::Base));
                drawFrame(painter, option->rect, option->palette, option->state);
            } else {
                painter->fillRect(option->rect, option->palette.color(QPalette::Base));
            }
            return;
        case PE_FrameLineEdit:
            drawFrame(painter, option->rect, option->palette, option->state);
            return;
        case PE_FrameFocusRect:
            return; // the frame and the highlight colour show the focus
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ShapedFrame) {
            // The result viewer's frame: one pixel around its colour.
            drawFrame(painter, option->rect, option->palette, option->state);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_DefaultFrameWidth)
            return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    // A text box's frame takes the highlight colour while the box has the focus. The lines
    // are filled rectangles, one pixel of the window wide at any scale.
    static void drawFrame(QPainter *painter, const QRect &r, const QPalette &palette, State state = {})
    {
        const QColor colour = palette.color((state & State_HasFocus) ? QPalette::Highlight : QPalette::Dark);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
        painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
    }
};

} // namespace

QStyle *flatStyle()
{
    // One style for every control that uses it, owned by the application object (or by no
    // one when there is none, as in a program that only computes).
    const QString name = QStringLiteral("romarisFlatStyle");
    if (auto *style = qApp ? qApp->findChild<QStyle *>(name, Qt::FindDirectChildrenOnly) : nullptr)
        return style;
    auto *style = new FlatStyle;
    style->setObjectName(name);
    style->setParent(qApp);
    return style;
}

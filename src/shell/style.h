// Twips, the colours of the windows, their Japanese font and the flat style of the
// recoloured controls.
#pragma once

#include <QColor>
#include <QFont>

class QStyle;
class QWidget;

// Window places and sizes are given in twips: 15 twips a pixel at 96 dpi.
constexpr int twips(int value) { return value / 15; }

namespace colours {
// The system colour of tooltip backgrounds (info background).
QColor infoBackground();
// The system colour of the light edge of three-dimensional elements (3D light).
QColor threeDLight();
// A colour value in the platform's blue-green-red order, such as 12632319.
QColor fromBgr(int value);
// The focus highlight of the selectors: 12632319, light red.
QColor focusHighlight();
}

// Sets and reads the background colour of a control. A control drawn in the flat style
// below shows the colour itself, one even colour without shading.
void setBackground(QWidget *widget, const QColor &colour);
QColor background(const QWidget *widget);

// The Japanese proportional font of the windows at a point size: "ＭＳ Ｐゴシック" where it is
// installed, else its metric-compatible substitute IPAPGothic, else another Japanese font,
// so that every glyph is found and texts take the room the window was designed for.
QFont japaneseFont(qreal pointSize, bool bold = false);

// The flat style of the controls that the colour sets recolour: the background is filled
// with the control's colour, evenly, without the shading of the desktop style.
QStyle *flatStyle();

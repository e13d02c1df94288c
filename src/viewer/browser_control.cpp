// The browser area of the main window.
#include "viewer/browser_control.h"

#include <QPalette>

BrowserHost::BrowserHost(QWidget *parent) : QWidget(parent)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus); // the browser takes the focus like any page view
}

// The browser area of the main window: a light placeholder until a browser view is first
// chosen, so that start-up never pays for a web engine.
#pragma once

#include <QWidget>

class BrowserHost : public QWidget {
public:
    explicit BrowserHost(QWidget *parent = nullptr);
};

// The program's pictures, the style's standard pictures deferred, and image lists.
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

class QApplication;

// The pictures live in a resource file compiled into the static library, which has to
// be registered before first use; every window calls this before it loads a picture.
void registerResources();

// One of the program's pictures by name ("app", "host_www"): drawn at build time in a few
// sizes and read only when a size is first shown.
QIcon programIcon(const QString &name);

// Makes the application's style read its own pictures (the menu bar's overflow arrow, the
// message boxes' signs) only when one is first drawn: reading one makes Qt load every
// image-format plugin, which start-up would otherwise pay for the menu bar's hidden arrow.
void useDeferredStandardIcons(QApplication &app);

// An image list: numbered pictures, the first is number 1, given by their names for programIcon().
class ImageList {
public:
    ImageList(QString name, std::vector<QString> pictures);
    const QString &name() const { return m_name; }
    int count() const { return int(m_resources.size()); }
    QIcon picture(int number) const; // an empty icon for an unknown number

private:
    QString m_name;
    std::vector<QString> m_resources;
};

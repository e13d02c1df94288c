// A platform plugin of the user's own, as far as loading goes: records the capabilities of
// the process that loads it (the platform then fails to start, which is what it is for).
#include "capprobe.h"

#include <QObject>
#include <QtPlugin>

namespace {
const int recorded = (recordCapabilities("platform"), 0);
}

class CapProbePlatform : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "capprobe.json")
};

#include "capprobe_platform.moc"

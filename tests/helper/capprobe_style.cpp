// A style plugin of the user's own: records the capabilities of the process loading it.
#include "capprobe.h"

#include <QStylePlugin>

namespace {
const int recorded = (recordCapabilities("style"), 0);
}

class CapProbeStyle : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "capprobe.json")
public:
    QStyle *create(const QString &) override
    {
        recordCapabilities("style-create");
        return nullptr;
    }
};

#include "capprobe_style.moc"
